// Financial functions FV1 ... TERM3. Every argument is a number (INTEGER, REAL or
// DOUBLE); any null argument gives null; every out-of-domain or non-finite intermediate
// gives null.
#include <cmath>

#include "engine/engine.h"
#include "expr/functions/functions.h"
#include "expr/functions/functions_internal.h"

namespace zent {

namespace {

constexpr int kRateSteps = 100000;    // the rate iteration gives up after this many steps
constexpr double kRateStart = 0.005;
constexpr double kRateClose = 1e-8;
constexpr double kTermLimit = 1e10;

struct Abc {
  double a, b, c;
};

// Type tests, then the three values; false when any is null.
bool three_numbers(Engine& e, const FnArgs& args, Abc& v) {
  require(e, args, {Want::Number, Want::Number, Want::Number});
  if (any_null(args)) return false;
  v = {number_of(e, args[0]), number_of(e, args[1]), number_of(e, args[2])};
  return true;
}

// Each formula writes its result; false means null.
using Formula = bool (*)(const Abc& v, double& out);

template <Formula F>
ValueRef currency_fn(Engine& e, const FnArgs& args) {
  Abc v;
  double r;
  if (!three_numbers(e, args, v) || !F(v, r)) return result_null(e, args, T_CURRENCY);
  return result_currency(e, args, r);
}

// FV1(payment, rate, periods) = A((1 + B)^C - 1) / B
bool fv1(const Abc& v, double& out) {
  double p;
  if (v.b == 0 || !checked_power(1 + v.b, v.c, p)) return false;
  out = v.a * (p - 1) / v.b;
  return true;
}

// FV2(present, rate, periods) = A(1 + B)^C
bool fv2(const Abc& v, double& out) {
  double p;
  if (!checked_power(1 + v.b, v.c, p)) return false;
  out = v.a * p;
  return true;
}

// PV1(payment, rate, periods) = A(1 - (1 + B)^-C) / B
bool pv1(const Abc& v, double& out) {
  double p;
  if (v.b == 0 || !checked_power(1 + v.b, -v.c, p)) return false;
  out = v.a * (1 - p) / v.b;
  return true;
}

// PV2(future, rate, periods) = A / (1 + B)^C
bool pv2(const Abc& v, double& out) {
  double p;
  if (!checked_power(1 + v.b, v.c, p) || p == 0) return false;
  out = v.a / p;
  return true;
}

// PMT1(rate, periods, present) = A C / (1 - (1 + A)^-B)
bool pmt1(const Abc& v, double& out) {
  double p;
  if (v.a == 0 || v.b == 0 || !checked_power(1 + v.a, -v.b, p) || p == 1) return false;
  out = v.a * v.c / (1 - p);
  return true;
}

// PMT2(rate, periods, future) = A C / ((1 + A)^B - 1)
bool pmt2(const Abc& v, double& out) {
  double p;
  if (v.a == 0 || v.b == 0 || !checked_power(1 + v.a, v.b, p) || p == 1) return false;
  out = v.a * v.c / (p - 1);
  return true;
}

// The rate iteration from 0.005: stops when a step changes r by at most 1e-8 and gives
// the r before that step; a failing or non-finite step, or no convergence within the
// step limit, is null.
template <typename Step>
bool iterate_rate(const Abc& v, Step step, double& out) {
  double r = kRateStart;
  for (int i = 0; i < kRateSteps; ++i) {
    double next;
    if (!step(v, r, next) || !std::isfinite(next)) return false;
    if (std::fabs(next - r) <= kRateClose) {
      out = r;
      return true;
    }
    r = next;
  }
  return false;
}

// RATE1(future, present, periods) = (A / B)^(1 / C) - 1
bool rate1(const Abc& v, double& out) {
  double p;
  if (v.b == 0 || v.c == 0 || !checked_power(v.a / v.b, 1 / v.c, p)) return false;
  out = p - 1;
  return true;
}

// RATE2(future, payment, periods): r with A = B((1 + r)^C - 1) / r.
bool rate2(const Abc& v, double& out) {
  if (!(v.a > 0 && v.b > 0 && v.c > 1 && v.b * v.c < v.a)) return false;
  return iterate_rate(v, [](const Abc& x, double r, double& next) {
    double p;
    if (!checked_power(x.a / x.b * r + 1, 1 / x.c, p)) return false;
    next = p - 1;
    return true;
  }, out);
}

// RATE3(present, payment, periods): r with A = B(1 - (1 + r)^-C) / r.
bool rate3(const Abc& v, double& out) {
  if (!(v.a > 0 && v.b > 0 && v.c > 1 && v.b * v.c > v.a)) return false;
  return iterate_rate(v, [](const Abc& x, double r, double& next) {
    double p;
    if (!checked_power(1 + r, x.c, p) || p == 0) return false;
    next = x.b / x.a * (1 - 1 / p);
    return true;
  }, out);
}

template <Formula F>
ValueRef rate_fn(Engine& e, const FnArgs& args) {
  Abc v;
  double r;
  if (!three_numbers(e, args, v) || !F(v, r) || !std::isfinite(r) || r < 0) return result_null(e, args, T_DOUBLE);
  return result_double(e, args, r);
}

// TERM1(present, rate, future) = ln(C / A) / ln(1 + B)
bool term1(const Abc& v, double& out) {
  if (!(v.a > 0 && v.b > 0 && v.c > 0)) return false;
  out = std::log(v.c / v.a) / std::log(1 + v.b);
  return true;
}

// TERM2(payment, rate, future) = ln(C B / A + 1) / ln(1 + B)
bool term2(const Abc& v, double& out) {
  if (!(v.b > 0 && v.a >= 0 && v.c > 0)) return false;
  out = std::log(v.c * v.b / v.a + 1) / std::log(1 + v.b);
  return true;
}

// TERM3(payment, rate, present) = ln(A / (A - B C)) / ln(1 + B)
bool term3(const Abc& v, double& out) {
  if (!(v.b > 0 && v.a > 0 && v.b * v.c != v.a)) return false;
  out = std::log(v.a / (v.a - v.b * v.c)) / std::log(1 + v.b);
  return true;
}

// A term below 0, not finite, or too large for an INTEGER is null.
template <Formula F>
ValueRef term_fn(Engine& e, const FnArgs& args) {
  Abc v;
  double t;
  if (!three_numbers(e, args, v) || !F(v, t) || !std::isfinite(t) || t < 0) return result_null(e, args, T_INTEGER);
  const double n = round_half_away(t);
  if (n >= kTermLimit) return result_null(e, args, T_INTEGER);
  return result_integer(e, args, int64_t(n));  // 1e9 and more does not fit: null
}

}  // namespace

void register_financial_functions(FunctionTable& t) {
  t[56] = currency_fn<fv1>;
  t[57] = currency_fn<fv2>;
  t[58] = currency_fn<pv1>;
  t[59] = currency_fn<pv2>;
  t[60] = currency_fn<pmt1>;
  t[61] = currency_fn<pmt2>;
  t[62] = rate_fn<rate1>;
  t[63] = rate_fn<rate2>;
  t[64] = rate_fn<rate3>;
  t[65] = term_fn<term1>;
  t[66] = term_fn<term2>;
  t[67] = term_fn<term3>;
}

}  // namespace zent
