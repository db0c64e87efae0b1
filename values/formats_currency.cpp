// CURRENCY: display with symbol, separators and the shortening order, and reading.
#include <cstdio>

#include "core/ascii.h"
#include "engine/engine.h"
#include "values/conversions.h"
#include "values/formats.h"
#include "values/formats_internal.h"

namespace zent {

using namespace fmt_detail;

namespace {

// Converts between the CURRENCY payload, four base-10000 groups, and its text. Display joins the
// groups into one digit string, splits it at the number of decimals, and gives up the symbol and
// then the separators when the field is too narrow. Reading goes the other way: it gathers the
// digits into one integer counted in the smallest decimal unit and hands that to
// currency_from_units. Both directions take the number of decimals from places_of, so they agree
// on the scale.
constexpr int kCurrencyDigits = 16;
constexpr int kCurrencyWidth = 15;

int places_of(const Engine& e) {
  // Clamped because the callers convert the result to size_t and use it as a digit count, where a
  // negative setting would turn into a huge number.
  const int p = e.values.currency_places;
  return p < 0 ? 0 : p > kCurrencyPlacesMax ? kCurrencyPlacesMax : p;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

std::string grouped(const std::string& whole, char sep) {
  std::string g;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A separator goes in wherever the digits still to come are a multiple of three: in "1234567"
    // before index 1 (six left) and index 4 (three left).
    if (i > 0 && (whole.size() - i) % 3 == 0) g += sep;
    g += whole[i];
  }
  return g;
}

}  // namespace

std::string format_currency(const Engine& e, const uint8_t* p, int width) {
  const FormatSettings& f = e.values.fmt;
  const int places = places_of(e);
  bool neg = false, sign_found = false;
  std::string digits;
  // The most significant group is stored last, hence the countdown. The padding to four digits
  // keeps inner zeros: groups 1 and 23 must give "00010023", not "123".
  for (int i = 3; i >= 0; --i) {
    const int g = rd16s(p + 2 * i);
    if (g < -9999 || g > 9999) return star_field(width, kCurrencyWidth);  // not base-10000 digits
    char b[8];
    std::snprintf(b, sizeof b, "%04d", g < 0 ? -g : g);
    digits += b;
  }
  // The sign comes from the lowest group that is not zero. When all are zero neg stays false, so
  // zero shows no minus.
  for (int i = 0; i < 4 && !sign_found; ++i) {
    const int g = rd16s(p + 2 * i);
    if (g != 0) {
      neg = g < 0;
      sign_found = true;
    }
  }
  // With more decimals than digits, zeros in front leave one digit before the point.
  if (places >= kCurrencyDigits) digits.insert(0, size_t(places - kCurrencyDigits + 1), '0');
  // With 2 decimals "0000000000012345" splits into "00000000000123" and "45", and the leading
  // zeros are then dropped. An all-zero whole part keeps a single "0".
  std::string whole = digits.substr(0, digits.size() - size_t(places));
  const std::string frac = digits.substr(digits.size() - size_t(places));
  const size_t first = whole.find_first_not_of('0');
  whole = first == std::string::npos ? "0" : whole.substr(first);

  const size_t limit = width_limit(width, kCurrencyWidth);
  const std::string sign = neg ? "-" : "";
  const std::string tail = places > 0 ? decimal_char(f.punctuation) + frac : std::string();
  const std::string& sym = f.currency_symbol;
  const std::string with_seps = grouped(whole, thousands_char(f.punctuation));
  std::string s = sign + (f.currency_suffix ? "" : sym) + with_seps + tail + (f.currency_suffix ? sym : "");
  // With a "$" in front and commas, 1234567.89 needs 13 characters in full, 12 without the symbol
  // and 10 without separators. At 9 tail_with_star leaves "*34567.89".
  if (s.size() > limit) s = sign + with_seps + tail;
  if (s.size() > limit) s = sign + whole + tail;
  return pad_field(tail_with_star(s, limit), width);
}

ReadResult read_currency(const Engine& e, std::string_view text, uint8_t* out) {
  const FormatSettings& f = e.values.fmt;
  const int places = places_of(e);
  const std::string& sym = f.currency_symbol;
  const char sep = thousands_char(f.punctuation);
  const char point = decimal_char(f.punctuation);
  const std::string_view s = skip_blanks(text);
  auto symbol_at = [&](size_t at) {
    // An empty symbol must never match, or it would be seen at every position.
    return !sym.empty() && at + sym.size() <= s.size() && same_letters(s.substr(at, sym.size()), sym);
  };
  auto blanks_from = [&](size_t at) {
    while (at < s.size() && s[at] == ' ') ++at;
    return at;
  };

  size_t i = 0;
  bool neg = false, sign_seen = false, symbol_seen = false;
  // Two rounds let the sign and the symbol stand in either order, each at most once: "-$5" and
  // "$-5" both work.
  for (int k = 0; k < 2; ++k) {
    if (!sign_seen && i < s.size() && (s[i] == '-' || s[i] == '+')) {
      neg = s[i] == '-';
      sign_seen = true;
      i = blanks_from(i + 1);
    } else if (!symbol_seen && symbol_at(i)) {
      symbol_seen = true;
      i = blanks_from(i + sym.size());
    }
  }

  const int64_t limit = int64_t(kCurrencyLimit);
  // The decimals use up part of the 16 digits: with 2 places, 14 remain before the point.
  const int max_whole = kCurrencyDigits - places;  // may be 0 or negative: no digits before the point
  int64_t units = 0;
  int whole_digits = 0, decimals = 0;
  bool any = false, in_decimals = false;
  while (i < s.size()) {
    const char c = s[i];
    if (is_digit(c)) {
      any = true;
      if (!in_decimals) {
        if (units != 0 || c != '0') {  // leading zeros take no place
          if (++whole_digits > max_whole) return {};
          units = units * 10 + (c - '0');
        }
      } else if (decimals < places) {
        // Digits past the last place are skipped without rounding: with 2 places 1.239 becomes 123
        // units.
        ++decimals;
        units = units * 10 + (c - '0');
        if (units >= limit) return {};
      }
      ++i;
    } else if (c == point && !in_decimals) {
      in_decimals = true;
      ++i;
    } else if (c == sep || c == ' ') {
      // Separators are not checked for groups of three; with a comma as separator "1,2,3" reads as
      // 123.
      ++i;
    } else if (!symbol_seen && symbol_at(i)) {
      symbol_seen = true;
      i = blanks_from(i + sym.size());
      // A symbol after the number must end the text, apart from blanks.
      if (i != s.size()) return {};
    } else {
      return {};
    }
  }
  if (!any) return {};
  // Brings a short fraction to the full scale: with 2 places "12.5" has 125 units so far and
  // becomes 1250. The limit is tested again because this can pass it too.
  for (; decimals < places; ++decimals) {
    units *= 10;
    if (units >= limit) return {};
  }
  currency_from_units(neg ? -units : units, out);
  return {ReadStatus::Accepted, 8};
}

}  // namespace zent
