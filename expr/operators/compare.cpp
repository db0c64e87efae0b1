// The comparison rules by pair of types, the null rules, BETWEEN and CONTAINS.
#include "expr/operators/compare.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "expr/operators/operators.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/temp_area.h"

namespace zent {

namespace {

constexpr int kTypeError = -1;

bool in_kind(int outcome, int kind) { return (outcome & kind) != 0; }

template <typename Num>
int three_way(Num x, Num y) {
  if (x == y) return kCmpEqual;
  return x < y ? kCmpLess : kCmpGreater;
}

// 64-bit floating comparison: within TOLERANCE is equal; otherwise the lowest bit of
// each mantissa is ignored.
int compare_doubles(const Engine& e, double x, double y) {
  if (!e.values.tolerance_zero && std::fabs(x - y) <= double(e.values.tolerance)) return kCmpEqual;
  uint64_t bx, by;
  std::memcpy(&bx, &x, 8);
  std::memcpy(&by, &y, 8);
  bx &= ~uint64_t(1);
  by &= ~uint64_t(1);
  std::memcpy(&x, &bx, 8);
  std::memcpy(&y, &by, 8);
  return three_way(x, y);
}

int compare_reals(const Engine& e, float x, float y) {
  if (!e.values.tolerance_zero && std::fabs(x - y) <= e.values.tolerance) return kCmpEqual;
  return three_way(x, y);
}

float as_float(const Engine& e, const uint8_t* v) {
  return value_type(v) == T_REAL ? rdf32(v) : float(value_to_double(e, v));
}

int test_pair(Engine& e, const uint8_t* a, const uint8_t* b, int kind);

// A number on the left, a TEXT on the right: the text read as the left operand's type.
int test_number_with_text(Engine& e, const uint8_t* a, const uint8_t* text, int kind) {
  const ValueRef v = text_to_value(e, text_view(text), value_type(a));
  int r = 0;
  if (!is_text_type(value_type(v))) {
    r = test_pair(e, a, v, kind | kCmpConvert);
    if (r == kTypeError) r = 0;  // read as another kind of value: not readable as this type
  }
  temp_release(e, v);
  return r;
}

// The outcome for two values, or kTypeError: 1 true, 0 false.
int test_pair(Engine& e, const uint8_t* a, const uint8_t* b, int kind) {
  const bool na = is_null(a), nb = is_null(b);
  if (na && nb) return in_kind(kCmpEqual, kind) ? 1 : 0;
  if (na || nb) return (kind & 7) == (kCmpLess | kCmpGreater) ? 1 : 0;
  const int16_t ta = value_type(a), tb = value_type(b);
  if (!is_data_type(ta) || !is_data_type(tb)) return kTypeError;
  const bool same = ta == tb || (is_text_type(ta) && is_text_type(tb));
  if (!same && !(kind & kCmpConvert)) return kTypeError;
  if (is_text_type(ta)) {
    if (is_text_type(tb)) return compare_texts(e, text_view(a), text_view(b), kind) ? 1 : 0;
    const std::string shown = value_to_text(e, b);
    return compare_texts(e, text_view(a), shown, kind) ? 1 : 0;
  }
  if (is_text_type(tb)) {
    if (ta == T_DATE || ta == T_TIME) {
      const int r = compare_with_date_text(e, a, text_view(b), kind);
      return r < 0 ? 0 : r;
    }
    return test_number_with_text(e, a, b, kind);
  }
  if (ta == T_DATE || ta == T_TIME || tb == T_DATE || tb == T_TIME) {
    if (ta != tb) return kTypeError;
    return in_kind(three_way(rd32s(a), rd32s(b)), kind) ? 1 : 0;
  }
  // Two numbers.
  if (ta == T_INTEGER && tb == T_INTEGER) return in_kind(three_way(rd32s(a), rd32s(b)), kind) ? 1 : 0;
  if (ta == T_REAL && tb != T_CURRENCY) return in_kind(compare_reals(e, rdf32(a), as_float(e, b)), kind) ? 1 : 0;
  return in_kind(compare_doubles(e, value_to_double(e, a), value_to_double(e, b)), kind) ? 1 : 0;
}

// A bound converted to the type of the value it bounds; nullptr when a TEXT bound
// cannot be read as that type. The result may be a new temporary.
const uint8_t* bound_as(Engine& e, const uint8_t* bound, int16_t type) {
  const int16_t tb = value_type(bound);
  if (is_null(bound) || tb == type || !is_data_type(type) || !is_data_type(tb)) return bound;
  if (is_text_type(type)) return make_text(e, value_to_text(e, bound));
  if (is_text_type(tb)) {
    const ValueRef v = text_to_value(e, text_view(bound), type);
    if (is_text_type(value_type(v))) return nullptr;
    return bound_as(e, v, type);
  }
  if (is_numeric_type(type) && is_numeric_type(tb)) {
    uint8_t p[8];
    convert_numeric(e, bound, type, p);
    return temp_new(e, type, p, 0);
  }
  return bound;  // DATE, TIME and numbers do not convert into each other: the test refuses them
}

}  // namespace

bool compare_values(Engine& e, const uint8_t* a, const uint8_t* b, int kind) {
  const int r = test_pair(e, a, b, kind);
  if (r == kTypeError) type_error(e);
  return r == 1;
}

int compare_fixed_values(Engine& e, const uint8_t* a, const uint8_t* b, int kind) {
  const int r = test_pair(e, a, b, kind);
  return r == kTypeError ? -1 : r;
}

int comparison_kind_of(uint8_t op) {
  switch (op) {
    case 0x72: return kCmpEqual | kCmpConvert;                 // =, EQ, LIKE
    case 0x73: return kCmpLess | kCmpGreater | kCmpConvert;    // <>
    case 0x74: return kCmpEqual | kCmpGreater | kCmpConvert;   // >=
    case 0x75: return kCmpGreater | kCmpConvert;               // >
    case 0x76: return kCmpLess | kCmpConvert;                  // <
    case 0x77: return kCmpEqual | kCmpLess | kCmpConvert;      // <=
    case 0x79: return kCmpEqual;                               // EQA
    case 0x7A: return kCmpLess | kCmpGreater;                  // NEA
    case 0x7B: return kCmpEqual | kCmpGreater;                 // GEA
    case 0x7C: return kCmpGreater;                             // GTA
    case 0x7D: return kCmpLess;                                // LTA
    default: return kCmpEqual | kCmpLess;                      // 7Eh LEA
  }
}

bool contains_test(Engine& e, const uint8_t* text, const uint8_t* part) {
  const bool text_ok = is_text_type(value_type(text)) || is_generic_null(e, text);
  const bool part_ok = is_text_type(value_type(part)) || is_generic_null(e, part);
  if (!text_ok || !part_ok) type_error(e);
  if (is_null(text) || is_null(part)) return false;
  std::string_view t = text_view(text);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty()) return false;
  return text_contains(e, t, text_view(part));
}

bool between_test(Engine& e, const uint8_t* v, const uint8_t* lo, const uint8_t* hi) {
  const TempMark mark = temp_mark(e);
  const int16_t type = value_type(v);
  bool result = false;
  const uint8_t* l = bound_as(e, lo, type);
  const uint8_t* h = l ? bound_as(e, hi, type) : nullptr;
  if (l && h) {
    const int ge = test_pair(e, v, l, kCmpEqual | kCmpGreater | kCmpConvert);
    const int le = test_pair(e, v, h, kCmpEqual | kCmpLess | kCmpConvert);
    if (ge == kTypeError || le == kTypeError) type_error(e);
    result = ge == 1 && le == 1;
  }
  temp_reset(e, mark);  // the converted bounds
  return result;
}

}  // namespace zent
