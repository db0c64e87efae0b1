// AVE, MAX and MIN over their common type, and the choices IFEQ, IFLT and IFGT.
#include "tests/expr/functions/functions_fixture.h"

namespace zent::testing {
namespace {

class ChoiceFunctions : public FunctionsTest {};

TEST_F(ChoiceFunctions, AggregatesOverTheCommonType) {
  expect_cases({
      {"AVE", {I(1), I(2)}, "INTEGER 2"},  // 1.5 rounded away from zero
      {"AVE", {I(-1), I(-2)}, "INTEGER -2"},
      {"AVE", {I(1), I(2), I(4)}, "INTEGER 2"},
      {"MAX", {I(3), I(-7), I(5)}, "INTEGER 5"},
      {"MIN", {I(3), I(-7), I(5)}, "INTEGER -7"},
      {"MAX", {D(1988, 7, 4), D(2001, 2, 3), D(1999, 12, 31)}, "DATE 2001-02-03"},
      {"MIN", {D(1988, 7, 4), D(2001, 2, 3), D(1999, 12, 31)}, "DATE 1988-07-04"},
      {"AVE", {D(2000, 1, 1), D(2000, 1, 4)}, "DATE 2000-01-03"},
      {"MIN", {Tm(10), Tm(5)}, "TIME 00:00:05"},
      // REAL or DOUBLE makes the common type DOUBLE, CURRENCY makes it CURRENCY.
      {"MAX", {I(1), F(2.5)}, "DOUBLE 2.5"},
      {"MAX", {I(3), R(2.5)}, "DOUBLE 3"},
      {"AVE", {R(1), R(2)}, "DOUBLE 1.5"},
      {"MAX", {Cur(1.5), I(2)}, "CURRENCY 2.00"},
      {"AVE", {F(1), Cur(2)}, "CURRENCY 1.50"},
      // A single argument of another type comes back unchanged.
      {"MAX", {T("abc")}, "TEXT 'abc'"},
      {"MIN", {R(1.5)}, "REAL 1.5"},
      {"AVE", {I(7)}, "INTEGER 7"},
  });
}

TEST_F(ChoiceFunctions, AggregatesVisitTheArgumentsFromTheLast) {
  // Summed from the last: -1e16 + 1e16 + 1 = 1; from the first it would be 0.
  EXPECT_EQ(call("AVE", {F(1), F(1e16), F(-1e16)}), "DOUBLE 0.333333333333333");
}

TEST_F(ChoiceFunctions, AggregateNullsAndTypeErrors) {
  expect_cases({
      {"AVE", {I(1), Null(T_INTEGER)}, "null INTEGER"},
      {"MAX", {D(1988, 7, 4), Null(T_DATE)}, "null DATE"},
      {"MIN", {I(1), Null(T_DOUBLE)}, "null DOUBLE"},  // the common type of the pair
      {"MAX", {I(5), G()}, "null INTEGER"},
      {"MAX", {G()}, "generic null"},
      {"MAX", {D(1988, 7, 4), I(1)}, "error 2179"},  // "-" gives DATE
      {"MAX", {I(1), D(1988, 7, 4)}, "error 2179"},  // "-" refuses the pair
      {"MIN", {Tm(1), D(1988, 7, 4)}, "error 2179"},
      {"AVE", {T("a"), T("b")}, "error 2179"},
      {"AVE", {I(1), Note("x")}, "error 2179"},
      {"MAX", {I(1), Null(T_TEXT)}, "error 2179"},  // types are tested before nulls
  });
  EXPECT_EQ(call("AVE", {}), "error 2179");
}

TEST_F(ChoiceFunctions, ChoicesByComparison) {
  const Arg yes = T("yes"), no = T("no");
  expect_cases({
      {"IFEQ", {I(1), I(1), yes, no}, "TEXT 'yes'"},
      {"IFLT", {I(1), I(2), yes, no}, "TEXT 'yes'"},
      {"IFGT", {I(1), I(2), yes, no}, "TEXT 'no'"},
      {"IFLT", {I(-999999999), I(999999999), yes, no}, "TEXT 'yes'"},
      {"IFEQ", {D(1988, 7, 4), D(1988, 7, 4), yes, no}, "TEXT 'yes'"},
      {"IFGT", {Tm(20), Tm(10), yes, no}, "TEXT 'yes'"},
      {"IFEQ", {I(1), F(1.0), yes, no}, "TEXT 'yes'"},
      {"IFLT", {R(1.5), I(2), yes, no}, "TEXT 'yes'"},
      {"IFEQ", {Cur(1.5), F(1.5), yes, no}, "TEXT 'yes'"},
      // Texts: trailing blanks do not count, a prefix is the smaller.
      {"IFEQ", {T("abc  "), T("abc"), yes, no}, "TEXT 'yes'"},
      {"IFLT", {T("ab"), T("abc"), yes, no}, "TEXT 'yes'"},
      {"IFGT", {T("b"), Note("a"), yes, no}, "TEXT 'yes'"},
      {"IFLT", {T("abc"), T("ABD"), yes, no}, "TEXT 'yes'"},
      {"IFEQ", {T("ABC"), T("abc"), yes, no}, "TEXT 'yes'"},  // CASE is off
      // The result is a copy of the chosen argument, of whatever type.
      {"IFEQ", {I(1), I(1), D(1988, 7, 4), I(0)}, "DATE 1988-07-04"},
      {"IFEQ", {I(1), I(2), D(1988, 7, 4), Cur(2.5)}, "CURRENCY 2.50"},
  });
}

TEST_F(ChoiceFunctions, ChoicesAndCaseSetting) {
  e.values.fmt.case_sensitive = true;  // SET CASE ON: IFEQ respects case, IFLT/IFGT never do
  const Arg yes = T("yes"), no = T("no");
  expect_cases({
      {"IFEQ", {T("ABC"), T("abc"), yes, no}, "TEXT 'no'"},
      {"IFEQ", {T("abc"), T("abc "), yes, no}, "TEXT 'yes'"},
      {"IFLT", {T("abc"), T("ABD"), yes, no}, "TEXT 'yes'"},
      {"IFGT", {T("abc"), T("ABC"), yes, no}, "TEXT 'no'"},
  });
}

TEST_F(ChoiceFunctions, ChoiceNullsAndTypeErrors) {
  const Arg yes = T("yes"), no = T("no");
  expect_cases({
      {"IFEQ", {Null(T_INTEGER), Null(T_INTEGER), yes, no}, "TEXT 'yes'"},
      {"IFLT", {Null(T_INTEGER), Null(T_INTEGER), yes, no}, "TEXT 'yes'"},
      {"IFGT", {Null(T_TEXT), Null(T_TEXT), yes, no}, "TEXT 'yes'"},
      {"IFEQ", {I(1), Null(T_INTEGER), yes, no}, "TEXT 'no'"},
      {"IFLT", {Null(T_DOUBLE), I(1), yes, no}, "TEXT 'no'"},
      {"IFEQ", {G(), G(), yes, no}, "TEXT 'yes'"},
      {"IFEQ", {G(), T("a"), yes, no}, "TEXT 'no'"},
      {"IFEQ", {I(1), I(1), G(), no}, "generic null"},
      {"IFEQ", {I(1), T("1"), yes, no}, "error 2179"},
      {"IFEQ", {D(1988, 7, 4), I(1), yes, no}, "error 2179"},
      {"IFLT", {Tm(1), D(1988, 7, 4), yes, no}, "error 2179"},
      {"IFEQ", {Null(T_TEXT), Null(T_INTEGER), yes, no}, "error 2179"},
  });
}

}  // namespace
}  // namespace zent::testing
