// The dispatch loop runs the instructions of computing loops itself and leaves every other
// case to the instruction's handler; a trace makes every instruction go through its handler.
// Each program runs with and without a trace: the variables and the screen must be the same,
// and hold the values the rules give (so that both ways cannot be wrong alike).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/harness.h"

namespace zent::e2e {
namespace {

// `var` = the instructions in `expr` (which push one value).
std::string set(const std::string& var, const std::string& expr) {
  return "        LIT text \"" + var + "\"\n" + expr + "        ASSIGN\n        STEND\n";
}
std::string lit(const std::string& v) { return "        LIT " + v + "\n"; }
std::string var(const std::string& name) { return "        LIT text \"" + name + "\"\n        VAR\n"; }
std::string op(const char* mnemonic) { return std::string("        ") + mnemonic + "\n"; }

struct Case {
  const char* what;
  std::string body;
  std::vector<std::pair<std::string, std::string>> expect;  // variable, --vars line
};

TEST(HotPaths, TheLoopsOwnInstructionsGiveWhatTheirHandlersGive) {
  const std::vector<Case> cases = {
      {"INTEGER sums and products at their limits",
       set("A", lit("integer 999999999") + "        INT8 1\n" + op("ADD")) +
           set("B", lit("integer -999999999") + "        INT8 1\n" + op("SUB")) +
           set("C", lit("integer 999999998") + "        INT8 1\n" + op("ADD")) +
           set("M", lit("integer 40000") + lit("integer 30000") + op("MUL")) +
           set("P", lit("integer 31622") + lit("integer 31622") + op("MUL")) +
           set("Z", "        ZERO\n" + lit("integer 7") + op("SUB")),
       {{"A", "INTEGER -0-"}, {"B", "INTEGER -0-"}, {"C", "INTEGER 999999999"}, {"M", "DOUBLE 1200000000"},
        {"P", "INTEGER 999950884"}, {"Z", "INTEGER -7"}}},
      {"DOUBLEs, mixed operands and a result that is not finite",
       set("D", "        INT8 1\n" + lit("double 0.5") + op("ADD")) + set("E", lit("double 0.5") + "        INT8 4\n" + op("MUL")) +
           set("F", lit("double 1e308") + lit("double 1e308") + op("ADD")) +
           set("R", lit("real 1.5") + "        INT8 2\n" + op("MUL")),
       {{"D", "DOUBLE 1.5"}, {"E", "DOUBLE 2"}, {"F", "DOUBLE -0-"}, {"R", "DOUBLE 3"}}},
      {"nulls, conversions on assignment, a variable assigned to itself, texts",
       "        LIT text \"N\"\n        DECLARE 1\n        STEND\n" + set("Q", var("N") + "        INT8 1\n" + op("ADD")) +
           set("X", "        INT8 5\n") + set("X", lit("double 2.25")) + set("X", var("X")) +
           set("Y", var("X") + var("X") + op("ADD")) + set("S", lit("text \"ab\"")) + set("T", var("S")) +
           set("S", "        INT8 3\n"),
       {{"Q", "INTEGER -0-"}, {"X", "INTEGER 2"}, {"Y", "INTEGER 4"}, {"S", "TEXT 3"}, {"T", "TEXT ab"}}},
      {"a variable that does not exist ends the program with its message",
       set("G", "        INT8 1\n") + set("H", var("NOPE") + "        INT8 1\n" + op("ADD")) + set("G", "        INT8 2\n"),
       {{"G", "INTEGER 1"}, {"H", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch s;
    assemble(s, ".module\n" + c.body + "        RET\n");
    const RunResult plain = run_zent(s, "APP", {});
    const RunResult traced = run_zent(s, "APP", {"--trace", s.path("trace")});
    EXPECT_EQ(plain.exit_code, traced.exit_code);
    EXPECT_EQ(plain.vars, traced.vars);
    EXPECT_EQ(plain.screen, traced.screen);
    for (const auto& [name, line] : c.expect) EXPECT_EQ(var_line(plain, name), line) << name;
  }
}

// A loop whose conditions take both ways of a branch: plain comparisons (tested without
// running the piece), a comparison with a text (the piece runs), and a condition that
// aborts on a missing variable (the branch is not taken).
TEST(HotPaths, BranchesTakenWithoutRunningTheirConditionGoWhereTheConditionSends) {
  Scratch s;
  assemble(s, ".module\n" + set("I", "        ZERO\n") + set("K", "        ZERO\n") + set("T", "        ZERO\n") +
                  "loop:   PUSHREL more\n        BRANCH done\n" +
                  set("I", var("I") + "        INT8 1\n" + op("ADD")) +
                  "        PUSHREL odd\n        BRANCH even\n" + set("K", var("K") + var("I") + op("ADD")) +
                  "even:   PUSHREL text\n        BRANCH notext\n" + set("T", var("T") + "        INT8 1\n" + op("ADD")) +
                  "notext: PUSHREL missing\n        BRANCH nomissing\n" + set("K", lit("integer -1")) +
                  "nomissing: JMP loop\ndone:   RET\n"
                  "more:   LIT text \"I\"\n        VAR\n        INT8 9\n        LT\n        CONDEND\n"
                  "odd:    LIT text \"I\"\n        VAR\n        INT8 2\n        LT\n        CONDNOT\n"
                  "text:   LIT text \"I\"\n        VAR\n        LIT text \"5\"\n        EQ\n        CONDEND\n"
                  "missing: LIT text \"NOPE\"\n        VAR\n        INT8 1\n        EQ\n        CONDEND\n");
  const RunResult plain = run_zent(s, "APP", {});
  const RunResult traced = run_zent(s, "APP", {"--trace", s.path("trace")});
  ASSERT_EQ(plain.exit_code, 0) << plain.err << plain.screen;
  EXPECT_EQ(plain.vars, traced.vars);
  EXPECT_EQ(var_line(plain, "I"), "INTEGER 9");
  EXPECT_EQ(var_line(plain, "K"), "INTEGER 44");  // 2 + 3 + ... + 9
  EXPECT_EQ(var_line(plain, "T"), "INTEGER 1");
}

}  // namespace
}  // namespace zent::e2e
