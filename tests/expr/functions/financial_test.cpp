// Financial functions against the textbook computations done here period by period
// (compounding, discounting, amortizing), rates against a bisection of the annuity
// equations, and the domain, null and type rules.
#include <cmath>
#include <functional>

#include "tests/expr/functions/functions_fixture.h"

namespace zent::testing {
namespace {

class FinancialFunctions : public FunctionsTest {};

struct Plan {
  double amount, rate;
  int periods;
};
const Plan kPlans[] = {
    {100, 0.05, 10}, {2500, 0.0125, 36}, {1e6, 0.08, 30}, {75.5, 0.3, 3}, {1, 0.01, 1},
};

// Future value of a present amount, compounded once per period.
double compound(double present, double rate, int n) {
  for (int k = 0; k < n; ++k) present += present * rate;
  return present;
}
// Future value of a payment at the end of each period.
double annuity_future(double payment, double rate, int n) {
  double balance = 0;
  for (int k = 0; k < n; ++k) balance = balance * (1 + rate) + payment;
  return balance;
}
// Present value of a payment at the end of each period.
double annuity_present(double payment, double rate, int n) {
  double sum = 0, factor = 1;
  for (int k = 0; k < n; ++k) {
    factor /= 1 + rate;
    sum += payment * factor;
  }
  return sum;
}
// A root of f in [lo, hi] where f changes sign.
double bisect(const std::function<double(double)>& f, double lo, double hi) {
  for (int k = 0; k < 200; ++k) {
    const double mid = (lo + hi) / 2;
    (f(lo) < 0) == (f(mid) < 0) ? lo = mid : hi = mid;
  }
  return (lo + hi) / 2;
}

// CURRENCY results are rounded to the cent.
void expect_cents(double got, double want, const char* what) {
  EXPECT_NEAR(got, want, 0.005 + std::fabs(want) * 1e-12) << what;
}

TEST_F(FinancialFunctions, ValuesAndPaymentsMatchThePeriodByPeriodComputation) {
  for (const Plan& p : kPlans) {
    SCOPED_TRACE(::testing::Message() << p.amount << " at " << p.rate << " for " << p.periods);
    const Arg amount = F(p.amount), rate = F(p.rate), periods = I(p.periods);
    expect_cents(number("FV2", {amount, rate, periods}), compound(p.amount, p.rate, p.periods), "FV2");
    expect_cents(number("PV2", {amount, rate, periods}), p.amount / compound(1, p.rate, p.periods), "PV2");
    expect_cents(number("FV1", {amount, rate, periods}), annuity_future(p.amount, p.rate, p.periods), "FV1");
    expect_cents(number("PV1", {amount, rate, periods}), annuity_present(p.amount, p.rate, p.periods), "PV1");

    // PMT1 pays the loan off; PMT2's payments accumulate to the amount.
    const double pay = number("PMT1", {rate, periods, amount});
    double balance = p.amount;
    for (int k = 0; k < p.periods; ++k) balance = balance * (1 + p.rate) - pay;
    EXPECT_NEAR(balance, 0, 0.005 * compound(1, p.rate, p.periods) * p.periods) << "PMT1";
    const double save = number("PMT2", {rate, periods, amount});
    EXPECT_NEAR(annuity_future(save, p.rate, p.periods), p.amount, 0.005 * p.periods * compound(1, p.rate, p.periods))
        << "PMT2";
  }
  EXPECT_EQ(call("FV2", {I(100), R(0.5), I(2)}), "CURRENCY 225.00");
  EXPECT_EQ(call("FV2", {I(1), F(-0.5), F(-1)}), "CURRENCY 2.00");
}

TEST_F(FinancialFunctions, RatesSolveTheirEquations) {
  for (const Plan& p : kPlans) {
    if (p.periods < 2) continue;
    SCOPED_TRACE(::testing::Message() << p.amount << " at " << p.rate << " for " << p.periods);
    const double future = compound(p.amount, p.rate, p.periods);
    EXPECT_NEAR(number("RATE1", {F(future), F(p.amount), I(p.periods)}), p.rate, 1e-12);

    const double fv = annuity_future(p.amount, p.rate, p.periods);
    const double r2 = number("RATE2", {F(fv), F(p.amount), I(p.periods)});
    const double root2 = bisect([&](double r) { return annuity_future(p.amount, r, p.periods) - fv; }, 1e-9, 10);
    EXPECT_NEAR(r2, root2, 1e-6);
    EXPECT_NEAR(root2, p.rate, 1e-9);

    const double pv = annuity_present(p.amount, p.rate, p.periods);
    const double r3 = number("RATE3", {F(pv), F(p.amount), I(p.periods)});
    const double root3 = bisect([&](double r) { return annuity_present(p.amount, r, p.periods) - pv; }, 1e-9, 10);
    EXPECT_NEAR(r3, root3, 1e-6);
  }
}

TEST_F(FinancialFunctions, TermsCountThePeriods) {
  for (const Plan& p : kPlans) {
    SCOPED_TRACE(::testing::Message() << p.amount << " at " << p.rate << " for " << p.periods);
    const std::string n = "INTEGER " + std::to_string(p.periods);
    EXPECT_EQ(call("TERM1", {F(p.amount), F(p.rate), F(compound(p.amount, p.rate, p.periods))}), n);
    EXPECT_EQ(call("TERM2", {F(p.amount), F(p.rate), F(annuity_future(p.amount, p.rate, p.periods))}), n);
    EXPECT_EQ(call("TERM3", {F(p.amount), F(p.rate), F(annuity_present(p.amount, p.rate, p.periods))}), n);
  }
  // ln 2 / ln 1.05 = 14.2: rounded.
  EXPECT_EQ(call("TERM1", {I(100), F(0.05), I(200)}), "INTEGER 14");
}

TEST_F(FinancialFunctions, RateIterationIsBounded) {
  // Payments summing to exactly the future amount: no positive rate.
  EXPECT_EQ(call("RATE2", {I(1000), I(100), I(10)}), "null DOUBLE");
  EXPECT_EQ(call("RATE3", {I(1000), I(100), I(10)}), "null DOUBLE");
  // Just above the boundary with a period count near 1 the iteration creeps: it would
  // need some 120,000 steps, beyond the bound, so the answer is null although a
  // positive rate exists.
  const double a = 100.5000001, b = 100, c = 1.005;
  const double root = bisect([&](double r) { return b * (std::pow(1 + r, c) - 1) / r - a; }, 1e-12, 1);
  EXPECT_GT(root, 0);
  EXPECT_EQ(call("RATE2", {F(a), F(b), F(c)}), "null DOUBLE");
  // A little further from the boundary it converges well within the bound.
  EXPECT_GT(number("RATE2", {F(101), F(100), F(1.005)}), 0);
}

TEST_F(FinancialFunctions, DomainsAndNulls) {
  expect_cases({
      {"FV1", {I(100), I(0), I(10)}, "null CURRENCY"},
      {"PV1", {I(100), I(0), I(10)}, "null CURRENCY"},
      {"PMT1", {I(0), I(10), I(100)}, "null CURRENCY"},
      {"PMT1", {F(0.1), I(0), I(100)}, "null CURRENCY"},
      {"PMT2", {I(0), I(10), I(100)}, "null CURRENCY"},
      {"PMT2", {F(0.1), I(0), I(100)}, "null CURRENCY"},
      {"FV2", {I(100), I(-1), I(0)}, "null CURRENCY"},    // zero to the power zero
      {"PV2", {I(100), I(-1), I(2)}, "null CURRENCY"},    // divided by zero
      {"FV2", {I(100), I(-2), F(0.5)}, "null CURRENCY"},  // negative base, fractional power
      {"FV2", {F(1e20), F(0.1), I(1)}, "null CURRENCY"},  // beyond 16 digits
      {"RATE1", {I(100), I(0), I(2)}, "null DOUBLE"},
      {"RATE1", {I(100), I(50), I(0)}, "null DOUBLE"},
      {"RATE1", {I(50), I(100), I(2)}, "null DOUBLE"},  // a negative rate
      {"RATE2", {I(2000), I(100), I(1)}, "null DOUBLE"},  // C must exceed 1
      {"RATE3", {I(-900), I(100), I(10)}, "null DOUBLE"},
      {"TERM1", {I(100), I(0), I(200)}, "null INTEGER"},
      {"TERM1", {I(200), F(0.1), I(100)}, "null INTEGER"},  // a negative term
      {"TERM1", {I(1), F(1e-9), I(10)}, "null INTEGER"},    // 2.3e9 periods: no INTEGER
      {"TERM1", {I(1), F(1e-12), F(1e10)}, "null INTEGER"},  // 1e10 and more
      {"TERM2", {I(0), F(0.1), I(100)}, "null INTEGER"},     // A = 0 divides by zero
      {"TERM3", {I(100), F(0.1), I(1000)}, "null INTEGER"},  // B x C = A
      {"TERM3", {I(100), F(0.1), I(2000)}, "null INTEGER"},  // never paid off
      {"FV1", {Null(T_DOUBLE), F(0.1), I(10)}, "null CURRENCY"},
      {"TERM1", {I(1), Null(T_INTEGER), I(2)}, "null INTEGER"},
      {"RATE2", {G(), I(100), I(10)}, "null DOUBLE"},
      {"FV1", {Cur(100), F(0.1), I(10)}, "error 2179"},  // CURRENCY is not a number here
      {"PV2", {I(100), T("0.1"), I(10)}, "error 2179"},
      {"TERM1", {D(1988, 7, 4), F(0.1), I(10)}, "error 2179"},
      {"RATE3", {I(1), I(1), Null(T_DATE)}, "error 2179"},
  });
  // Out-of-domain financial arguments stay null under null_as_zero.
  e.values.null_as_zero = true;
  EXPECT_EQ(call("FV1", {I(100), I(0), I(10)}), "null CURRENCY");
}

}  // namespace
}  // namespace zent::testing
