// Compiled code that computes: operators, conversions of text constants and
// comparisons driving conditional branches, seen through the variables at the end.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/harness.h"

namespace zent::e2e {
namespace {

// VAR = left right OP, as a statement.
std::string compute(const std::string& var, const std::string& left, const std::string& right,
                    const std::string& op) {
  // The variable name goes in first and stays below both operands, so the operator can reduce left
  // and right to one value and ASSIGN still finds the name under it. Left must come before right:
  // 7, 2, DIV gives 3.5. Operands go into the source as they are, so the caller supplies the type
  // word and the quotes of a text.
  return "        LIT text \"" + var + "\"\n        LIT " + left + "\n        LIT " + right + "\n        " + op +
         "\n        ASSIGN\n        STEND\n";
}

TEST(Operators, ArithmeticAndTextsThroughCompiledCode) {
  Scratch s;
  assemble(s, ".module\n" + compute("HALF", "integer 7", "integer 2", "DIV") +
                  compute("BIG", "integer 999999999", "integer 1", "ADD") +
                  compute("SQUARE", "integer 30000", "integer 30000", "MUL") +
                  compute("WIDE", "integer 100000", "integer 100000", "MUL") +
                  compute("PCT", "integer 50", "integer 8", "PCT") +
                  compute("JOINED", "text \"abc\"", "text \"def\"", "JOIN") +
                  compute("GLUED", "text \"abc\"", "text \"def\"", "ADD") +
                  compute("DAYS", "date 2154600", "date 2154566", "SUB") +
                  compute("CLOCK", "time 86000", "integer 1000", "ADD") +
                  "        LIT text \"NEG\"\n        LIT integer 5\n        NEG\n        ASSIGN\n        STEND\n"
                  "        RET\n");
  const RunResult r = run_zent(s, "APP", {});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(var_line(r, "HALF"), "DOUBLE 3.5");
  // 999999999 + 1 would need a tenth digit, and the expected result is the INTEGER null, not a
  // wider type. MUL below differs: 30000 * 30000 = 900000000 stays INTEGER, while 100000 * 100000
  // comes out as DOUBLE.
  EXPECT_EQ(var_line(r, "BIG"), "INTEGER -0-");
  EXPECT_EQ(var_line(r, "SQUARE"), "INTEGER 900000000");
  EXPECT_EQ(var_line(r, "WIDE"), "DOUBLE 10000000000");
  // The left operand is the percentage: 50 percent of 8 is 4.
  EXPECT_EQ(var_line(r, "PCT"), "DOUBLE 4");
  // JOIN puts a blank between its texts, ADD on the same two texts does not.
  EXPECT_EQ(var_line(r, "JOINED"), "TEXT abc def");
  EXPECT_EQ(var_line(r, "GLUED"), "TEXT abcdef");
  // Two dates subtract to a plain count of days: 2154600 - 2154566 = 34.
  EXPECT_EQ(var_line(r, "DAYS"), "INTEGER 34");
  EXPECT_EQ(var_line(r, "NEG"), "INTEGER -5");
  EXPECT_EQ(var_line(r, "CLOCK").rfind("TIME ", 0), 0u) << var_line(r, "CLOCK");
}

// A text constant converted to the type of the variable being set, then computed with.
TEST(Operators, TextConstantsTakeTheExpectedType) {
  Scratch s;
  // W has a type before its value is computed, so TOEXPECT turns "7" into that type and 7 + 1
  // shows as DOUBLE 8. G is not declared: TOVALUE has to find a type from the text itself, and
  // 12.5 * 2 gives DOUBLE 25.
  assemble(s, R"(.module
        LIT text "W"
        DECLARE 7
        STEND
        LIT text "W"
        EXPECTVAR
        LIT text "7"
        TOEXPECT
        INT8 1
        ADD
        ASSIGN
        STEND
        LIT text "G"
        LIT text "12.5"
        TOVALUE
        INT8 2
        MUL
        ASSIGN
        STEND
        RET
)");
  const RunResult r = run_zent(s, "APP", {});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(var_line(r, "W"), "DOUBLE 8");
  EXPECT_EQ(var_line(r, "G"), "DOUBLE 25");
}

// EQ converts mixed types; EQA refuses them with 2179, which ends the condition (the
// branch is taken) and is reported at the statement end.
TEST(Operators, ComparisonsDriveBranches) {
  Scratch s;
  // The three conditions stand after RET, so they run only when a BRANCH evaluates the piece that
  // PUSHREL named. Each branch skips one assignment, which makes the presence of EQ, EQA or NULLS
  // at the end the record of a true condition.
  assemble(s, R"(.module
        PUSHREL same
        BRANCH next1
        LIT text "EQ"
        INT8 1
        ASSIGN
        STEND
next1:  PUSHREL strict
        BRANCH next2
        LIT text "EQA"
        INT8 1
        ASSIGN
        STEND
next2:  PUSHREL nulls
        BRANCH next3
        LIT text "NULLS"
        INT8 1
        ASSIGN
        STEND
next3:  STEND
        RET

same:   INT8 2
        LIT double 2.0
        EQ
        CONDEND
strict: INT8 2
        LIT double 2.0
        EQA
        CONDEND
nulls:  LIT integer null
        NULL
        LE
        CONDEND
)");
  const RunResult r = run_zent(s, "APP", {});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(var_line(r, "EQ"), "INTEGER 1");
  EXPECT_EQ(var_line(r, "EQA"), "");
  // Two nulls compared with LE count as true, so this branch falls through.
  EXPECT_EQ(var_line(r, "NULLS"), "INTEGER 1");
  EXPECT_NE((r.screen + r.out).find("2179"), std::string::npos) << r.screen;
}

}  // namespace
}  // namespace zent::e2e
