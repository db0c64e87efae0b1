// Numeric functions: ABS, EXP, the logarithms, SQRT, the trigonometric and hyperbolic
// functions, AINT, ANINT, INT, NINT, FLOAT, DIM, MOD and SIGN.
#include <cmath>

#include "engine/engine.h"
#include "expr/functions/functions.h"
#include "expr/functions/functions_internal.h"
#include "expr/operators/operators.h"
#include "values/conversions.h"

namespace zent {

namespace {

// One number argument: type test, then a null gives the null DOUBLE.
bool one_number(Engine& e, const FnArgs& a, double& x) {
  require(e, a, {Want::Number});
  // On false x stays unset, so a caller has to return its null result before reading x.
  if (is_null(a[0])) return false;
  x = number_of(e, a[0]);
  return true;
}

// A function of one number with a DOUBLE result.
template <double (*F)(double)>
ValueRef unary(Engine& e, const FnArgs& a) {
  double x;
  if (!one_number(e, a, x)) return result_null(e, a, T_DOUBLE);
  return result_double(e, a, F(x));
}

// As unary, for the x that InDomain accepts; any other x is a domain error.
template <double (*F)(double), bool (*InDomain)(double)>
ValueRef unary_domain(Engine& e, const FnArgs& a) {
  double x;
  if (!one_number(e, a, x)) return result_null(e, a, T_DOUBLE);
  // The domain is tested before F runs, so F never sees an x outside it. NaN fails every
  // comparison in the domain tests and ends here too.
  if (!InDomain(x)) return result_domain(e, a, T_DOUBLE);
  return result_double(e, a, F(x));
}

// These wrappers give the <cmath> functions the one double(double) signature that the template
// parameter F takes. The logarithm here is the natural one, and angles are in radians.
double f_log(double x) { return std::log(x); }
double f_log10(double x) { return std::log10(x); }
double f_sqrt(double x) { return std::sqrt(x); }
double f_acos(double x) { return std::acos(x); }
double f_asin(double x) { return std::asin(x); }
double f_atan(double x) { return std::atan(x); }
double f_cos(double x) { return std::cos(x); }
double f_sin(double x) { return std::sin(x); }
double f_tan(double x) { return std::tan(x); }
double f_cosh(double x) { return std::cosh(x); }
double f_sinh(double x) { return std::sinh(x); }
double f_tanh(double x) { return std::tanh(x); }
double f_aint(double x) { return std::trunc(x); }
double f_anint(double x) { return round_half_away(x); }

// Zero is refused, so LOG of 0 is a domain error and not minus infinity; SQRT uses not_negative
// and does accept 0.
bool positive(double x) { return x > 0; }
bool not_negative(double x) { return x >= 0; }
bool unit_range(double x) { return x >= -1 && x <= 1; }

ValueRef fn_abs(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Number});
  // The type is read before the null test because a null result must carry it: a null INTEGER
  // stays INTEGER, other nulls become DOUBLE.
  const bool integer = value_type(a[0]) == T_INTEGER;
  if (is_null(a[0])) return result_null(e, a, integer ? T_INTEGER : T_DOUBLE);
  // Widened to 64 bits first, since the lowest 32-bit value has no positive counterpart in 32
  // bits.
  if (integer) return result_integer(e, a, std::llabs(int64_t(rd32s(a[0]))));
  return result_double(e, a, std::fabs(number_of(e, a[0])));
}

// A result above 1e307 or not finite is null, also under null_as_zero.
ValueRef fn_exp(Engine& e, const FnArgs& a) {
  double x;
  if (!one_number(e, a, x)) return result_null(e, a, T_DOUBLE);
  const double r = std::exp(x);
  // Written as a negated <= so that NaN is caught as well. EXP(706) is about 4.1e306 and passes;
  // EXP(707) is about 1.1e307 and gives null.
  if (!(r <= 1e307)) return result_null(e, a, T_DOUBLE);
  return result_double(e, a, r);
}

ValueRef fn_atan2(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Any, Want::Any});
  int16_t ty, tx;
  pair_types(e, a[0], a[1], ty, tx);
  const int16_t t = plus_type(ty, tx);
  // The types are tested before the nulls, so a badly typed pair is an error even when one side is
  // null. Two INTEGERs are accepted, but the result is DOUBLE.
  if (t != T_INTEGER && t != T_DOUBLE) type_error(e);
  if (any_null(a)) return result_null(e, a, T_DOUBLE);
  const double y = number_of(e, a[0]), x = number_of(e, a[1]);
  // The first argument is y, the second x. std::atan2 has a value for x = 0, but here that is a
  // domain error.
  if (x == 0) return result_domain(e, a, T_DOUBLE);
  return result_double(e, a, std::atan2(y, x));
}

// INT and NINT: a magnitude of 1e9 or more gives null.
template <bool Round>
ValueRef to_integer(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Number});
  if (is_null(a[0])) return result_null(e, a, T_INTEGER);
  if (value_type(a[0]) == T_INTEGER) return result_integer(e, a, rd32s(a[0]));
  const double x = number_of(e, a[0]);
  const double r = Round ? round_half_away(x) : std::trunc(x);
  // The limit applies after rounding: 999999999.6 passes as INT (999999999) but is null as NINT
  // (1000000000). The negated test also stops NaN, which must not reach the cast to int64_t.
  if (!(std::fabs(r) < kIntegerLimit)) return result_null(e, a, T_INTEGER);
  return result_integer(e, a, int64_t(r));
}

ValueRef fn_float(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Integer});
  if (is_null(a[0])) return result_null(e, a, T_DOUBLE);
  return result_double(e, a, double(rd32s(a[0])));
}

// DIM, MOD and SIGN take two arguments whose "+" type is INTEGER or DOUBLE.
int16_t pair_type(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Any, Want::Any});
  int16_t ta, tb;
  pair_types(e, a[0], a[1], ta, tb);
  const int16_t t = plus_type(ta, tb);
  // A pair whose sum would be CURRENCY, a text, a date or a time is refused here. Callers use the
  // returned type for their null result, so they call this before any_null.
  if (t != T_INTEGER && t != T_DOUBLE) type_error(e);
  return t;
}

ValueRef fn_dim(Engine& e, const FnArgs& a) {
  const int16_t t = pair_type(e, a);
  if (any_null(a)) return result_null(e, a, t);
  if (t == T_INTEGER) {
    // The cast makes the subtraction 64-bit, so operands of opposite sign cannot overflow. DIM(7,
    // 3) is 4 and DIM(3, 7) is 0.
    const int64_t d = int64_t(rd32s(a[0])) - rd32s(a[1]);
    return result_integer(e, a, d > 0 ? d : 0);
  }
  const double d = number_of(e, a[0]) - number_of(e, a[1]);
  // NaN fails d > 0 as well; it is passed on as NaN so that it does not turn into a plausible 0.
  return result_double(e, a, d > 0 ? d : (std::isnan(d) ? d : 0.0));
}

ValueRef fn_mod(Engine& e, const FnArgs& a) {
  const int16_t t = pair_type(e, a);
  if (any_null(a)) return result_null(e, a, t);
  if (t == T_INTEGER) {
    const int64_t x = rd32s(a[0]), y = rd32s(a[1]);
    // Must come before the %, since integer division by zero is undefined in C++.
    if (y == 0) return result_domain(e, a, T_INTEGER);
    // The result takes the sign of the first argument: MOD(-7, 3) is -1. std::fmod below follows
    // the same rule.
    return result_integer(e, a, x % y);
  }
  const double y = number_of(e, a[1]);
  if (y == 0) return result_domain(e, a, T_DOUBLE);
  return result_double(e, a, std::fmod(number_of(e, a[0]), y));
}

ValueRef fn_sign(Engine& e, const FnArgs& a) {
  // Called for its type check alone; the result type comes from the first argument, not from the
  // pair.
  pair_type(e, a);
  int16_t ta, tb;
  pair_types(e, a[0], a[1], ta, tb);
  // SIGN(INTEGER, DOUBLE) is INTEGER, and a REAL first argument keeps REAL.
  const int16_t t = ta == T_INTEGER ? T_INTEGER : ta == T_REAL ? T_REAL : T_DOUBLE;
  if (any_null(a)) return result_null(e, a, t);
  // A zero second argument counts as positive: SIGN(-5, 0) is 5, SIGN(5, -2) is -5.
  const bool negate = number_of(e, a[1]) < 0;
  if (t == T_INTEGER) {
    const int64_t m = std::llabs(int64_t(rd32s(a[0])));
    return result_integer(e, a, negate ? -m : m);
  }
  const double m = std::fabs(number_of(e, a[0]));
  const double r = negate ? -m : m;
  return t == T_REAL ? result_real(e, a, r) : result_double(e, a, r);
}

}  // namespace

// Fills slots 1 to 6 and 10 to 26; register_text_functions goes on from 27, so a new entry must
// not reuse a number from either.
void register_numeric_functions(FunctionTable& t) {
  t[1] = fn_abs;
  t[2] = fn_dim;
  t[3] = fn_exp;
  t[4] = unary_domain<f_log, positive>;
  t[5] = unary_domain<f_log10, positive>;
  t[6] = unary_domain<f_sqrt, not_negative>;
  t[10] = fn_mod;
  t[11] = fn_sign;
  t[12] = unary_domain<f_acos, unit_range>;
  t[13] = unary_domain<f_asin, unit_range>;
  t[14] = unary<f_atan>;
  t[15] = fn_atan2;
  t[16] = unary<f_cos>;
  t[17] = unary<f_sin>;
  t[18] = unary<f_tan>;
  t[19] = unary<f_cosh>;
  t[20] = unary<f_sinh>;
  t[21] = unary<f_tanh>;
  t[22] = unary<f_aint>;
  t[23] = unary<f_anint>;
  // The flag selects rounding: 2.7 gives 2 in slot 24 and 3 in slot 25.
  t[24] = to_integer<false>;
  t[25] = to_integer<true>;
  t[26] = fn_float;
}

}  // namespace zent
