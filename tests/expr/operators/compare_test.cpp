// Comparisons: the kinds of every instruction, the null rules, the pairs of types,
// TOLERANCE and the DOUBLE low bit, texts, CONTAINS, BETWEEN, EXISTS and FAILS.
#include <cmath>
#include <string>

#include "expr/operators/compare.h"
#include "tests/expr/operators/expr_fixture.h"

namespace zent::testing {
namespace {

class Compare : public ExprTest {
 protected:
  bool cmp(uint8_t op, ValueRef a, ValueRef b) { return run_test_op({op}, {a, b}); }
};

// Opcode, and its truth for less, equal, greater.
struct Kind {
  uint8_t op;
  bool less, equal, greater;
  bool converts;
};
const Kind kKinds[] = {
    {0x72, false, true, false, true},  {0x73, true, false, true, true},  {0x74, false, true, true, true},
    {0x75, false, false, true, true},  {0x76, true, false, false, true}, {0x77, true, true, false, true},
    {0x79, false, true, false, false}, {0x7A, true, false, true, false}, {0x7B, false, true, true, false},
    {0x7C, false, false, true, false}, {0x7D, true, false, false, false}, {0x7E, true, true, false, false},
};

TEST_F(Compare, EveryInstructionOnOrderedPairs) {
  for (const Kind& k : kKinds) {
    EXPECT_EQ(cmp(k.op, integer(1), integer(2)), k.less) << std::hex << int(k.op);
    EXPECT_EQ(cmp(k.op, integer(2), integer(2)), k.equal) << std::hex << int(k.op);
    EXPECT_EQ(cmp(k.op, integer(3), integer(2)), k.greater) << std::hex << int(k.op);
    EXPECT_EQ(cmp(k.op, text("b"), text("A")), k.greater) << std::hex << int(k.op);
    EXPECT_EQ(cmp(k.op, date(10), date(10)), k.equal) << std::hex << int(k.op);
    EXPECT_EQ(cmp(k.op, time(5), time(10)), k.less) << std::hex << int(k.op);
  }
}

// Both null: the kind's equal bit. One null: true only for "not equal". Nulls decide
// before the types do.
TEST_F(Compare, NullRules) {
  for (const Kind& k : kKinds) {
    const bool ne = k.less && k.greater && !k.equal;
    EXPECT_EQ(cmp(k.op, null_of(e, T_INTEGER), null_of(e, T_INTEGER)), k.equal) << std::hex << int(k.op);
    EXPECT_EQ(cmp(k.op, generic_null(e), null_of(e, T_TEXT)), k.equal) << std::hex << int(k.op);
    EXPECT_EQ(cmp(k.op, null_of(e, T_DOUBLE), dbl(1)), ne) << std::hex << int(k.op);
    EXPECT_EQ(cmp(k.op, integer(1), null_of(e, T_INTEGER)), ne) << std::hex << int(k.op);
    EXPECT_EQ(cmp(k.op, integer(1), null_of(e, T_DOUBLE)), ne) << std::hex << int(k.op);
  }
}

TEST_F(Compare, MixedTypesNeedTheConvertingKinds) {
  EXPECT_EQ(aborts([&] { cmp(0x79, integer(2), dbl(2.0)); }), 2179);  // EQA
  EXPECT_TRUE(cmp(0x72, integer(2), dbl(2.0)));                       // EQ converts
  EXPECT_EQ(aborts([&] { cmp(0x7D, text("a"), integer(1)); }), 2179);
  EXPECT_TRUE(cmp(0x79, text("ab", T_NOTE), text("AB")));  // TEXT and NOTE are one type
  EXPECT_EQ(aborts([&] { cmp(0x72, integer(2), date(2)); }), 2179);
  EXPECT_EQ(aborts([&] { cmp(0x72, date(2), time(2)); }), 2179);
  EXPECT_EQ(aborts([&] { cmp(0x72, bool_value(e, true), integer(1)); }), 2179);
}

TEST_F(Compare, PairsOfTypes) {
  // A text on the left: the other value as it is shown.
  EXPECT_TRUE(cmp(0x72, text("12"), integer(12)));
  EXPECT_TRUE(cmp(0x72, text("3.5 "), dbl(3.5)));
  // A text on the right of a number: read as the number's type; unreadable is false
  // whatever the kind.
  EXPECT_TRUE(cmp(0x72, integer(12), text("12")));
  EXPECT_TRUE(cmp(0x76, integer(12), text("12.5")));
  EXPECT_FALSE(cmp(0x72, integer(12), text("abc")));
  EXPECT_FALSE(cmp(0x73, integer(12), text("abc")));
  EXPECT_TRUE(cmp(0x73, integer(12), text("-0-")));  // the null text is a null
  EXPECT_TRUE(cmp(0x72, date(2'154'566), date(2'154'566)));
  EXPECT_FALSE(cmp(0x72, date(5), text("abc")));
  // REAL on the left compares as single floats, DOUBLE on the left as doubles.
  EXPECT_TRUE(cmp(0x72, real(0.1f), dbl(0.1)));
  EXPECT_FALSE(cmp(0x72, dbl(0.1), real(0.1f)));
  EXPECT_TRUE(cmp(0x72, currency(350), dbl(3.5)));
  EXPECT_TRUE(cmp(0x74, integer(4), currency(350)));
  // Two texts: trailing blanks and letter case do not count; a prefix is the smaller.
  EXPECT_TRUE(cmp(0x72, text("abc  "), text("ABC")));
  EXPECT_TRUE(cmp(0x76, text("ab"), text("abc")));
  EXPECT_TRUE(cmp(0x75, text("B"), text("a")));
}

TEST_F(Compare, FloatingToleranceAndTheLowBit) {
  const double one_up = std::nextafter(1.0, 2.0);
  EXPECT_TRUE(cmp(0x72, dbl(1.0), dbl(one_up)));  // the lowest mantissa bit is ignored
  EXPECT_FALSE(cmp(0x72, dbl(1.0), dbl(std::nextafter(one_up, 2.0))));
  EXPECT_FALSE(cmp(0x72, dbl(1.0), dbl(1.4)));
  set_tolerance(e, 0.5f);
  EXPECT_TRUE(cmp(0x72, dbl(1.0), dbl(1.4)));
  EXPECT_TRUE(cmp(0x72, real(1.0f), integer(1)));
  EXPECT_FALSE(cmp(0x72, dbl(1.0), dbl(1.6)));
  EXPECT_TRUE(cmp(0x76, dbl(1.0), dbl(1.6)));
  EXPECT_FALSE(cmp(0x72, integer(1), integer(2)));  // integers are exact
}

TEST_F(Compare, Contains) {
  EXPECT_TRUE(run_test_op({0x78}, {text("xaby"), text("ab")}));
  EXPECT_TRUE(run_test_op({0x78}, {text("XABY"), text("ab")}));
  EXPECT_FALSE(run_test_op({0x78}, {text("xay"), text("ab")}));
  EXPECT_FALSE(run_test_op({0x78}, {null_of(e, T_TEXT), text("ab")}));
  EXPECT_FALSE(run_test_op({0x78}, {text("abc"), generic_null(e)}));
  EXPECT_FALSE(run_test_op({0x78}, {text("   "), text(" ")}));
  EXPECT_TRUE(run_test_op({0xF0}, {text("xay"), text("ab")}));
  EXPECT_TRUE(run_test_op({0xF0}, {null_of(e, T_TEXT), text("ab")}));
  EXPECT_EQ(aborts([&] { run_test_op({0x78}, {integer(12), text("1")}); }), 2179);
  EXPECT_EQ(aborts([&] { run_test_op({0xF0}, {text("12"), integer(1)}); }), 2179);
}

TEST_F(Compare, BetweenConvertsTheBoundsToTheFirstValuesType) {
  struct Case {
    ValueRef v, lo, hi;
    bool want;
  };
  const Case cases[] = {
      {integer(5), text("1"), dbl(9.5), true},
      {integer(9), integer(1), dbl(9.5), true},  // 9.5 becomes the INTEGER 9
      {integer(10), integer(1), dbl(9.5), false},
      {integer(1), integer(1), integer(1), true},
      {dbl(1.5), integer(1), integer(2), true},
      {text("m"), text("A"), text("Z"), true},  // letter case ignored
      {text("12"), integer(1), integer(2), true},  // the bounds shown as texts: "1" <= "12" <= "2"
      {date(100), date(50), text("abc"), false},
      {null_of(e, T_INTEGER), integer(1), integer(2), false},
      {integer(1), null_of(e, T_INTEGER), integer(2), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(run_test_op({0xEE}, {c.v, c.lo, c.hi}), c.want) << "case " << i;
    EXPECT_EQ(run_test_op({0xEF}, {c.v, c.lo, c.hi}), !c.want) << "case " << i;
  }
  EXPECT_EQ(aborts([&] { run_test_op({0xEE}, {integer(1), date(1), date(2)}); }), 2179);
}

TEST_F(Compare, ExistsAndFails) {
  EXPECT_TRUE(run_test_op({0x70}, {integer(0)}));
  EXPECT_FALSE(run_test_op({0x70}, {null_of(e, T_CURRENCY)}));
  EXPECT_FALSE(run_test_op({0x70}, {generic_null(e)}));
  EXPECT_TRUE(run_test_op({0x71}, {null_of(e, T_TEXT)}));
  EXPECT_FALSE(run_test_op({0x71}, {text("abc")}));
}

}  // namespace
}  // namespace zent::testing
