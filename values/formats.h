// The text forms of values: display with a width, and reading by type, following the
// settings in e.values.fmt (pictures, sequences, currency layout, separators), the null
// text and the currency decimals.
//
// Widths: w > 0 gives exactly w characters (blank fill on the right; REAL and DOUBLE are
// right-justified in it); w < 0 the same limit of -w characters without blank fill; 0
// the type's default width (INTEGER 10, REAL 8, CURRENCY 15, DOUBLE 15, DATE and TIME
// the picture's own length) without blank fill. A field too narrow for its value shows
// "*" as each type's display says; display never fails.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "values/value.h"

namespace zent {

struct Engine;

enum class ReadStatus : uint8_t {
  Accepted,
  NotAccepted,
  Uncertain,  // looks like the type but breaks one of its rules; callers treat it as refused
};

struct ReadResult {
  ReadStatus status = ReadStatus::NotAccepted;
  uint16_t bytes = 0;  // payload bytes written when accepted (4 or 8)
  bool accepted() const { return status == ReadStatus::Accepted; }
};

// ---- display ----------------------------------------------------------------------

constexpr int kMaxFloatWidth = 100;

// The default width of a type (0 for TEXT, NOTE and others: no limit).
int default_width(const Engine& e, int16_t type);

// The display text of a value in its default width without blank fill: a null shows
// as the null text, TEXT and NOTE as their characters.
std::string format_value(Engine& e, const uint8_t* ref);
// The display text in a width. TEXT, NOTE and the null text are cut to the limit and
// filled when w > 0.
std::string format_field(Engine& e, const uint8_t* ref, int width);

// Per type (the value is not null). A day number outside 1..5,113,029 or seconds
// outside 0..86,399 fill the field with "*"; so does a CURRENCY payload whose groups are
// not base-10000 digits, and a REAL or DOUBLE that is not finite.
std::string format_integer(int32_t v, int width);
std::string format_float(const Engine& e, double v, bool single, int width);
std::string format_currency(const Engine& e, const uint8_t* payload, int width);
std::string format_date(const Engine& e, int32_t day, int width);
std::string format_time(const Engine& e, int32_t seconds, int width);

// ---- reading ----------------------------------------------------------------------

// Reads `text` as a value of a fixed data type (INTEGER, REAL, DATE, TIME, CURRENCY,
// DOUBLE) and writes its payload (4 or 8 bytes) to `payload_out` when accepted.
// TEXT and NOTE are not read here (a text is itself).
ReadResult read_as(Engine& e, std::string_view text, int16_t type, uint8_t* payload_out);

ReadResult read_integer(const Engine& e, std::string_view text, int32_t& out);
// REAL: at most 9E37 in magnitude; DOUBLE: below 1E308.
ReadResult read_float(const Engine& e, std::string_view text, bool single, double& out);
ReadResult read_currency(const Engine& e, std::string_view text, uint8_t* payload_out);
ReadResult read_date(Engine& e, std::string_view text, int32_t& day_out);
ReadResult read_time(const Engine& e, std::string_view text, int32_t& seconds_out);

// ---- patterns of WHERE comparisons --------------------------------------------------
// A DATE or TIME written with the SINGLE or MANY character in place of components; such
// a component matches any value.
struct DatePattern {
  int year = 0, month = 0, day = 0;  // signed year as in values/calendar.h
  bool any_year = false, any_month = false, any_day = false;
};
struct TimePattern {
  int hour = 0, minute = 0, second = 0;
  bool any_hour = false, any_minute = false, any_second = false;
};
ReadResult read_date_pattern(Engine& e, std::string_view text, DatePattern& out);
ReadResult read_time_pattern(const Engine& e, std::string_view text, TimePattern& out);
bool date_pattern_matches(const DatePattern& p, int32_t day);
bool time_pattern_matches(const TimePattern& p, int32_t seconds);

}  // namespace zent
