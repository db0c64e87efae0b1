// Numeric functions: results and result types, rounding, range limits, domain errors
// with and without null_as_zero, the type tests and the generic null.
#include "tests/expr/functions/functions_fixture.h"

namespace zent::testing {
namespace {

class NumericFunctions : public FunctionsTest {};

TEST_F(NumericFunctions, ResultsAndTypes) {
  expect_cases({
      {"ABS", {I(-5)}, "INTEGER 5"},
      {"ABS", {F(-2.5)}, "DOUBLE 2.5"},
      {"ABS", {R(-1.5)}, "DOUBLE 1.5"},
      {"EXP", {I(0)}, "DOUBLE 1"},
      {"EXP", {F(-1000)}, "DOUBLE 0"},
      {"LOG", {F(1)}, "DOUBLE 0"},
      {"LOG10", {I(1000)}, "DOUBLE 3"},
      {"SQRT", {I(16)}, "DOUBLE 4"},
      {"ACOS", {I(1)}, "DOUBLE 0"},
      {"ASIN", {I(-1)}, "DOUBLE -1.5707963267949"},
      {"ATAN", {I(1)}, "DOUBLE 0.785398163397448"},
      {"COS", {I(0)}, "DOUBLE 1"},
      {"SIN", {R(0)}, "DOUBLE 0"},
      {"TAN", {I(0)}, "DOUBLE 0"},
      {"COSH", {I(0)}, "DOUBLE 1"},
      {"SINH", {I(0)}, "DOUBLE 0"},
      {"TANH", {I(1000)}, "DOUBLE 1"},
      {"ATAN2", {I(1), I(-1)}, "DOUBLE 2.35619449019234"},
      {"ATAN2", {R(1), F(1)}, "DOUBLE 0.785398163397448"},
      {"FLOAT", {I(3)}, "DOUBLE 3"},
      {"DIM", {I(3), I(5)}, "INTEGER 0"},
      {"DIM", {I(5), I(3)}, "INTEGER 2"},
      {"DIM", {F(5.5), I(3)}, "DOUBLE 2.5"},
      {"DIM", {R(1), R(2)}, "DOUBLE 0"},
      {"DIM", {I(999999999), I(-999999999)}, "null INTEGER"},  // difference out of range
      {"MOD", {I(-7), I(3)}, "INTEGER -1"},
      {"MOD", {I(7), I(-3)}, "INTEGER 1"},
      {"MOD", {F(7.5), I(2)}, "DOUBLE 1.5"},
      {"MOD", {F(-7.5), I(2)}, "DOUBLE -1.5"},
      {"SIGN", {I(5), I(-2)}, "INTEGER -5"},
      {"SIGN", {I(-5), I(0)}, "INTEGER 5"},
      {"SIGN", {R(-1.5), I(1)}, "REAL 1.5"},
      {"SIGN", {F(2), F(-0.1)}, "DOUBLE -2"},
      {"SIGN", {I(2), F(-0.1)}, "INTEGER -2"},
  });
}

TEST_F(NumericFunctions, RoundingAndTruncation) {
  expect_cases({
      {"NINT", {F(2.5)}, "INTEGER 3"},
      {"NINT", {F(-2.5)}, "INTEGER -3"},
      {"NINT", {F(-0.7)}, "INTEGER -1"},
      {"NINT", {F(2.4999999)}, "INTEGER 2"},
      {"NINT", {I(7)}, "INTEGER 7"},
      {"NINT", {F(999999999.4)}, "INTEGER 999999999"},
      {"NINT", {F(999999999.5)}, "null INTEGER"},  // rounds to 1e9
      {"INT", {F(-2.7)}, "INTEGER -2"},
      {"INT", {F(999999999.9)}, "INTEGER 999999999"},
      {"INT", {F(1e9)}, "null INTEGER"},
      {"INT", {F(-1e9)}, "null INTEGER"},
      {"AINT", {F(-2.7)}, "DOUBLE -2"},
      {"AINT", {F(-0.4)}, "DOUBLE 0"},  // never a negative zero
      {"ANINT", {F(2.5)}, "DOUBLE 3"},
      {"ANINT", {F(-2.5)}, "DOUBLE -3"},
      {"ANINT", {F(0.49)}, "DOUBLE 0"},
      {"ANINT", {F(1e300)}, "DOUBLE 1e+300"},
  });
  EXPECT_EQ(round_half_away(-0.5), -1.0);
  EXPECT_EQ(round_half_away(0.5), 1.0);
  EXPECT_EQ(round_half_away(-1.49), -1.0);
}

TEST_F(NumericFunctions, DomainErrorsAndOverflow) {
  const std::vector<Case> domain = {
      {"LOG", {I(0)}, "null DOUBLE"},      {"LOG10", {F(-1)}, "null DOUBLE"},
      {"SQRT", {I(-1)}, "null DOUBLE"},    {"ACOS", {F(1.5)}, "null DOUBLE"},
      {"ASIN", {I(-2)}, "null DOUBLE"},    {"ATAN2", {I(1), I(0)}, "null DOUBLE"},
      {"MOD", {I(7), I(0)}, "null INTEGER"}, {"MOD", {F(1), F(0)}, "null DOUBLE"},
  };
  expect_cases(domain);
  // Under null_as_zero a domain error is the zero of the result type.
  e.values.null_as_zero = true;
  std::vector<Case> zero = domain;
  for (Case& c : zero) c.want = c.want == "null INTEGER" ? "INTEGER 0" : "DOUBLE 0";
  expect_cases(zero);
  // Overflow is null, never zero, and null arguments stay null.
  expect_cases({
      {"EXP", {I(1000)}, "null DOUBLE"},
      {"EXP", {F(709)}, "null DOUBLE"},  // finite, but above 1e307
      {"COSH", {I(1000)}, "null DOUBLE"},
      {"SINH", {F(-1000)}, "null DOUBLE"},
      {"SQRT", {Null(T_DOUBLE)}, "null DOUBLE"},
      {"MOD", {I(7), Null(T_INTEGER)}, "null INTEGER"},
  });
}

TEST_F(NumericFunctions, NullsGiveTheNullOfTheResultType) {
  expect_cases({
      {"ABS", {Null(T_INTEGER)}, "null INTEGER"},
      {"ABS", {Null(T_REAL)}, "null DOUBLE"},
      {"INT", {Null(T_DOUBLE)}, "null INTEGER"},
      {"DIM", {I(1), Null(T_INTEGER)}, "null INTEGER"},
      {"DIM", {Null(T_DOUBLE), I(1)}, "null DOUBLE"},
      {"SIGN", {Null(T_REAL), I(1)}, "null REAL"},
      {"FLOAT", {Null(T_INTEGER)}, "null DOUBLE"},
      // The generic null passes as a null of the type wanted (and of the other's type).
      {"SQRT", {G()}, "null DOUBLE"},
      {"NINT", {G()}, "null INTEGER"},
      {"FLOAT", {G()}, "null DOUBLE"},
      {"DIM", {G(), I(3)}, "null INTEGER"},
      {"SIGN", {G(), I(-3)}, "null INTEGER"},
      {"ATAN2", {F(1), G()}, "null DOUBLE"},
  });
}

TEST_F(NumericFunctions, TypeErrors) {
  expect_cases({
      // CURRENCY is not a number for these functions, nor are texts, dates or times.
      {"ABS", {Cur(1)}, "error 2179"},
      {"SQRT", {T("4")}, "error 2179"},
      {"EXP", {D(1988, 7, 4)}, "error 2179"},
      {"INT", {Tm(60)}, "error 2179"},
      {"FLOAT", {F(3)}, "error 2179"},  // INTEGER only
      {"FLOAT", {R(3)}, "error 2179"},
      // Pairs: the "+" type must be INTEGER or DOUBLE.
      {"ATAN2", {Cur(1), I(1)}, "error 2179"},
      {"DIM", {D(1988, 7, 4), I(1)}, "error 2179"},
      {"MOD", {I(1), T("x")}, "error 2179"},
      {"SIGN", {Tm(5), Tm(5)}, "error 2179"},
      // A typed null of the wrong type is no generic null.
      {"SQRT", {Null(T_DATE)}, "error 2179"},
      {"SQRT", {Null(T_TEXT)}, "error 2179"},
  });
}

TEST_F(NumericFunctions, ArgumentsAreReleasedBeforeTheResultIsBuilt) {
  const TempMark start = temp_mark(e);
  // Three temporaries in, one out: the result takes the place of the arguments.
  std::vector<ValueRef> args = {make_integer(e, 9), make_integer(e, 4)};
  const ValueRef r = call_function(e, code_of("DIM"), args);
  EXPECT_EQ(rd32s(r), 5);
  EXPECT_EQ(e.values.temp_count, start.count + 1);
  EXPECT_EQ(r, args[0]);  // built where the first argument was
  temp_reset(e, start);

  // An argument under a newer temporary that is no argument stays where it is.
  const ValueRef x = make_double(e, -2);
  const ValueRef other = make_integer(e, 1);
  const ValueRef abs = call_function(e, code_of("ABS"), {x});
  EXPECT_EQ(rdf64(abs), 2.0);
  EXPECT_EQ(rd32s(other), 1);
  EXPECT_EQ(e.values.temp_count, start.count + 3);
}

}  // namespace
}  // namespace zent::testing
