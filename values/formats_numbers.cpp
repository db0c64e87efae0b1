// INTEGER, REAL and DOUBLE: display in a width and reading with the punctuation's
// thousands separator and decimal character.
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "values/conversions.h"
#include "values/formats.h"
#include "values/formats_internal.h"

namespace zent {

using namespace fmt_detail;

namespace {

// A decimal number d1.d2d3... x 10^exp; digits without trailing zeros, "" for zero.
struct Decimal {
  bool neg = false;
  std::string digits;
  // The power of ten of the first digit: 123 is "123" with exp 2, and 0.05 is "5" with exp -2.
  int exp = 0;
};

// Gets the digits from the scientific form of to_chars. A REAL is converted as a float, which
// yields the shortest digits that read back to the same float, so 0.1 is "1" without the noise of
// its widened double. A DOUBLE is rounded to 15 significant digits, so the sum of 0.1 and 0.2 is
// "3".
Decimal decimal_of(double v, bool single) {
  Decimal d;
  d.neg = std::signbit(v);
  // For -0.0 neg stays set here, but format_float shows empty digits as a plain "0".
  if (v == 0) return d;
  char buf[64];
  const std::to_chars_result r =
      single ? std::to_chars(buf, buf + sizeof buf, float(std::fabs(v)), std::chars_format::scientific)
             : std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
  const std::string_view s(buf, size_t(r.ptr - buf));
  const size_t e = s.find('e');
  for (char c : s.substr(0, e)) {
    if (is_digit(c)) d.digits += c;
  }
  // from_chars takes a minus but not a plus, so the "+" of the exponent is stepped over.
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), d.exp);
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.neg = false;
  return d;
}

// Rounds half up to `keep` significant digits (keep may be 0 or negative).
Decimal round_to(Decimal d, int keep) {
  if (keep >= int(d.digits.size())) return d;
  // The first digit lies more than one place below the last one kept, so the value cannot round up
  // and becomes zero.
  if (keep < 0) {
    d.digits.clear();
    return d;
  }
  // With keep 0 the first digit alone decides: 0.7 rounds to 1 through the insertion below, and
  // 0.4 leaves no digits.
  const bool up = d.digits[size_t(keep)] >= '5';
  d.digits.resize(size_t(keep));
  if (up) {
    // Carries through the nines: "996" kept to two digits turns "99" into "00", gets a 1 in front
    // and raises exp by one. The zeros at the end are then stripped, leaving "1".
    int i = keep - 1;
    while (i >= 0 && d.digits[size_t(i)] == '9') d.digits[size_t(i--)] = '0';
    if (i >= 0) {
      d.digits[size_t(i)]++;
    } else {
      d.digits.insert(d.digits.begin(), '1');
      d.exp += 1;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// The fixed form with at most `decimals` decimals (fewer when trailing ones are zero).
std::string fixed_text(const Decimal& d, char point) {
  std::string whole, frac;
  if (d.exp >= 0) {
    // Places beyond the stored digits are zeros: "15" with exp 3 gives 1500.
    for (int i = 0; i <= d.exp; ++i) whole += size_t(i) < d.digits.size() ? d.digits[size_t(i)] : '0';
    if (d.digits.size() > size_t(d.exp) + 1) frac = d.digits.substr(size_t(d.exp) + 1);
  } else {
    whole = "0";
    // For 0.05, exp -2 gives one zero before the "5".
    frac = std::string(size_t(-d.exp - 1), '0') + d.digits;
  }
  std::string s = d.neg ? "-" : "";
  s += whole;
  if (!frac.empty()) s += point + frac;
  return s;
}

std::string exponent_text(const Decimal& d, char point) {
  std::string s = d.neg ? "-" : "";
  s += d.digits.empty() ? '0' : d.digits[0];
  if (d.digits.size() > 1) s += point + d.digits.substr(1);
  s += d.exp < 0 ? "E-" : "E+";
  s += std::to_string(d.exp < 0 ? -d.exp : d.exp);
  return s;
}

int significant(const Decimal& d) { return int(d.digits.size()); }

// The widest fixed form within `limit`: digits kept up to the last decimal that fits.
// Empty when the integer part does not fit or nothing significant would remain.
std::string fixed_within(const Decimal& d, size_t limit, char point, int& kept) {
  kept = 0;
  // The fixed form is offered from 0.0001 up to below 10^15; outside that range the exponent form
  // has to serve.
  if (d.exp < -4 || d.exp >= 15) return {};
  std::string s = fixed_text(d, point);
  if (s.size() <= limit) {
    kept = significant(d);
    return s;
  }
  const size_t whole = (d.neg ? 1 : 0) + size_t(d.exp >= 0 ? d.exp + 1 : 1);
  // Starts with the decimals that fill the limit after the point. -1 means there is no room for a
  // point, and is tried as a whole number. 123.456 gives "123.5" in five characters and "123" in
  // three. The length is tested again because rounding can add a digit: 99.6 in two characters
  // becomes 100 and ends empty.
  for (int decimals = int(limit) - int(whole) - 1; decimals >= -1; --decimals) {
    const int shown = decimals < 0 ? 0 : decimals;
    const Decimal r = round_to(d, d.exp + 1 + shown);
    if (r.digits.empty()) return {};
    s = fixed_text(r, point);
    if (s.size() <= limit) {
      kept = significant(r);
      return s;
    }
  }
  return {};
}

std::string exponent_within(const Decimal& d, size_t limit, char point, int& kept) {
  // Drops one digit at a time: 1234567890123 in eight characters comes down to "1.23E+12" with
  // three digits kept.
  for (int m = significant(d); m >= 1; --m) {
    const Decimal r = round_to(d, m);
    const std::string s = exponent_text(r, point);
    if (s.size() <= limit) {
      kept = significant(r);
      return s;
    }
  }
  kept = 0;
  return {};
}

}  // namespace

// ---- display ----------------------------------------------------------------------

std::string format_integer(int32_t v, int width) {
  // A number too long keeps its last digits: 1234567 in width 5 shows "*4567".
  return pad_field(tail_with_star(std::to_string(v), width_limit(width, 10)), width);
}

std::string format_float(const Engine& e, double v, bool single, int width) {
  const int def = single ? 8 : 15;
  // Clamped before the field is sized, so a width of 150 gives 100 characters.
  if (width > kMaxFloatWidth) width = kMaxFloatWidth;
  if (width < -kMaxFloatWidth) width = -kMaxFloatWidth;
  if (!std::isfinite(v)) return star_field(width, def);
  const size_t limit = width_limit(width, def);
  const char point = decimal_char(e.values.fmt.punctuation);
  std::string s;
  const Decimal d = decimal_of(v, single);
  if (d.digits.empty()) {
    s = "0";
  } else {
    int fixed_kept = 0, exp_kept = 0;
    const std::string f = fixed_within(d, limit, point, fixed_kept);
    if (fixed_kept == significant(d)) {
      s = f;
    } else {
      const std::string x = exponent_within(d, limit, point, exp_kept);
      // The exponent form wins only by keeping more digits. For the REAL 0.00012345 in eight
      // characters the fixed form is "0.000123" with three, the exponent form "1.235E-4" with
      // four.
      s = exp_kept > fixed_kept ? x : f;
      // Neither form fits, so the end of the shortest exponent form is shown behind a star: 1E+20
      // in width 3 gives "*20".
      if (s.empty()) s = tail_with_star(exponent_text(round_to(d, 1), point), limit);
    }
  }
  if (s.size() > limit) s = tail_with_star(s, limit);
  // Blanks go in front here, unlike in pad_field, so that the number is right-justified.
  if (width > 0 && s.size() < size_t(width)) s.insert(0, size_t(width) - s.size(), ' ');
  return s;
}

// ---- reading ----------------------------------------------------------------------

namespace {

// Checks the characters of a number and collects it as "[-]digits[.digits][e[sign]digits]".
// `magnitude`: digits before the point from the first non-zero one, or minus the zeros
// that follow the point when there are none; it tells overflow from underflow.
ReadResult scan_number(const Engine& e, std::string_view text, bool floating, std::string& clean, int& magnitude) {
  const std::string_view s = trim_blanks(text);
  clean.clear();
  magnitude = 0;
  int& int_digits = magnitude;
  // A minus at the end is refused outright, while one inside the number makes it Uncertain.
  if (s.empty() || s.back() == '-') return {};
  const char sep = thousands_char(e.values.fmt.punctuation);
  const char point = decimal_char(e.values.fmt.punctuation);
  bool uncertain = false, seen_point = false, seen_exp = false, nonzero = false;
  int digits = 0, exp_digits = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (is_digit(c)) {
      clean += c;
      ++(seen_exp ? exp_digits : digits);
      if (c != '0') nonzero = true;
      // "0012.5" ends with magnitude 2 and "0.005" with -2.
      if (!seen_exp && !seen_point && nonzero) ++int_digits;
      if (!seen_exp && seen_point && !nonzero) --int_digits;  // leading zeros of a fraction
    } else if (c == sep) {
      // ignored wherever it stands
    } else if (c == '+' || c == '-') {
      if (i == 0) {
        if (c == '-') clean += '-';
      } else if (seen_exp && (s[i - 1] == 'E' || s[i - 1] == 'e')) {
        clean += c;
      } else {
        // The scan goes on after a misplaced sign or an inner blank, because a later character may
        // still refuse the text altogether.
        uncertain = true;
      }
    } else if (c == ' ') {
      uncertain = true;
    } else if (floating && c == point && !seen_point && !seen_exp) {
      seen_point = true;
      // clean has "." whatever the decimal character is, since from_chars knows no other.
      clean += '.';
    } else if (floating && (c == 'E' || c == 'e') && !seen_exp && i > 0 && is_digit(s[i - 1])) {
      seen_exp = true;
      clean += 'e';
    } else {
      return {};
    }
  }
  if (digits == 0 || (seen_exp && exp_digits == 0)) return {};
  if (uncertain) return {ReadStatus::Uncertain, 0};
  return {ReadStatus::Accepted, 0};
}

}  // namespace

ReadResult read_integer(const Engine& e, std::string_view text, int32_t& out) {
  std::string clean;
  int int_digits = 0;
  const ReadResult r = scan_number(e, text, false, clean, int_digits);
  if (!r.accepted()) return r;
  const bool neg = clean[0] == '-';
  int64_t v = 0;
  for (char c : clean) {
    if (!is_digit(c)) continue;
    v = v * 10 + (c - '0');
    // Tested after each digit, so v cannot overflow however long the text is.
    if (v >= int64_t(kIntegerLimit)) return {};
  }
  out = int32_t(neg ? -v : v);
  return {ReadStatus::Accepted, 4};
}

ReadResult read_float(const Engine& e, std::string_view text, bool single, double& out) {
  std::string clean;
  int int_digits = 0;
  const ReadResult r = scan_number(e, text, true, clean, int_digits);
  if (!r.accepted()) return r;
  const bool neg = clean[0] == '-';
  std::string body = neg ? clean.substr(1) : clean;
  if (body[0] == '.') body.insert(body.begin(), '0');
  double v = 0;
  const auto res = std::from_chars(body.data(), body.data() + body.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: tell them apart by the decimal exponent.
    const size_t epos = body.find('e');
    long exp = 0;
    if (epos != std::string::npos) {
      const char* p = body.c_str() + epos + 1;
      const bool eneg = *p == '-';
      if (*p == '+' || *p == '-') ++p;
      for (; *p; ++p) {
        // Stops growing once it has reached 100000, so a very long exponent cannot overflow.
        if (exp < 100000) exp = exp * 10 + (*p - '0');
      }
      if (eneg) exp = -exp;
    }
    // "1e400" gives 400 + 1 and is refused as too large. "0.001e-400" gives -400 - 2 and is
    // accepted as 0.
    if (exp + int_digits > 0) return {};
    v = 0;
  } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
    return {};
  }
  // v is still a magnitude here; the sign goes on after the limits are checked.
  if (single ? !(v <= kRealLimit) : !(v < 1e308)) return {};
  out = neg ? -v : v;
  return {ReadStatus::Accepted, uint16_t(single ? 4 : 8)};
}

}  // namespace zent
