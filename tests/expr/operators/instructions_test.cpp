// The operator instructions as the interpreter runs them: operands from the stack,
// the conversions of text constants, the name fetchers and the condition-only tests.
#include <string>

#include "tests/expr/operators/expr_fixture.h"

namespace zent::testing {
namespace {

class Instructions : public ExprTest {};

TEST_F(Instructions, ArithmeticTakesTheRightOperandFromTheTop) {
  const ValueRef pct = run_op({0x4D}, {integer(50), integer(8)});
  ASSERT_EQ(value_type(pct), T_DOUBLE);
  EXPECT_EQ(rdf64(pct), 4.0);
  EXPECT_EQ(int_of(run_op({0x48}, {integer(10), integer(3)})), 7);
  EXPECT_EQ(rdf64(run_op({0x4A}, {integer(3), integer(4)})), 0.75);
  EXPECT_EQ(rdf64(run_op({0x4B}, {integer(2), integer(10)})), 1024.0);
  EXPECT_EQ(int_of(run_op({0x49}, {integer(-6), integer(7)})), -42);
  EXPECT_EQ(int_of(run_op({0x54}, {integer(6)})), -6);
  EXPECT_EQ(text_view(run_op({0x47}, {text("ab"), text("cd")})), "abcd");
  EXPECT_EQ(text_view(run_op({0x68}, {text("ab"), text("cd")})), "ab cd");
  EXPECT_EQ(aborts([&] { run_op({0x68}, {text("ab"), integer(1)}); }), 2179);
  EXPECT_EQ(aborts([&] { run_op({0x47}, {date(1), date(2)}); }), 2179);
}

TEST_F(Instructions, TextConstantsToTheExpectedType) {
  e.vm.expect_type[0] = T_INTEGER;
  ValueRef v = run_op({0xAE}, {text("12")});
  EXPECT_EQ(value_type(v), T_INTEGER);
  EXPECT_EQ(int_of(v), 12);
  v = run_op({0xAE}, {text("1.5")});  // INTEGER wanted: INTEGER, then DOUBLE, ...
  EXPECT_EQ(value_type(v), T_DOUBLE);
  v = run_op({0xAE}, {text("-0-")});
  EXPECT_EQ(v, null_of(e, T_INTEGER));
  v = run_op({0xAE}, {text("abc")});
  EXPECT_EQ(text_view(v), "abc");
  e.vm.expect_type[0] = T_TEXT;
  v = run_op({0xAE}, {text("12")});
  EXPECT_EQ(value_type(v), T_TEXT);
  e.vm.expect_type[0] = kAnyType;  // none: the standard order
  EXPECT_EQ(value_type(run_op({0xAE}, {text("12.5")})), T_DOUBLE);

  EXPECT_EQ(value_type(run_op({0xB0}, {text("12")})), T_INTEGER);
  EXPECT_EQ(value_type(run_op({0xB0}, {text("12.5")})), T_DOUBLE);
  EXPECT_EQ(run_op({0xB0}, {text("-0-")}), generic_null(e));
  EXPECT_EQ(text_view(run_op({0xB0}, {text("twelve")})), "twelve");
  EXPECT_EQ(int_of(run_op({0xB0}, {integer(7)})), 7);  // not a text: unchanged
}

TEST_F(Instructions, ColumnFetchersWithoutACurrentRow) {
  ASSERT_TRUE(var_set_integer(e, "AMOUNT", 42));
  for (uint8_t op : {0xC0, 0x56}) {
    EXPECT_EQ(int_of(run_op({op}, {text("amount")})), 42);  // no row: the variable
    EXPECT_EQ(text_view(run_op({op}, {text("nosuch")})), "nosuch");  // else the name
    // A name longer than 8 characters is never a column or a variable.
    EXPECT_EQ(text_view(run_op({op}, {text("AMOUNTXYZ")})), "AMOUNTXYZ");
  }
  for (uint8_t op : {0x55, 0xEA, 0xA0}) {
    bool aborted = false;
    try {
      run_op({op}, {text("amount")});
    } catch (const AbortInvocation& a) {
      aborted = a.kind == 1;
    }
    EXPECT_TRUE(aborted) << std::hex << int(op);
  }
  // null_as_zero applies to the variable found by C0h.
  var_declare(e, "N", T_CURRENCY);
  EXPECT_TRUE(is_null(run_op({0xC0}, {text("N")})));
  e.values.null_as_zero = true;
  EXPECT_EQ(run_op({0xC0}, {text("N")}), zero_of(e, T_CURRENCY));
}

TEST_F(Instructions, ConditionOnlyTestsWithoutACondition) {
  // No condition is being evaluated: IN and the row-count tests report 2044.
  EXPECT_EQ(aborts([&] { run_op({0xF1, 0}, {integer(1)}); }), 2044);
  EXPECT_EQ(aborts([&] { run_op({0xF2, 3}, {text("a")}); }), 2044);
  for (uint8_t op : {0x7F, 0x80, 0x81, 0x82, 0x83, 0x4C}) {
    EXPECT_EQ(aborts([&] { run_op({op}, {integer(3)}); }), 2044) << std::hex << int(op);
    EXPECT_EQ(aborts([&] { run_op({op}, {dbl(3)}); }), 2044) << std::hex << int(op);
    EXPECT_EQ(aborts([&] { run_op({op}, {null_of(e, T_INTEGER)}); }), 2044) << std::hex << int(op);
  }
}

TEST_F(Instructions, DiskFunctionsGiveTheGenericNull) {
  EXPECT_EQ(run_op({0xD7}, {}), generic_null(e));
  EXPECT_EQ(run_op({0xD8}, {}), generic_null(e));
  EXPECT_EQ(run_op({0xD9}, {text("C:")}), generic_null(e));
  EXPECT_EQ(run_op({0xDA}, {text("X.DAT")}), generic_null(e));
}

}  // namespace
}  // namespace zent::testing
