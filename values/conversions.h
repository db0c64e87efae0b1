// Conversions between value types: the numeric conversions with their limits, the
// assignment table, values read from text and values shown as text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "values/value.h"

namespace zent {

struct Engine;

// How a value of one type goes into a variable (or column) of another.
enum class AssignRule : uint8_t {
  Copy,   // same type: the payload replaces the old one
  Conv,   // numeric conversion with limits; a null stays null
  Text,   // the display text is stored (a null as the TEXT null form)
  Store,  // text into text: the characters are stored
  Parse,  // text into a fixed type: read by that type's reader
  Error,  // not assignable: message 2178
};
// The rule for a value of type `from` into type `to` (both 1..8; other codes: Error).
AssignRule assign_rule(int16_t from, int16_t to);

// Numeric limits. Results out of range are the null of the target type.
constexpr double kIntegerLimit = 1e9;   // |x| must be below
constexpr double kRealLimit = 9e37;     // |x| must not exceed
constexpr double kCurrencyLimit = 1e16; // scaled amount must be below

// 10^n for n = 0..23.
double power_of_ten(int n);

// Truncates toward zero; |x| >= 1e9 or not a number gives 7FFFFFFFh.
int32_t double_to_integer(double x);
// Writes a REAL payload; |x| > 9e37 or not a number gives the null REAL.
void double_to_real(double x, uint8_t* out4);
// Writes a CURRENCY payload: x scaled by 10^places, rounded half away from zero;
// a scaled magnitude of 1e16 or more gives the null CURRENCY (returns false then).
bool double_to_currency(double x, int places, uint8_t* out8);
// The scaled amount of a CURRENCY payload (digits in base 10000, signed).
int64_t currency_units(const uint8_t* payload);
// Writes the four digits of a scaled amount (|units| < 1e16), each with its sign.
void currency_from_units(int64_t units, uint8_t* out8);
double currency_to_double(const uint8_t* payload, int places);

// Converts a numeric value (INTEGER, REAL, CURRENCY, DOUBLE) to numeric type `to`,
// writing the payload (4 or 8 bytes, unused bytes zero) to out8; a null gives the null
// of `to`. False when either type is not numeric.
bool convert_numeric(const Engine& e, const uint8_t* ref, int16_t to, uint8_t* out8);

// The value as a 32-bit integer: null gives 0, numbers are truncated (out of range: 0),
// DATE and TIME give their number, TEXT is read as an INTEGER (unreadable: 0).
int32_t value_to_integer(Engine& e, const uint8_t* ref);
// INTEGER, REAL, CURRENCY and DOUBLE as a double; null and other types give 0.
double value_to_double(const Engine& e, const uint8_t* ref);

// Null recognition of a text: empty; shorter than 5 characters and equal to the null
// text ignoring case and trailing blanks; blanks only when the null text is blank; the
// TEXT null form itself.
bool is_null_text(const Engine& e, std::string_view text);

// Passed as `wanted` to take this level's expected type.
constexpr int16_t kExpectedType = 0;
// A text read as a value: null recognition, then the readers of the wanted type in
// their order (INTEGER: INTEGER, DOUBLE, CURRENCY, DATE, TIME; REAL: REAL, DOUBLE,
// CURRENCY; DATE: DATE, INTEGER; TIME: TIME, INTEGER; CURRENCY: CURRENCY, DOUBLE;
// DOUBLE: DOUBLE, CURRENCY; none: INTEGER, DOUBLE, CURRENCY, DATE, TIME). TEXT or NOTE
// wanted, or no reader accepting: the TEXT unchanged. A null text gives the null of the
// wanted type, or the generic null when none is wanted. The result is a temporary or
// a constant.
ValueRef text_to_value(Engine& e, std::string_view text, int16_t wanted);
// As text_to_value for a TEXT or NOTE value (released first when it is the newest
// temporary); any other value is returned unchanged.
ValueRef convert_text_value(Engine& e, ValueRef v, int16_t wanted);

// The value as text: null gives the null text, TEXT and NOTE their characters, the
// others their display form.
std::string value_to_text(Engine& e, const uint8_t* ref);

}  // namespace zent
