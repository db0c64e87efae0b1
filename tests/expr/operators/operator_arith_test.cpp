// INTEGER, DATE and TIME arithmetic with their ranges, products, division, power,
// percent, negation, text joining, and the release of operands.
#include <cmath>
#include <string>

#include "expr/operators/operators.h"
#include "tests/expr/operators/expr_fixture.h"

namespace zent::testing {
namespace {

// Turns each arithmetic result into one string holding its type, its value or "null", so a single
// comparison catches a wrong type, a wrong amount and a missed null together. Most tests go
// through calc, which clears the temporaries back to the frame's mark, runs arith and hands the
// result to shown. Tests that need a particular operand lifetime or address call arith, join_texts
// or negate_value directly and do their own resets. CURRENCY amounts appear as scaled units, so
// 700 stands for 7.00.
class OperatorArith : public ExprTest {
 protected:
  // The result as "TYPE value" ("TYPE null" for nulls).
  std::string shown(ValueRef v) {
    // Indexed by type code, INTEGER being 1 and NOTE 8; a reordering of the codes must be repeated
    // here.
    static const char* const names[] = {"?", "INTEGER", "REAL", "TEXT", "DATE", "TIME", "CURRENCY", "DOUBLE", "NOTE"};
    const int16_t t = value_type(v);
    std::string s = is_data_type(t) ? names[t] : "?";
    // Null is tested before the payload is read, because a null's marker bytes would otherwise
    // print as a number.
    if (is_null(v)) return s + " null";
    switch (t) {
      case T_INTEGER: case T_DATE: case T_TIME: return s + " " + std::to_string(rd32s(v));
      case T_DOUBLE: {
        char buf[64];
        // 17 significant digits tell any two different doubles apart, and whole values print
        // without a decimal point, as in "DOUBLE 1000000000".
        std::snprintf(buf, sizeof buf, "%.17g", rdf64(v));
        return s + " " + buf;
      }
      case T_CURRENCY: return s + " " + std::to_string(currency_units(v));
      // This branch reads the payload as a text, so a REAL may reach shown only when it is null.
      default: return s + " " + std::string(text_view(v));
    }
  }
  // Returns a copy as std::string, so a result outlives the reset made by the next call and two
  // calls can stand in one comparison. With widen set, an INTEGER sum or difference that leaves
  // the range becomes a DOUBLE instead of null.
  std::string calc(ArithOp op, ValueRef a, ValueRef b, bool widen = false) {
    temp_reset(e, e.vm.frames[0].temp_mark);
    return shown(arith(e, op, a, b, widen));
  }
};

TEST_F(OperatorArith, IntegerRangeAndWidening) {
  const int32_t kMax = 999'999'999;
  EXPECT_EQ(calc(ArithOp::Add, integer(kMax), integer(1)), "INTEGER null");
  EXPECT_EQ(calc(ArithOp::Add, integer(kMax), integer(1), true), "DOUBLE 1000000000");
  EXPECT_EQ(calc(ArithOp::Add, integer(kMax), integer(0)), "INTEGER 999999999");
  EXPECT_EQ(calc(ArithOp::Subtract, integer(-kMax), integer(1)), "INTEGER null");
  EXPECT_EQ(calc(ArithOp::Subtract, integer(-kMax), integer(1), true), "DOUBLE -1000000000");
  // Payloads beyond the range (read from a file) are summed in 64 bits: no wrap-around
  // back into the range.
  EXPECT_EQ(calc(ArithOp::Add, integer(2'000'000'000), integer(2'000'000'000)), "INTEGER null");
  // In 32 bits, -4000000000 would wrap to 294967296, which looks like a valid INTEGER.
  EXPECT_EQ(calc(ArithOp::Subtract, integer(-2'000'000'000), integer(2'000'000'000), true), "DOUBLE -4000000000");
}

// Unlike sums, products change to DOUBLE without the widen flag. The limit lies between 31622 *
// 31622 = 999950884, which stays INTEGER, and 31623 * 31623 = 1000014129, which does not.
TEST_F(OperatorArith, ProductsLeavingTheIntegerRangeBecomeDouble) {
  EXPECT_EQ(calc(ArithOp::Multiply, integer(30000), integer(30000)), "INTEGER 900000000");
  EXPECT_EQ(calc(ArithOp::Multiply, integer(100000), integer(100000)), "DOUBLE 10000000000");
  EXPECT_EQ(calc(ArithOp::Multiply, integer(-31623), integer(31623)), "DOUBLE -1000014129");
  EXPECT_EQ(calc(ArithOp::Multiply, integer(-31622), integer(31622)), "INTEGER -999950884");
  EXPECT_EQ(calc(ArithOp::Multiply, integer(31250), integer(-32000)), "DOUBLE -1000000000");
  EXPECT_EQ(calc(ArithOp::Multiply, integer(999'999'999), integer(1)), "INTEGER 999999999");
  EXPECT_EQ(calc(ArithOp::Multiply, integer(2'000'000'000), integer(-3)), "DOUBLE -6000000000");
  EXPECT_EQ(calc(ArithOp::Multiply, null_of(e, T_INTEGER), integer(3)), "INTEGER null");
}

// Day numbers run from 1 to 5113029 and a result outside them is null. A TIME sum wraps at 86400
// seconds, so 86399 + 2 gives 1, but a negative one is null: 10 - 20 does not wrap to the evening
// before.
TEST_F(OperatorArith, DatesAndTimes) {
  const int32_t kLastDay = 5'113'029;
  EXPECT_EQ(calc(ArithOp::Add, date(2'154'566), integer(1)), "DATE 2154567");
  EXPECT_EQ(calc(ArithOp::Add, integer(1), date(kLastDay - 1)), "DATE 5113029");
  EXPECT_EQ(calc(ArithOp::Add, date(kLastDay), integer(1)), "DATE null");
  EXPECT_EQ(calc(ArithOp::Subtract, date(1), integer(1)), "DATE null");
  EXPECT_EQ(calc(ArithOp::Subtract, date(2'154'600), date(2'154'566)), "INTEGER 34");
  EXPECT_EQ(calc(ArithOp::Subtract, date(2'154'566), date(2'154'600)), "INTEGER -34");
  EXPECT_EQ(calc(ArithOp::Add, time(3600), integer(86400)), "TIME 3600");
  EXPECT_EQ(calc(ArithOp::Add, integer(86399), time(2)), "TIME 1");
  EXPECT_EQ(calc(ArithOp::Subtract, time(10), integer(20)), "TIME null");
  // The INTEGER range is checked before the wrap: 999999999 still reduces to 6399, while one
  // second more is null.
  EXPECT_EQ(calc(ArithOp::Add, time(999'999'999), integer(0)), "TIME " + std::to_string(999'999'999 % 86400));
  EXPECT_EQ(calc(ArithOp::Add, time(999'999'999), integer(1)), "TIME null");
  EXPECT_EQ(calc(ArithOp::Subtract, time(100), time(160)), "INTEGER -60");
  EXPECT_EQ(calc(ArithOp::Add, date(-2'000'000'000), integer(-2'000'000'000)), "DATE null");
}

TEST_F(OperatorArith, DivisionPowerPercent) {
  EXPECT_EQ(calc(ArithOp::Divide, integer(7), integer(2)), "DOUBLE 3.5");
  EXPECT_EQ(calc(ArithOp::Divide, integer(7), integer(0)), "DOUBLE null");
  EXPECT_EQ(calc(ArithOp::Divide, dbl(1), dbl(0)), "DOUBLE null");
  EXPECT_EQ(calc(ArithOp::Divide, currency(700), integer(0)), "CURRENCY null");
  EXPECT_EQ(calc(ArithOp::Divide, currency(700), integer(4)), "CURRENCY 175");
  EXPECT_EQ(calc(ArithOp::Divide, currency(700), currency(200)), "DOUBLE 3.5");
  // The expected side also goes through calc, so both sides are formatted alike.
  EXPECT_EQ(calc(ArithOp::Power, integer(2), dbl(0.5)), calc(ArithOp::Add, dbl(std::sqrt(2.0)), integer(0)));
  // A negative base needs a whole exponent: 1.0 / 3 gives null, while -2 to the power 3 gives -8.
  EXPECT_EQ(calc(ArithOp::Power, integer(-8), dbl(1.0 / 3)), "DOUBLE null");
  EXPECT_EQ(calc(ArithOp::Power, integer(-2), integer(3)), "DOUBLE -8");
  // std::pow would give 1 for this; the operator gives null.
  EXPECT_EQ(calc(ArithOp::Power, integer(0), integer(0)), "DOUBLE null");
  EXPECT_EQ(calc(ArithOp::Power, integer(0), integer(-1)), "DOUBLE null");
  EXPECT_EQ(calc(ArithOp::Power, integer(0), integer(2)), "DOUBLE 0");
  EXPECT_EQ(calc(ArithOp::Power, integer(10), integer(400)), "DOUBLE null");
  EXPECT_EQ(calc(ArithOp::Percent, integer(50), integer(8)), "DOUBLE 4");
  EXPECT_EQ(calc(ArithOp::Percent, integer(50), integer(20)), "DOUBLE 10");
  EXPECT_EQ(calc(ArithOp::Percent, currency(5000), integer(8)), "CURRENCY 400");
  // The true product, 1e309, is beyond the largest double, and the infinity must come out as null.
  EXPECT_EQ(calc(ArithOp::Multiply, dbl(1e308), integer(10)), "DOUBLE null");
  EXPECT_EQ(calc(ArithOp::Add, dbl(1e308), dbl(1e308)), "DOUBLE null");
}

// Payloads that no operator makes but that files can hold.
TEST_F(OperatorArith, OddPayloads) {
  // A DOUBLE whose first four bytes are the null marker is null, whatever follows.
  uint8_t p[8] = {0xFF, 0xFF, 0xFF, 0x7F, 0x12, 0x34, 0xF0, 0x3F};
  const ValueRef marked = temp_new(e, T_DOUBLE, p, 0);
  EXPECT_EQ(shown(arith(e, ArithOp::Add, marked, integer(1))), "DOUBLE null");
  // A non-finite DOUBLE converted to CURRENCY, or a non-finite REAL, gives null.
  EXPECT_EQ(calc(ArithOp::Add, dbl(INFINITY), currency(100)), "CURRENCY null");
  // Every ordered comparison with NaN is false, so a test for "too large or too small" alone would
  // let it through.
  EXPECT_EQ(calc(ArithOp::Multiply, currency(100), dbl(NAN)), "CURRENCY null");
  // The null has the result type, DOUBLE, not the REAL of the operand.
  EXPECT_EQ(calc(ArithOp::Add, real(INFINITY), integer(1)), "DOUBLE null");
  EXPECT_EQ(calc(ArithOp::Add, dbl(NAN), integer(1)), "DOUBLE null");
}

TEST_F(OperatorArith, Negation) {
  struct Case {
    ValueRef v;
    std::string want;
  };
  const Case cases[] = {
      {integer(5), "INTEGER -5"},
      {integer(-999'999'999), "INTEGER 999999999"},
      {integer(int32_t(0x80000000u)), "INTEGER null"},  // out of range in a file
      {null_of(e, T_INTEGER), "INTEGER null"},
      {dbl(2.5), "DOUBLE -2.5"},
      {null_of(e, T_DOUBLE), "DOUBLE null"},
      {currency(-123456789), "CURRENCY 123456789"},
      {null_of(e, T_CURRENCY), "CURRENCY null"},  // not its groups negated
      {null_of(e, T_REAL), "REAL null"},
  };
  // No reset between cases: all operands are built before the loop, and a reset would release
  // those still waiting. The smallest 32-bit integer has no 32-bit negative, so it cannot simply
  // be negated in place.
  for (const Case& c : cases) EXPECT_EQ(shown(negate_value(e, c.v)), c.want);
  EXPECT_FLOAT_EQ(rdf32(negate_value(e, real(1.5f))), -1.5f);
}

// Add joins with nothing between, join_texts with true puts one blank between. A right operand of
// blanks only adds none of its own: "abc" & "  " ends in the single separator. The result is null
// only when both sides are null or blank.
TEST_F(OperatorArith, TextJoining) {
  EXPECT_EQ(calc(ArithOp::Add, text("abc"), text("def")), "TEXT abcdef");
  EXPECT_EQ(calc(ArithOp::Add, text("abc  "), text("def ")), "TEXT abc  def ");
  EXPECT_EQ(calc(ArithOp::Add, text("note", T_NOTE), text("x", T_NOTE)), "TEXT notex");
  EXPECT_EQ(calc(ArithOp::Add, text("abc"), text("   ")), "TEXT abc");
  EXPECT_EQ(calc(ArithOp::Add, null_of(e, T_TEXT), text("   ")), "TEXT null");
  struct Case {
    std::string left, right, want;  // "null": the TEXT null
  } cases[] = {
      {"abc", "def", "abc def"}, {"null", "def", " def"}, {"abc", "null", "abc "},
      {"abc", "  ", "abc "},     {"null", " ", "null"},   {"", "x", " x"},
  };
  for (const Case& c : cases) {
    temp_reset(e, e.vm.frames[0].temp_mark);
    auto operand = [&](const std::string& s) { return s == "null" ? null_of(e, T_TEXT) : make_text(e, s); };
    const ValueRef r = join_texts(e, operand(c.left), operand(c.right), true);
    EXPECT_EQ(is_null(r) ? "null" : std::string(text_view(r)), c.want) << c.left << "&" << c.right;
  }
  EXPECT_EQ(aborts([&] { join_texts(e, text("a"), integer(1), true); }), 2179);
  EXPECT_EQ(aborts([&] { arith(e, ArithOp::Add, text("a"), integer(1)); }), 2179);
}

// Excess characters are dropped without an error. At 4099 characters there is room for one more,
// which is the separator in join_texts and the "x" in Add.
TEST_F(OperatorArith, JoinedTextsStopAt4100Characters) {
  const std::string full(4100, 'a');
  EXPECT_EQ(text_view(join_texts(e, make_text(e, full), text("xyz"), true)), full);
  // The resets keep these long operands and results from piling up in the fixture's 20000-byte
  // temporary area.
  temp_reset(e, e.vm.frames[0].temp_mark);
  const std::string almost(4099, 'b');
  EXPECT_EQ(text_view(join_texts(e, make_text(e, almost), text("xyz"), true)), almost + " ");
  temp_reset(e, e.vm.frames[0].temp_mark);
  EXPECT_EQ(text_view(arith(e, ArithOp::Add, make_text(e, almost), text("xyz"))), almost + "x");
}

// Operators release operands that are the newest temporaries, so a chain of operations
// keeps reusing the same space.
TEST_F(OperatorArith, OperandsAreReleased) {
  const TempMark before = temp_mark(e);
  ValueRef acc = integer(0);
  for (int i = 0; i < 500; ++i) acc = arith(e, ArithOp::Add, acc, integer(i));  // would overflow 127 slots
  EXPECT_EQ(rd32s(acc), 499 * 500 / 2);
  // One slot more than at the start: only the latest acc remains of 500 additions.
  EXPECT_EQ(e.values.temp_count, before.count + 1);
  ValueRef s = text("x");
  for (int i = 0; i < 300; ++i) s = join_texts(e, s, text("y"), false);
  EXPECT_EQ(text_length(s), 301);
  EXPECT_EQ(e.values.temp_count, before.count + 2);
  // The result is built where the released operand was.
  const ValueRef left = integer(7);
  // The result may take over the left operand's address, so arith has to read both payloads before
  // it writes.
  const ValueRef r = arith(e, ArithOp::Add, left, zero_of(e, T_INTEGER));
  EXPECT_EQ(r, left);
  EXPECT_EQ(rd32s(r), 7);
  EXPECT_EQ(e.values.temp_count, before.count + 3);
}

}  // namespace
}  // namespace zent::testing
