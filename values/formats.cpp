// Display and reading of values by type.
//
// INTEGER and TEXT are complete. REAL and DOUBLE are read by a strict decimal reader
// (sign, digits, one point, an exponent) and shown with at most 15 significant digits
// ("E" exponent without leading zeros).
// PROVISIONAL until the formats module lands, fixed to the default settings:
//   DATE      shown MM/DD/YY; read as M/D[/Y] with "/" or "-" (one- or two-digit years
//             are 19xx, a missing year is the current one)
//   TIME      shown HH:MM:SS with a leading zero blanked; read as H:M[:S] with ":" or "."
//             and an optional AM/PM
//   CURRENCY  shown "-$1,234.50"; read as [-][$]digits[.digits] (the symbol "$" only)
// Thousands separators, pictures, sequences and the currency conventions are not read.
#include "values/formats.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "startup/engine.h"
#include "values/calendar.h"
#include "values/clock.h"
#include "values/conversions.h"

namespace zent {

namespace {

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// ---- numbers ----------------------------------------------------------------------

ReadResult read_integer(std::string_view text, uint8_t* out) {
  std::string_view s = trim_blanks(text);
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return {};
  int64_t v = 0;
  for (char c : s) {
    if (!is_digit(c)) return {};
    v = v * 10 + (c - '0');
    if (v >= int64_t(kIntegerLimit)) return {};
  }
  wr32(out, uint32_t(int32_t(neg ? -v : v)));
  return {ReadStatus::Accepted};
}

// Strict decimal: [sign] digits [. digits] [E [sign] digits], at least one mantissa digit.
bool read_decimal(std::string_view text, double& out) {
  std::string_view s = trim_blanks(text);
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  size_t i = 0, digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  if (i != s.size()) return false;
  std::string copy(s);
  if (!copy.empty() && copy.front() == '.') copy.insert(copy.begin(), '0');
  double v = 0;
  const auto r = std::from_chars(copy.data(), copy.data() + copy.size(), v);
  if (r.ec == std::errc::result_out_of_range) v = HUGE_VAL;  // overflow is refused below
  else if (r.ec != std::errc() || r.ptr != copy.data() + copy.size()) return false;
  out = neg ? -v : v;
  return true;
}

ReadResult read_real(std::string_view text, uint8_t* out) {
  double v;
  if (!read_decimal(text, v) || !(std::fabs(v) <= kRealLimit)) return {};
  wrf32(out, float(v));
  return {ReadStatus::Accepted};
}

ReadResult read_double(std::string_view text, uint8_t* out) {
  double v;
  if (!read_decimal(text, v) || !(std::fabs(v) < 1e308)) return {};
  wrf64(out, v);
  return {ReadStatus::Accepted};
}

// Writes the exponent form with "E" and no leading exponent zeros.
std::string tidy_exponent(std::string s) {
  const size_t e = s.find_first_of("eE");
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e), exp = s.substr(e + 1);
  char sign = '+';
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
    sign = exp[0];
    exp.erase(0, 1);
  }
  while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
  return mant + "E" + sign + exp;
}

std::string show_float(double v, bool single) {
  if (!std::isfinite(v)) return "*";
  char buf[64];
  std::to_chars_result r = single ? std::to_chars(buf, buf + sizeof buf, float(v))
                                  : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return tidy_exponent(std::string(buf, r.ptr));
}

// ---- currency (provisional) ---------------------------------------------------------

ReadResult read_currency(const Engine& e, std::string_view text, uint8_t* out) {
  const int places = e.values.currency_places;
  std::string_view s = trim_blanks(text);
  bool neg = false;
  for (int k = 0; k < 2 && !s.empty(); ++k) {
    if (s.front() == '-' || s.front() == '+') neg = s.front() == '-';
    else if (s.front() == '$') {}
    else break;
    s = trim_blanks(s.substr(1));
  }
  if (!s.empty() && s.back() == '$') s = trim_blanks(s.substr(0, s.size() - 1));
  int64_t units = 0;
  int int_digits = 0, dec_digits = 0;
  bool any = false, point = false;
  for (char c : s) {
    if (c == '.' && !point) { point = true; continue; }
    if (!is_digit(c)) return {};
    any = true;
    if (!point) {
      if (units == 0 && c == '0') continue;  // leading zeros do not count
      if (++int_digits > 16 - places) return {};
      units = units * 10 + (c - '0');
    } else if (dec_digits < places) {
      ++dec_digits;
      units = units * 10 + (c - '0');
      if (units >= int64_t(kCurrencyLimit)) return {};
    }
  }
  if (!any) return {};
  for (; dec_digits < places; ++dec_digits) {
    if (units >= int64_t(kCurrencyLimit) / 10 + 1) return {};
    units *= 10;
  }
  if (units >= int64_t(kCurrencyLimit)) return {};
  currency_from_units(neg ? -units : units, out);
  return {ReadStatus::Accepted};
}

std::string show_currency(const Engine& e, const uint8_t* p) {
  const int places = e.values.currency_places;
  const int64_t units = currency_units(p);
  std::string digits = std::to_string(units < 0 ? -units : units);
  if (int(digits.size()) <= places) digits.insert(0, size_t(places + 1 - int(digits.size())), '0');
  const std::string whole = digits.substr(0, digits.size() - size_t(places));
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  std::string s = units < 0 ? "-$" : "$";
  s += grouped;
  if (places > 0) s += "." + digits.substr(digits.size() - size_t(places));
  return s;
}

// ---- date and time (provisional) ----------------------------------------------------

// Splits "12/31/88" into numbers at the given separators; false on anything else.
bool split_numbers(std::string_view s, std::string_view seps, int max_parts, int* parts, int& count) {
  count = 0;
  int64_t cur = -1;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && is_digit(s[i])) {
      cur = (cur < 0 ? 0 : cur) * 10 + (s[i] - '0');
      if (cur > 99999) return false;
      continue;
    }
    if (cur < 0 || count == max_parts) return false;
    parts[count++] = int(cur);
    cur = -1;
    if (i < s.size() && seps.find(s[i]) == std::string_view::npos) return false;
  }
  return true;
}

ReadResult read_date(const Engine& e, std::string_view text, uint8_t* out) {
  const std::string_view s = trim_blanks(text);
  int parts[3];
  int n = 0;
  if (!split_numbers(s, "/-", 3, parts, n) || n < 2) return {};
  const int month = parts[0], day = parts[1];
  int year = n == 3 ? parts[2] : clock_now(e).year;
  if (n == 3 && s.size() - s.find_last_of("/-") - 1 <= 2) year += 1900;
  if (!valid_date(year, month, day)) return {};
  wr32(out, uint32_t(day_number(year, month, day)));
  return {ReadStatus::Accepted};
}

ReadResult read_time(std::string_view text, uint8_t* out) {
  std::string_view s = trim_blanks(text);
  int shift = 0;  // 1 AM, 2 PM
  if (s.size() >= 2 && upper(s.back()) == 'M' && (upper(s[s.size() - 2]) == 'A' || upper(s[s.size() - 2]) == 'P')) {
    shift = upper(s[s.size() - 2]) == 'A' ? 1 : 2;
    s = trim_blanks(s.substr(0, s.size() - 2));
  }
  int parts[3] = {0, 0, 0};
  int n = 0;
  if (!split_numbers(s, ":.", 3, parts, n) || n < 2) return {};
  int h = parts[0];
  const int m = parts[1], sec = n == 3 ? parts[2] : 0;
  if (shift == 1 && h == 12) h = 0;
  if (shift == 2 && h < 12) h += 12;
  if (h >= 24 || m >= 60 || sec >= 60) return {};
  wr32(out, uint32_t(h * 3600 + m * 60 + sec));
  return {ReadStatus::Accepted};
}

std::string two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v % 100);
  return b;
}

std::string show_date(int32_t n) {
  int y, m, d;
  if (!date_of_day_number(n, y, m, d)) return "*";
  return two(m) + "/" + two(d) + "/" + two(y);
}

std::string show_time(int32_t secs) {
  if (secs < 0 || secs >= 86400) return "*";
  std::string s = two(secs / 3600) + ":" + two(secs / 60 % 60) + ":" + two(secs % 60);
  if (s[0] == '0') s[0] = ' ';
  return s;
}

}  // namespace

std::string format_value(Engine& e, const uint8_t* ref) {
  if (!ref || is_null(ref)) return e.values.null_text;
  switch (value_type(ref)) {
    case T_TEXT: case T_NOTE: return std::string(text_view(ref));
    case T_INTEGER: return std::to_string(rd32s(ref));
    case T_REAL: return show_float(rdf32(ref), true);
    case T_DOUBLE: return show_float(rdf64(ref), false);
    case T_CURRENCY: return show_currency(e, ref);
    case T_DATE: return show_date(rd32s(ref));
    case T_TIME: return show_time(rd32s(ref));
    case T_BOOL: return rd16(ref) ? "TRUE" : "FALSE";
    default: return {};
  }
}

ReadResult read_as(Engine& e, std::string_view text, int16_t type, uint8_t* out) {
  switch (type) {
    case T_INTEGER: return read_integer(text, out);
    case T_REAL: return read_real(text, out);
    case T_DOUBLE: return read_double(text, out);
    case T_CURRENCY: return read_currency(e, text, out);
    case T_DATE: return read_date(e, text, out);
    case T_TIME: return read_time(text, out);
    default: return {};
  }
}

}  // namespace zent
