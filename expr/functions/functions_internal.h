// Machinery shared by the function library: argument type tests, the generic null,
// result building, the type tables of "+" and "-", and numeric helpers.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "values/value.h"

namespace zent {

struct Engine;

using FnArgs = std::vector<ValueRef>;
using FnImpl = ValueRef (*)(Engine& e, const FnArgs& args);
// Implementations by function code (index 1-70; 0 and unused entries are null).
using FunctionTable = std::array<FnImpl, 71>;

void register_numeric_functions(FunctionTable& t);
void register_choice_functions(FunctionTable& t);
void register_text_functions(FunctionTable& t);
void register_case_functions(FunctionTable& t);
void register_datetime_functions(FunctionTable& t);
void register_financial_functions(FunctionTable& t);

constexpr size_t kTextLimit = 4100;  // longest text a function produces

// ---- argument tests ------------------------------------------------------------------

// Number: INTEGER, REAL or DOUBLE (CURRENCY is not one). Text: TEXT or NOTE.
enum class Want : uint8_t { Number, Integer, Text, Date, Time, Any };

// The generic null passes every type test as a null of the type wanted, and takes the
// other operand's type where a pair of arguments decides the type.
bool accepts(const Engine& e, Want want, const uint8_t* v);
// Tests every argument against its wanted kind; the first mismatch is message 2179 and
// the evaluation abandoned (abort kind 1).
void require(Engine& e, const FnArgs& args, std::initializer_list<Want> wants);
bool any_null(const FnArgs& args);

// ---- type tables ------------------------------------------------------------------

// Result type of "+" and of "-" for a pair of data types; 0 for a type error.
int16_t plus_type(int16_t left, int16_t right);
int16_t minus_type(int16_t left, int16_t right);
// The types a pair of arguments stands for in those tables: a generic null takes the
// other argument's type; two generic nulls stand for two INTEGERs.
void pair_types(const Engine& e, const uint8_t* a, const uint8_t* b, int16_t& ta, int16_t& tb);

// ---- results ----------------------------------------------------------------------
// Each releases the arguments from the temporary area newest first, then builds the
// result, so that a chain of calls reuses the same space.

void release_args(Engine& e, const FnArgs& args);
ValueRef result_null(Engine& e, const FnArgs& args, int16_t type);
// A domain error: the null of the type, or its zero while null_as_zero is on.
ValueRef result_domain(Engine& e, const FnArgs& args, int16_t type);
// INTEGER: a magnitude of 1e9 or more gives null.
ValueRef result_integer(Engine& e, const FnArgs& args, int64_t v);
// A 32-bit payload of INTEGER, DATE or TIME as it is.
ValueRef result_fixed32(Engine& e, const FnArgs& args, int16_t type, int32_t v);
// DOUBLE: a value that is not finite gives null.
ValueRef result_double(Engine& e, const FnArgs& args, double v);
// REAL: not finite or above 9e37 in magnitude gives null.
ValueRef result_real(Engine& e, const FnArgs& args, double v);
// CURRENCY converted from a floating result; out of range or not finite gives null.
ValueRef result_currency(Engine& e, const FnArgs& args, double v);
// TEXT of at most 4100 characters; the empty text is the generic null.
ValueRef result_text(Engine& e, const FnArgs& args, std::string s);
// A copy of argument i (the generic null stays the generic null).
ValueRef result_copy(Engine& e, const FnArgs& args, size_t i);

// ---- helpers ------------------------------------------------------------------------

// A number argument (INTEGER, REAL, CURRENCY, DOUBLE) as a double.
double number_of(const Engine& e, const uint8_t* v);
// The characters of a TEXT or NOTE argument.
std::string_view chars_of(const uint8_t* v);
std::string_view without_trailing_blanks(std::string_view s);
// Power with the failures of the "**" operator: zero to a negative power or to the
// power zero, a negative base with a non-integral exponent, a result out of range.
bool checked_power(double base, double exponent, double& out);

}  // namespace zent
