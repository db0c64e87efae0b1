// The result-type tables, cell by cell: the declared type, the type of an actual
// result, the type error, and the null of the result type when an operand is null.
#include <string>

#include "expr/operators/operators.h"
#include "tests/expr/operators/expr_fixture.h"

namespace zent::testing {
namespace {

// Rows: left operand, columns: right operand, in type order INTEGER REAL TEXT DATE TIME
// CURRENCY DOUBLE NOTE. Letters: I R T D M(time) C F(double), '-' a type error.
const char* const kPlus[8] = {
    "IF-DMCF-",  // INTEGER
    "FF---CF-",  // REAL
    "--T----T",  // TEXT
    "D-------",  // DATE
    "M-------",  // TIME
    "CC---CC-",  // CURRENCY
    "FF---CF-",  // DOUBLE
    "--T----T",  // NOTE
};
const char* const kMinus[8] = {
    "IF---CF-",  // INTEGER
    "FF---CF-",  // REAL
    "--------",  // TEXT
    "D--I----",  // DATE
    "M---I---",  // TIME
    "CC---CC-",  // CURRENCY
    "FF---CF-",  // DOUBLE
    "--------",  // NOTE
};

int16_t type_of_letter(char c) {
  switch (c) {
    case 'I': return T_INTEGER;
    case 'R': return T_REAL;
    case 'T': return T_TEXT;
    case 'D': return T_DATE;
    case 'M': return T_TIME;
    case 'C': return T_CURRENCY;
    case 'F': return T_DOUBLE;
    default: return 0;
  }
}

// The multiplicative operators: the "+" entry decides, then the operator's column.
int16_t expected_type(ArithOp op, int16_t left, int16_t right) {
  const size_t l = size_t(left - 1), r = size_t(right - 1);
  if (op == ArithOp::Add) return type_of_letter(kPlus[l][r]);
  if (op == ArithOp::Subtract) return type_of_letter(kMinus[l][r]);
  const int16_t t = type_of_letter(kPlus[l][r]);
  if (t != T_INTEGER && t != T_CURRENCY && t != T_DOUBLE) return 0;
  switch (op) {
    case ArithOp::Multiply: return t;
    case ArithOp::Divide: return t != T_CURRENCY ? T_DOUBLE : right == T_CURRENCY ? T_DOUBLE : T_CURRENCY;
    case ArithOp::Power: return t == T_CURRENCY ? 0 : T_DOUBLE;
    default: return t == T_CURRENCY ? T_CURRENCY : T_DOUBLE;
  }
}

const char* op_name(ArithOp op) {
  static const char* const names[] = {"+", "-", "*", "/", "**", "%"};
  return names[int(op)];
}

class OperatorTypes : public ExprTest {
 protected:
  ValueRef sample(int16_t type) {
    switch (type) {
      case T_INTEGER: return integer(6);
      case T_REAL: return real(1.5f);
      case T_TEXT: return text("ab");
      case T_DATE: return date(1000);
      case T_TIME: return time(3600);
      case T_CURRENCY: return currency(300);
      case T_DOUBLE: return dbl(2.5);
      default: return text("cd", T_NOTE);
    }
  }
};

TEST_F(OperatorTypes, EveryCellOfEveryTable) {
  for (ArithOp op : {ArithOp::Add, ArithOp::Subtract, ArithOp::Multiply, ArithOp::Divide, ArithOp::Power,
                     ArithOp::Percent}) {
    for (int16_t l = T_INTEGER; l <= T_NOTE; ++l) {
      for (int16_t r = T_INTEGER; r <= T_NOTE; ++r) {
        const int16_t want = expected_type(op, l, r);
        const std::string where = std::string(op_name(op)) + " " + std::to_string(l) + "," + std::to_string(r);
        EXPECT_EQ(arith_result_type(op, l, r), want) << where;
        temp_reset(e, e.vm.frames[0].temp_mark);

        ValueRef result = nullptr;
        const int err = aborts([&] { result = arith(e, op, sample(l), sample(r)); });
        if (want == 0) {
          EXPECT_EQ(err, 2179) << where;
          // The type test comes before the null test.
          EXPECT_EQ(aborts([&] { arith(e, op, null_of(e, l), sample(r)); }), 2179) << where;
          continue;
        }
        ASSERT_EQ(err, 0) << where;
        EXPECT_EQ(value_type(result), want) << where;
        EXPECT_FALSE(is_null(result)) << where;

        // A null operand gives the null of the result type; texts join instead.
        temp_reset(e, e.vm.frames[0].temp_mark);
        ValueRef with_null = arith(e, op, null_of(e, l), sample(r));
        EXPECT_EQ(value_type(with_null), want) << where;
        if (want == T_TEXT) {
          EXPECT_EQ(text_view(with_null), text_view(sample(r))) << where;
        } else {
          EXPECT_TRUE(is_null(with_null)) << where;
          EXPECT_TRUE(is_null(arith(e, op, sample(l), null_of(e, r)))) << where;
        }
      }
    }
  }
}

TEST_F(OperatorTypes, NonDataTypesAreTypeErrors) {
  EXPECT_EQ(aborts([&] { arith(e, ArithOp::Add, bool_value(e, true), integer(1)); }), 2179);
  EXPECT_EQ(aborts([&] { arith(e, ArithOp::Multiply, integer(1), make_list(e, {})); }), 2179);
  EXPECT_EQ(aborts([&] { negate_value(e, text("a")); }), 2179);
  EXPECT_EQ(aborts([&] { negate_value(e, date(5)); }), 2179);
}

// The generic null stands for a null of the type the operator pairs with the other
// operand, and the result takes that type.
TEST_F(OperatorTypes, GenericNullPassesTheTypeTest) {
  const ValueRef g = generic_null(e);
  struct Case {
    ArithOp op;
    bool generic_left;
    int16_t other;
    int16_t want;  // 0: type error
  } cases[] = {
      {ArithOp::Add, true, T_INTEGER, T_INTEGER},  {ArithOp::Add, false, T_DATE, T_DATE},
      {ArithOp::Add, true, T_DATE, T_DATE},        {ArithOp::Add, false, T_TIME, T_TIME},
      {ArithOp::Subtract, false, T_DATE, T_INTEGER}, {ArithOp::Subtract, true, T_CURRENCY, T_CURRENCY},
      {ArithOp::Divide, false, T_INTEGER, T_DOUBLE}, {ArithOp::Divide, false, T_CURRENCY, T_DOUBLE},
      {ArithOp::Multiply, true, T_REAL, T_DOUBLE}, {ArithOp::Multiply, false, T_DATE, 0},
      {ArithOp::Subtract, true, T_TEXT, 0},        {ArithOp::Power, false, T_CURRENCY, 0},
  };
  for (const Case& c : cases) {
    ValueRef r = nullptr;
    const ValueRef other = c.other == T_TEXT ? text("x") : null_of(e, c.other);
    const int err = aborts([&] { r = c.generic_left ? arith(e, c.op, g, other) : arith(e, c.op, other, g); });
    if (c.want == 0) {
      EXPECT_EQ(err, 2179) << op_name(c.op) << " " << c.other;
      continue;
    }
    ASSERT_EQ(err, 0) << op_name(c.op) << " " << c.other;
    EXPECT_EQ(value_type(r), c.want) << op_name(c.op) << " " << c.other;
    EXPECT_TRUE(is_null(r));
  }
  EXPECT_EQ(arith(e, ArithOp::Add, g, g), g);
  EXPECT_EQ(negate_value(e, g), g);
  EXPECT_EQ(text_view(arith(e, ArithOp::Add, g, text("def"))), "def");
  EXPECT_EQ(text_view(join_texts(e, g, text("def"), true)), " def");
}

}  // namespace
}  // namespace zent::testing
