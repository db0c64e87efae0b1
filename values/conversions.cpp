/*
 * Moves values between types: number to number, text to value and value to text. Numeric results
 * that exceed a limit become the null of the target type rather than an error, so callers must
 * look for null. Text is first tested for null and then offered to the readers of the wanted type
 * in turn, with plain TEXT as the last resort. The number of currency places and the null text
 * come from the engine's store, so the same bytes can convert differently when those settings
 * change.
 */
#include "values/conversions.h"

#include <cmath>
#include <cstring>

#include "core/ascii.h"
#include "engine/engine.h"
#include "values/constants.h"
#include "values/formats.h"
#include "values/temp_area.h"

namespace zent {

// ---- the assignment table --------------------------------------------------------

AssignRule assign_rule(int16_t from, int16_t to) {
  using R = AssignRule;
  constexpr R C = R::Copy, V = R::Conv, X = R::Text, S = R::Store, P = R::Parse, E = R::Error;
  // Rows: the value's type, columns: the target's type (INTEGER .. NOTE).
  static constexpr R kTable[8][8] = {
      /* INTEGER  */ {C, V, X, E, E, V, V, X},
      /* REAL     */ {V, C, X, E, E, V, V, X},
      /* TEXT     */ {P, P, S, P, P, P, P, S},
      /* DATE     */ {E, E, X, C, E, E, E, X},
      /* TIME     */ {E, E, X, E, C, E, E, X},
      /* CURRENCY */ {V, V, X, E, E, C, V, X},
      /* DOUBLE   */ {V, V, X, E, E, V, C, X},
      /* NOTE     */ {P, P, S, P, P, P, P, S},
  };
  // The codes index the table after subtracting 1, so this test must come first; it also turns
  // away code 0 and the BOOL type.
  if (!is_data_type(from) || !is_data_type(to)) return R::Error;
  return kTable[from - 1][to - 1];
}

// ---- numeric conversions -----------------------------------------------------------

double power_of_ten(int n) {
  static constexpr double kPow[24] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23};
  // An exponent outside the table is clamped: 25 gives 1e23, -1 gives 1.
  if (n < 0) n = 0;
  if (n > 23) n = 23;
  return kPow[n];
}

static int64_t int_power_of_ten(int n) {
  // 10^18 is the largest power an int64_t holds, so callers must rule out larger exponents before
  // calling.
  int64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

int32_t double_to_integer(double x) {
  // The negated comparison also catches NaN, which fails every comparison. The test must precede
  // the cast, which is undefined for values an int32_t cannot hold. -2.9 gives -2.
  if (!(std::fabs(x) < kIntegerLimit)) return kNullInteger;
  return int32_t(std::trunc(x));
}

void double_to_real(double x, uint8_t* out4) {
  // Negated so that NaN becomes null as well; the limit lies below the largest float, so the cast
  // cannot overflow.
  if (!(std::fabs(x) <= kRealLimit)) {
    wr32(out4, kNullMarker);
    return;
  }
  wrf32(out4, float(x));
}

bool double_to_currency(double x, int places, uint8_t* out8) {
  const double scaled = x * power_of_ten(places);
  if (!(std::fabs(scaled) < kCurrencyLimit)) {
    write_null_payload(T_CURRENCY, out8);
    return false;
  }
  const double rounded = std::round(scaled);  // half away from zero
  if (!(std::fabs(rounded) < kCurrencyLimit)) {
    write_null_payload(T_CURRENCY, out8);
    return false;
  }
  // With 2 places, 0.125 scales to 12.5 and is stored as 13 units; -0.125 is stored as -13.
  currency_from_units(int64_t(rounded), out8);
  return true;
}

int64_t currency_units(const uint8_t* p) {
  return int64_t(rd16s(p)) + int64_t(rd16s(p + 2)) * 10000 + int64_t(rd16s(p + 4)) * 100000000 +
         int64_t(rd16s(p + 6)) * 1000000000000;
}

void currency_from_units(int64_t units, uint8_t* out8) {
  const bool neg = units < 0;
  uint64_t a = neg ? uint64_t(-units) : uint64_t(units);
  // Lowest digit first: -12345678 units become -5678, -1234, 0, 0, which currency_units adds up
  // again. Anything beyond four digits would be lost, hence the 1e16 limit.
  for (int i = 0; i < 4; ++i) {
    const int16_t d = int16_t(a % 10000);
    a /= 10000;
    wr16(out8 + 2 * i, uint16_t(neg ? -d : d));
  }
}

double currency_to_double(const uint8_t* p, int places) {
  return double(currency_units(p)) / power_of_ten(places);
}

// The numeric value of a non-null number as a double.
static double number_of(const Engine& e, const uint8_t* ref) {
  switch (value_type(ref)) {
    case T_INTEGER: return rd32s(ref);
    case T_REAL: return rdf32(ref);
    case T_DOUBLE: return rdf64(ref);
    // The payload does not record its scale: 12345 units are 123.45 with 2 places but 12.345 with
    // 3.
    case T_CURRENCY: return currency_to_double(ref, e.values.currency_places);
    default: return 0;
  }
}

bool convert_numeric(const Engine& e, const uint8_t* ref, int16_t to, uint8_t* out8) {
  const int16_t from = value_type(ref);
  if (!is_numeric_type(from) || !is_numeric_type(to)) return false;
  // Clears all 8 bytes before ref is read, so out8 needs the full size even for a 4-byte target
  // and must not overlap ref.
  std::memset(out8, 0, 8);
  if (is_null(ref)) {
    write_null_payload(to, out8);
    return true;
  }
  if (from == to) {
    std::memcpy(out8, ref, fixed_width(from));
    return true;
  }
  const int places = e.values.currency_places;
  if (from == T_CURRENCY && to == T_INTEGER) {
    // Exact: the scaled amount divided by 10^places, cut toward zero.
    const int64_t units = currency_units(ref);
    // With 2 places, -1999 units give -19. Beyond 18 places the power would overflow, and amounts
    // below 1e16 come to 0 anyway.
    const int64_t whole = places > 18 ? 0 : units / int_power_of_ten(places);
    wr32(out8, uint32_t(whole > -1000000000 && whole < 1000000000 ? int32_t(whole) : kNullInteger));
    return true;
  }
  if (from == T_INTEGER && to == T_CURRENCY) {
    const int64_t v = rd32s(ref);
    // Checked in floating point before the integer product is formed. A nonzero v that passes has
    // at most 15 places, so neither the power nor the product overflows; zero skips the power
    // altogether.
    if (v != 0 && double(v < 0 ? -v : v) * power_of_ten(places) >= kCurrencyLimit) {
      write_null_payload(T_CURRENCY, out8);
    } else {
      currency_from_units(v == 0 ? 0 : v * int_power_of_ten(places), out8);
    }
    return true;
  }
  const double x = number_of(e, ref);
  switch (to) {
    case T_INTEGER: wr32(out8, uint32_t(double_to_integer(x))); break;
    case T_REAL: double_to_real(x, out8); break;
    case T_DOUBLE: wrf64(out8, x); break;
    case T_CURRENCY: double_to_currency(x, places, out8); break;
    default: break;
  }
  return true;
}

int32_t value_to_integer(Engine& e, const uint8_t* ref) {
  if (!ref || is_null(ref)) return 0;
  const int16_t t = value_type(ref);
  switch (t) {
    case T_INTEGER: case T_DATE: case T_TIME: return rd32s(ref);
    case T_BOOL: return rd16(ref);
    case T_REAL: case T_CURRENCY: case T_DOUBLE: {
      uint8_t out[8];
      convert_numeric(e, ref, T_INTEGER, out);
      const int32_t v = rd32s(out);
      // An out-of-range number came back as the null INTEGER, which must not leak out as a value.
      return v == kNullInteger ? 0 : v;
    }
    case T_TEXT: case T_NOTE: {
      uint8_t out[8];
      if (is_null_text(e, text_view(ref)) || !read_as(e, text_view(ref), T_INTEGER, out).accepted()) return 0;
      return rd32s(out);
    }
    default: return 0;
  }
}

double value_to_double(const Engine& e, const uint8_t* ref) {
  // DATE and TIME give 0 here, whereas value_to_integer returns their number.
  if (!ref || is_null(ref) || !is_numeric_type(value_type(ref))) return 0;
  return number_of(e, ref);
}

// ---- text to value -----------------------------------------------------------------

static std::string_view trim_trailing(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool is_null_text(const Engine& e, std::string_view text) {
  if (text.empty() || text == kNullFormChars) return true;
  const std::string_view null_text = trim_trailing(e.values.null_text);
  if (null_text.empty() && trim_trailing(text).empty()) return true;
  // The length is taken before trimming: with null text "NA", "na  " is null but "na" with three
  // blanks is not. Blank text was settled above, at any length.
  if (text.size() >= 5) return false;
  const std::string_view t = trim_trailing(text);
  if (t.size() != null_text.size()) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    char a = t[i], b = null_text[i];
    a = ascii_upper(a);
    b = ascii_upper(b);
    if (a != b) return false;
  }
  return true;
}

ValueRef text_to_value(Engine& e, std::string_view text, int16_t wanted) {
  if (wanted == kExpectedType) {
    // Only the low seven bits are used as the type code, and the level wraps at kMaxLevels.
    wanted = int16_t(e.vm.expect_type[size_t(e.vm.depth) % kMaxLevels] & 0x7F);
  }
  if (!is_data_type(wanted)) wanted = 0;
  if (is_null_text(e, text)) return wanted ? null_of(e, wanted) : generic_null(e);
  if (!is_text_type(wanted)) {
    static constexpr int16_t kAny[] = {T_INTEGER, T_DOUBLE, T_CURRENCY, T_DATE, T_TIME, 0};
    static constexpr int16_t kOrders[9][6] = {
        {},
        /* INTEGER  */ {T_INTEGER, T_DOUBLE, T_CURRENCY, T_DATE, T_TIME, 0},
        /* REAL     */ {T_REAL, T_DOUBLE, T_CURRENCY, 0},
        /* TEXT     */ {},
        /* DATE     */ {T_DATE, T_INTEGER, 0},
        /* TIME     */ {T_TIME, T_INTEGER, 0},
        /* CURRENCY */ {T_CURRENCY, T_DOUBLE, 0},
        /* DOUBLE   */ {T_DOUBLE, T_CURRENCY, 0},
        /* NOTE     */ {},
    };
    // The order decides the result's type, which need not be the wanted one: a text wanted as DATE
    // that only the INTEGER reader accepts comes back as INTEGER. The empty TEXT and NOTE rows are
    // not reached.
    const int16_t* order = wanted ? kOrders[wanted] : kAny;
    uint8_t payload[8];
    for (int i = 0; order[i] != 0; ++i) {
      // Cleared for each attempt so that nothing a rejecting reader wrote reaches the next result.
      std::memset(payload, 0, sizeof payload);
      if (read_as(e, text, order[i], payload).accepted()) return temp_new(e, order[i], payload, 0);
    }
  }
  // The length is 16 bits wide, so longer text is cut to 65535 characters.
  const uint16_t n = text.size() > 0xFFFF ? 0xFFFF : uint16_t(text.size());
  return temp_new(e, T_TEXT, reinterpret_cast<const uint8_t*>(text.data()), n);
}

ValueRef convert_text_value(Engine& e, ValueRef v, int16_t wanted) {
  if (!v || !is_text_type(value_type(v))) return v;
  // The characters are copied first because the release may free the space they lie in; v must not
  // be used afterwards.
  const std::string text(text_view(v));
  temp_release(e, v);
  return text_to_value(e, text, wanted);
}

std::string value_to_text(Engine& e, const uint8_t* ref) {
  // Null is tested before the text branch, so a null TEXT shows the null text rather than its
  // stored null form.
  if (!ref || is_null(ref)) return e.values.null_text;
  if (is_text_type(value_type(ref))) return std::string(text_view(ref));
  return format_value(e, ref);
}

}  // namespace zent
