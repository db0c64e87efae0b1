// The built-in function library: one instruction per function, whose opcode is the
// function code (1-70). A function takes its arguments in push order, tests their types
// (a wrong type is message 2179 and the evaluation is abandoned), releases them from the
// temporary area newest first and returns one value.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "values/value.h"

namespace zent {

struct Engine;

constexpr uint8_t kFirstFunction = 1;
constexpr uint8_t kLastFunction = 70;
constexpr int8_t kCountedArgs = -1;  // AVE, MAX, MIN: the instruction carries the count

struct FunctionSpec {
  std::string_view name;  // as written in expressions
  int8_t args;            // fixed argument count, or kCountedArgs
};

// The name and argument count of function `code`; nullptr outside 1-70.
const FunctionSpec* function_spec(uint8_t code);

// Runs function `code` on `args` (push order) and returns its result: a temporary or
// a constant. A code outside 1-70, or a count other than the function's fixed one, is
// the invalid instruction (fatal error 30000); AVE, MAX or MIN of nothing is a type
// error.
ValueRef call_function(Engine& e, uint8_t code, const std::vector<ValueRef>& args);

// Letter case of the IBM PC character set as the text functions use it: a-z and A-Z
// change by 32, accented letters 129-165 map through fixed tables; lower case turns
// the character 255 into a blank.
uint8_t upper_char(uint8_t c);
uint8_t lower_char(uint8_t c);
std::string upper_text(std::string_view s);
std::string lower_text(std::string_view s);

// Rounding half away from zero (2.5 -> 3, -2.5 -> -3).
double round_half_away(double x);

}  // namespace zent
