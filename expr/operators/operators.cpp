// Arithmetic operators: the result-type tables and the computation by result type.
#include "expr/operators/operators.h"

#include <cmath>
#include <cstring>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "expr/code_runner.h"
#include "expr/operators/operators_currency.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/temp_area.h"

namespace zent {

namespace {

// X must stay 0: arith_result_type hands table entries on, and its callers take 0 as "no such
// operation". R appears in neither table, because even REAL with REAL gives DOUBLE.
constexpr int16_t I = T_INTEGER, R = T_REAL, T = T_TEXT, D = T_DATE, M = T_TIME, C = T_CURRENCY,
                  F = T_DOUBLE, N = T_NOTE, X = 0;

// Rows: left operand, columns: right operand, both INTEGER .. NOTE; X = type error.
constexpr int16_t kAddTable[8][8] = {
    /* INTEGER  */ {I, F, X, D, M, C, F, X},
    /* REAL     */ {F, F, X, X, X, C, F, X},
    /* TEXT     */ {X, X, T, X, X, X, X, T},
    /* DATE     */ {D, X, X, X, X, X, X, X},
    /* TIME     */ {M, X, X, X, X, X, X, X},
    /* CURRENCY */ {C, C, X, X, X, C, C, X},
    /* DOUBLE   */ {F, F, X, X, X, C, F, X},
    /* NOTE     */ {X, X, T, X, X, X, X, T},
};
// As "+", except: no texts; INTEGER - DATE and INTEGER - TIME refused; DATE - DATE and
// TIME - TIME give INTEGER.
constexpr int16_t kSubtractTable[8][8] = {
    /* INTEGER  */ {I, F, X, X, X, C, F, X},
    /* REAL     */ {F, F, X, X, X, C, F, X},
    /* TEXT     */ {X, X, X, X, X, X, X, X},
    /* DATE     */ {D, X, X, I, X, X, X, X},
    /* TIME     */ {M, X, X, X, I, X, X, X},
    /* CURRENCY */ {C, C, X, X, X, C, C, X},
    /* DOUBLE   */ {F, F, X, X, X, C, F, X},
    /* NOTE     */ {X, X, X, X, X, X, X, X},
};

ValueRef make_fixed(Engine& e, int16_t type, const uint8_t* payload) { return temp_new(e, type, payload, 0); }

// v must already be in range for its type, as the casts keep only the low 32 bits.
ValueRef make_int32(Engine& e, int16_t type, int64_t v) {
  uint8_t p[4];
  wr32(p, uint32_t(int32_t(v)));
  return make_fixed(e, type, p);
}

// A DOUBLE result: not finite is the null DOUBLE.
ValueRef double_result(Engine& e, double v) {
  // Catches overflow to infinity and NaN in one place, so the callers compute without checking
  // first.
  if (!std::isfinite(v)) return null_of(e, T_DOUBLE);
  return make_double(e, v);
}

// A CURRENCY result from a floating one, rounded half away from zero; out of range or
// not finite is the null CURRENCY.
ValueRef currency_result(Engine& e, double v) {
  uint8_t p[8];
  if (!double_to_currency(v, e.values.currency_places, p)) return null_of(e, T_CURRENCY);
  return make_fixed(e, T_CURRENCY, p);
}

// An INTEGER sum or difference computed in 64 bits.
ValueRef integer_result(Engine& e, int64_t v, bool int_widen) {
  // Beyond the range the result is a DOUBLE if int_widen is set, so the value's type can differ
  // from what arith_result_type announced.
  if (v >= -kIntegerMax && v <= kIntegerMax) return make_int32(e, T_INTEGER, v);
  if (int_widen) return make_double(e, double(v));
  return null_of(e, T_INTEGER);
}

// The type the generic null stands for beside an operand of type `other`: the other's
// own type when the table pairs it with itself, else the first type that pairs with it.
int16_t stand_in_type(ArithOp op, int16_t other, bool generic_is_left) {
  // For a generic null minus a DATE this gives DATE, and the result is a null INTEGER. For a
  // generic null plus a DATE, DATE with DATE is refused, so the loop finds INTEGER and the result
  // is a null DATE. A TEXT under "-" pairs with nothing and gives 0.
  if (arith_result_type(op, other, other) != 0) return other;
  for (int16_t u = T_INTEGER; u <= T_NOTE; ++u) {
    // The side matters: DATE - INTEGER is allowed, INTEGER - DATE is not.
    const int16_t r = generic_is_left ? arith_result_type(op, u, other) : arith_result_type(op, other, u);
    if (r != 0) return u;
  }
  return 0;
}

ValueRef add_subtract(Engine& e, bool subtract, int16_t rt, ValueRef a, ValueRef b, bool int_widen) {
  if (is_null(a) || is_null(b)) {
    // Both operands are released on every path of this function, b before a. Whatever is needed
    // from them has to be copied out beforehand.
    temp_release(e, b);
    temp_release(e, a);
    return null_of(e, rt);
  }
  switch (rt) {
    case T_INTEGER: case T_DATE: case T_TIME: {
      const int64_t x = rd32s(a), y = rd32s(b);
      const int64_t v = subtract ? x - y : x + y;
      temp_release(e, b);
      temp_release(e, a);
      // DATE - DATE and TIME - TIME also arrive here with rt INTEGER, so a negative difference is
      // kept.
      if (rt == T_INTEGER) return integer_result(e, v, int_widen);
      if (rt == T_DATE) return v >= kDateMin && v <= kDateMax ? make_int32(e, T_DATE, v) : null_of(e, T_DATE);
      if (v < 0 || v > kTimeMax) return null_of(e, T_TIME);
      // A sum past midnight wraps while it is within kTimeMax: 82800 + 7200 = 90000 becomes 3600,
      // that is 23:00 plus two hours is 01:00. A negative v was refused above, so % cannot give a
      // negative time.
      return make_int32(e, T_TIME, v % kSecondsPerDay);
    }
    case T_CURRENCY: {
      uint8_t x[8], y[8], out[8];
      convert_numeric(e, a, T_CURRENCY, x);
      convert_numeric(e, b, T_CURRENCY, y);
      temp_release(e, b);
      temp_release(e, a);
      // An operand too large for CURRENCY converts to its null.
      if (rd32(x) == kNullMarker || rd32(y) == kNullMarker) return null_of(e, T_CURRENCY);
      // Subtraction is done as x + (-y), so the one failure test of currency_add serves both
      // operators. y is a local copy, so the operand itself is not changed.
      if (subtract) currency_negate(y, y);
      if (!currency_add(x, y, out)) return null_of(e, T_CURRENCY);
      return make_fixed(e, T_CURRENCY, out);
    }
    default: {  // DOUBLE
      const double x = value_to_double(e, a), y = value_to_double(e, b);
      temp_release(e, b);
      temp_release(e, a);
      return double_result(e, subtract ? x - y : x + y);
    }
  }
}

ValueRef multiplicative(Engine& e, ArithOp op, int16_t rt, ValueRef a, ValueRef b) {
  const bool null_operand = is_null(a) || is_null(b);
  const bool right_currency = value_type(b) == T_CURRENCY;
  const int16_t ta = value_type(a), tb = value_type(b);
  // ia and ib are used only when rt is INTEGER, which the table gives only for two INTEGERs; the 0
  // for other types is never multiplied.
  const int64_t ia = ta == T_INTEGER ? rd32s(a) : 0, ib = tb == T_INTEGER ? rd32s(b) : 0;
  // A null is not converted; the 0 is a placeholder that is never used, because the null return
  // comes before the switch.
  const double x = null_operand ? 0 : value_to_double(e, a);
  const double y = null_operand ? 0 : value_to_double(e, b);
  temp_release(e, b);
  temp_release(e, a);
  if (null_operand) return null_of(e, rt);
  switch (op) {
    case ArithOp::Multiply:
      if (rt == T_INTEGER) {
        const int64_t p = ia * ib;  // exact: both operands are 32-bit
        // 40000 * 20000 = 800000000 stays INTEGER; 50000 * 20000 reaches the limit and becomes a
        // DOUBLE, whatever int_widen was given to arith.
        if (p > -1'000'000'000 && p < 1'000'000'000) return make_int32(e, T_INTEGER, p);
        return double_result(e, x * y);
      }
      return rt == T_CURRENCY ? currency_result(e, x * y) : double_result(e, x * y);
    case ArithOp::Divide:
      // Division by zero gives a null of the result type and sets no error here.
      if (y == 0) return null_of(e, rt);
      return rt == T_CURRENCY && !right_currency ? currency_result(e, x / y) : double_result(e, x / y);
    case ArithOp::Power: {
      // 0 to the power 0 is null as well, although std::pow would return 1.
      if (x == 0 && y <= 0) return null_of(e, T_DOUBLE);
      // A negative base needs a whole exponent: -2 to the power 3 is -8, to the power 0.5 it is
      // null.
      if (x < 0 && std::trunc(y) != y) return null_of(e, T_DOUBLE);
      return double_result(e, std::pow(x, y));
    }
    default:  // Percent
      // x percent y is y hundredths of x: 200 and 15 give 30.
      return rt == T_CURRENCY ? currency_result(e, x * y / 100) : double_result(e, x * y / 100);
  }
}

}  // namespace

int16_t arith_result_type(ArithOp op, int16_t left, int16_t right) {
  if (!is_data_type(left) || !is_data_type(right)) return 0;
  // Type numbers start at 1 and the tables at 0. The is_data_type test above keeps both indexes
  // inside the tables.
  const size_t l = size_t(left - 1), r = size_t(right - 1);
  if (op == ArithOp::Add) return kAddTable[l][r];
  if (op == ArithOp::Subtract) return kSubtractTable[l][r];
  // The other operators borrow the "+" table to find the common numeric type; pairs that add up to
  // a text, DATE or TIME are then refused.
  const int16_t t = kAddTable[l][r];
  if (t != T_INTEGER && t != T_CURRENCY && t != T_DOUBLE) return 0;
  switch (op) {
    case ArithOp::Multiply: return t;
    // CURRENCY / INTEGER stays CURRENCY, but dividing by a CURRENCY gives a plain DOUBLE ratio.
    // INTEGER / INTEGER is DOUBLE too, so 7 / 2 is 3.5.
    case ArithOp::Divide: return t == T_CURRENCY && right != T_CURRENCY ? T_CURRENCY : T_DOUBLE;
    case ArithOp::Power: return t == T_CURRENCY ? 0 : T_DOUBLE;
    default: return t == T_CURRENCY ? T_CURRENCY : T_DOUBLE;
  }
}

// Compares addresses, not contents: a null that has a type of its own is not the generic null.
bool is_generic_null(const Engine& e, const uint8_t* v) { return v == e.values.generic_null; }

void type_error(Engine& e) {
  set_error(e, kMsgWrongType);
  abort_invocation(e, 1);
}

ValueRef arith(Engine& e, ArithOp op, ValueRef a, ValueRef b, bool int_widen) {
  int16_t ta = value_type(a), tb = value_type(b);
  // The common case first: two non-null INTEGERs added or subtracted.
  if (ta == T_INTEGER && tb == T_INTEGER && (op == ArithOp::Add || op == ArithOp::Subtract) &&
      rd32(a) != kNullMarker && rd32(b) != kNullMarker) {
    const int64_t x = rd32s(a), y = rd32s(b);
    temp_release(e, b);
    temp_release(e, a);
    return integer_result(e, op == ArithOp::Add ? x + y : x - y, int_widen);
  }
  const bool ga = is_generic_null(e, a), gb = is_generic_null(e, b);
  // With no type on either side there is nothing to derive a result type from, so the untyped null
  // is passed on.
  if (ga && gb) return generic_null(e);
  if (ga) ta = stand_in_type(op, tb, true);
  if (gb) tb = stand_in_type(op, ta, false);
  const int16_t rt = arith_result_type(op, ta, tb);
  // Nothing below handles rt 0, so this relies on type_error not returning.
  if (rt == 0) type_error(e);
  // Tested before the null branch, so a null beside a text, generic or typed, is left to
  // join_texts.
  if (rt == T_TEXT) return join_texts(e, a, b, false);
  if (ga || gb) {
    temp_release(e, b);
    temp_release(e, a);
    return null_of(e, rt);
  }
  if (op == ArithOp::Add || op == ArithOp::Subtract) return add_subtract(e, op == ArithOp::Subtract, rt, a, b, int_widen);
  return multiplicative(e, op, rt, a, b);
}

ValueRef negate_value(Engine& e, ValueRef v) {
  // Returned as it is, without a release, because the operand itself is the result.
  if (is_generic_null(e, v)) return v;
  const int16_t t = value_type(v);
  if (!is_numeric_type(t)) type_error(e);
  if (is_null(v)) {
    temp_release(e, v);
    return null_of(e, t);
  }
  uint8_t p[8] = {};
  // Copied out before the release; from here on only p is read.
  std::memcpy(p, v, fixed_width(t));
  temp_release(e, v);
  switch (t) {
    case T_INTEGER: {
      // Negated in 64 bits, since the lowest 32-bit value would overflow. A result out of range is
      // null; unlike in integer_result there is no widening to DOUBLE.
      const int64_t n = -int64_t(rd32s(p));
      if (n < -kIntegerMax || n > kIntegerMax) return null_of(e, T_INTEGER);
      return make_int32(e, T_INTEGER, n);
    }
    case T_REAL: wrf32(p, -rdf32(p)); break;
    case T_DOUBLE: wrf64(p, -rdf64(p)); break;
    default: currency_negate(p, p); break;
  }
  return make_fixed(e, t, p);
}

// Differs from convert_by_standard_order only in the target type handed to convert_text_value.
ValueRef convert_to_expected(Engine& e, ValueRef v) { return convert_text_value(e, v, kExpectedType); }

ValueRef convert_by_standard_order(Engine& e, ValueRef v) { return convert_text_value(e, v, int16_t(kAnyType)); }

}  // namespace zent
