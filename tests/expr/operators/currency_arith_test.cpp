// CURRENCY arithmetic checked against exact decimal arithmetic on the scaled amounts
// (64/128-bit integers), with half-away-from-zero rounding where floating operands or
// products are converted back.
#include <cstdint>
#include <random>

#include "expr/operators/operators.h"
#include "expr/operators/operators_currency.h"
#include "tests/expr/operators/expr_fixture.h"

namespace zent::testing {
namespace {

constexpr int64_t kLimit = 10'000'000'000'000'000;  // 1e16: 16 digits

// num / den rounded half away from zero (den > 0).
int64_t round_half_away(__int128 num, __int128 den) {
  const bool neg = num < 0;
  const __int128 a = neg ? -num : num;
  const __int128 q = (2 * a + den) / (2 * den);
  return int64_t(neg ? -q : q);
}

class CurrencyArith : public ExprTest {
 protected:
  // The scaled amount of a result, or nullopt-like marker for null.
  static constexpr int64_t kNull = INT64_MIN;
  int64_t units_of(const uint8_t* v) {
    EXPECT_EQ(value_type(v), T_CURRENCY);
    if (is_null(v)) return kNull;
    // Every non-zero group carries the sign of the amount, and lies within -9999..9999.
    const int64_t u = currency_units(v);
    for (int i = 0; i < 4; ++i) {
      const int16_t g = rd16s(v + 2 * i);
      EXPECT_LE(g, 9999);
      EXPECT_GE(g, -9999);
      if (u > 0) {
        EXPECT_GE(g, 0) << u;
      } else if (u < 0) {
        EXPECT_LE(g, 0) << u;
      }
    }
    return u;
  }
  int64_t exact_or_null(__int128 v) { return v <= -kLimit || v >= kLimit ? kNull : int64_t(v); }
  int64_t op_units(ArithOp op, ValueRef a, ValueRef b) {
    temp_reset(e, e.vm.frames[0].temp_mark);
    return units_of(arith(e, op, a, b));
  }
};

TEST_F(CurrencyArith, SumsAndDifferencesAreExact) {
  std::mt19937_64 rng(12345);
  // Amounts of every size: uniformly many digits, both signs, and the edges.
  auto amount = [&]() -> int64_t {
    const int digits = int(rng() % 17);
    int64_t m = 1;
    for (int i = 0; i < digits; ++i) m *= 10;
    const int64_t v = int64_t(rng() % uint64_t(m));
    return rng() % 2 ? -v : v;
  };
  const int64_t edges[] = {0, 1, -1, 9999, 10000, -10000, kLimit - 1, -(kLimit - 1), 99'999'999, 100'000'000};
  for (int i = 0; i < 20000; ++i) {
    const int64_t a = i < 100 ? edges[i % 10] : amount();
    const int64_t b = i < 100 ? edges[i / 10] : amount();
    ASSERT_EQ(op_units(ArithOp::Add, currency(a), currency(b)), exact_or_null(__int128(a) + b)) << a << " + " << b;
    ASSERT_EQ(op_units(ArithOp::Subtract, currency(a), currency(b)), exact_or_null(__int128(a) - b)) << a << " - " << b;
  }
}

TEST_F(CurrencyArith, MixedOperandsAreConvertedFirst) {
  // INTEGER n is n * 100 units exactly (two places).
  EXPECT_EQ(op_units(ArithOp::Add, integer(999'999'999), currency(1)), 99'999'999'901);
  EXPECT_EQ(op_units(ArithOp::Subtract, integer(-5), currency(250)), -750);
  // A DOUBLE or REAL is scaled and rounded half away from zero before the sum: with
  // eighths every amount is exact in binary, so the reference is exact.
  for (int k = -400; k <= 400; ++k) {
    const double x = k / 8.0;
    const int64_t want = round_half_away(__int128(k) * 100, 8) + 7;
    ASSERT_EQ(op_units(ArithOp::Add, dbl(x), currency(7)), want) << x;
    ASSERT_EQ(op_units(ArithOp::Add, currency(7), real(float(x))), want) << x;
  }
  // Too large for CURRENCY before the sum: null.
  EXPECT_EQ(op_units(ArithOp::Add, dbl(1e14), currency(0)), kNull);
  EXPECT_EQ(op_units(ArithOp::Add, dbl(-99'999'999'999'999.0), currency(-1)), -9'999'999'999'999'901);
}

TEST_F(CurrencyArith, ProductsQuotientsAndPercentsRoundHalfAwayFromZero) {
  // Amounts that are multiples of 0.25 keep the floating computation exact, so the
  // exact reference applies.
  for (int i = -40; i <= 40; ++i) {
    for (int j = -12; j <= 12; ++j) {
      const int64_t ua = 25 * i, ub = 25 * j;  // units: i/4 and j/4
      // (i/4) * (j/4) in units of 1/100: 100*i*j/16
      ASSERT_EQ(op_units(ArithOp::Multiply, currency(ua), currency(ub)), round_half_away(__int128(100) * i * j, 16))
          << i << " " << j;
      // (i/4) % (25j) = i*j/16, in units 25*i*j/4
      ASSERT_EQ(op_units(ArithOp::Percent, currency(ua), integer(25 * j)), round_half_away(__int128(25) * i * j, 4))
          << i << " " << j;
      if (j != 0 && (j & (j - 1)) == 0) {  // powers of two keep the quotient exact
        ASSERT_EQ(op_units(ArithOp::Divide, currency(ua), integer(j)), round_half_away(ua, j)) << i << " / " << j;
      }
    }
  }
  EXPECT_EQ(op_units(ArithOp::Multiply, currency(kLimit - 1), integer(2)), kNull);
}

TEST_F(CurrencyArith, GroupsAreNormalisedAndOverflowIsNull) {
  // Groups of mixed signs (a payload from a file) are taken at their weight: -10000 + 5000.
  EXPECT_EQ(op_units(ArithOp::Add, currency_groups(5000, -1, 0, 0), currency(0)), -5000);
  EXPECT_EQ(op_units(ArithOp::Add, currency_groups(-1, 0, 0, 1), currency(0)), 1'000'000'000'000 - 1);
  // Groups beyond 9999 carry.
  EXPECT_EQ(op_units(ArithOp::Add, currency_groups(32000, 0, 0, 0), currency(1)), 32001);
  EXPECT_EQ(op_units(ArithOp::Add, currency(kLimit - 1), currency(1)), kNull);
  EXPECT_EQ(op_units(ArithOp::Subtract, currency(-(kLimit - 1)), currency(1)), kNull);
  EXPECT_EQ(op_units(ArithOp::Add, currency(kLimit - 1), currency(-(kLimit - 1))), 0);
  // The null is never mistaken for an amount, nor made one by negation.
  EXPECT_EQ(op_units(ArithOp::Subtract, currency(5), null_of(e, T_CURRENCY)), kNull);
  EXPECT_EQ(op_units(ArithOp::Add, null_of(e, T_CURRENCY), currency(5)), kNull);
}

TEST_F(CurrencyArith, GroupHelpersDirectly) {
  uint8_t a[8], b[8], out[8];
  currency_from_units(-12'3456'7890, a);
  currency_negate(a, b);
  EXPECT_EQ(currency_units(b), 1'234'567'890);
  ASSERT_TRUE(currency_add(a, b, out));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], 0);
}

}  // namespace
}  // namespace zent::testing
