// A conditional branch whose condition is a plain comparison (`name op constant`, `name op
// name`), or a few joined by AND and OR, is tested without running its piece. The same program with a no-op before each
// condition end (a form that always runs) must show and leave exactly the same: every
// result, every error message, every variable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace zent::e2e {
namespace {

std::string assign(const std::string& var, const std::string& value) {
  return "        LIT text \"" + var + "\"\n        LIT " + value + "\n        ASSIGN\n        STEND\n";
}
std::string var(const std::string& op, const std::string& name) {
  return "        LIT text \"" + name + "\"\n        " + op + "\n";
}

struct Piece {
  const char* what;
  std::string left, right;  // the operands' code
  const char* compare;
  const char* end;          // CONDEND or CONDNOT
  const char* result;       // R<i> afterwards: 1 the condition held, 0 the branch was taken
};

std::string program(const std::vector<Piece>& pieces, bool plain, const std::string& settings) {
  std::string src = ".module\n" + settings + assign("I", "integer 5") + assign("N", "integer 10") + assign("D", "double 2.5") +
                    assign("T", "text \"abc\"") + assign("U", "text \"abd\"") + assign("DT", "date 40000") +
                    "        LIT text \"Z\"\n        DECLARE 1\n        STEND\n";
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string k = std::to_string(i);
    src += "        PUSHREL c" + k + "\n        BRANCH no" + k + "\n" + assign("R" + k, "integer 1") +
           "        JMP done" + k + "\nno" + k + ":\n" + assign("R" + k, "integer 0") + "done" + k + ":\n";
  }
  src += "        RET\n";
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    src += "c" + std::to_string(i) + ":\n" + p.left + p.right + "        " + p.compare + "\n" + (plain ? "" : "        NOP\n") +
           "        " + p.end + "\n";
  }
  return src;
}

TEST(ConditionBranch, APlainConditionTestedDirectlyActsAsItsPieceRun) {
  const std::vector<Piece> pieces = {
      {"two variables", var("VAR", "I"), var("VAR", "N"), "LT", "CONDEND", "1"},
      {"a variable and a literal", var("VAR", "I"), "        LIT integer 10\n", "GT", "CONDEND", "0"},
      {"a double and a one-byte integer", var("VAR", "D"), "        INT8 2\n", "GE", "CONDEND", "1"},
      {"types that only a converting comparison accepts", var("VAR", "D"), "        INT8 2\n", "EQA", "CONDEND", "0"},
      {"a null and zero", var("VARZ", "Z"), "        ZERO\n", "EQ", "CONDEND", "0"},
      {"a null is not equal", var("VAR", "Z"), "        LIT integer 3\n", "NE", "CONDEND", "1"},
      {"two texts", var("VAR", "T"), var("VAR", "U"), "LT", "CONDEND", "1"},
      {"a missing variable", var("VAR", "NOSUCH"), "        INT8 1\n", "LT", "CONDEND", "0"},
      {"a missing variable read as its name", var("VARORNAME", "NOSUCH"), "        INT8 1\n", "GT", "CONDEND", ""},
      {"a system name", var("VAR", "#PI"), "        INT8 3\n", "GT", "CONDEND", "1"},
      {"a date with an integer", var("VAR", "DT"), var("VAR", "I"), "LT", "CONDEND", "0"},
      {"the negated end", var("VAR", "I"), var("VAR", "N"), "LT", "CONDNOT", "0"},
      {"a name longer than a variable's", var("VARZ", "ABCDEFGHI"), "        INT8 1\n", "LT", "CONDEND", "0"},
  };
  // As they start, and with null_as_zero on (SET group 2 item 12), where VARZ reads Z as 0.
  for (const std::string settings : {"", "        SET 88\n        STEND\n"}) {
    SCOPED_TRACE(settings.empty() ? "settings as they start" : "null_as_zero on");
    Scratch a, b;  // one stem in two places: %0-0 differs only by the directory
    assemble(a, program(pieces, true, settings));
    assemble(b, program(pieces, false, settings));
    RunResult plain = run_zent(a, "APP", {});
    RunResult runs = run_zent(b, "APP", {});
    plain.vars.replace(plain.vars.find(a.dir()), a.dir().size(), b.dir());
    ASSERT_EQ(runs.exit_code, 0) << runs.err << runs.screen;
    EXPECT_EQ(plain.exit_code, runs.exit_code);
    EXPECT_EQ(plain.screen, runs.screen);
    EXPECT_EQ(plain.vars, runs.vars);
    for (size_t i = 0; i < pieces.size(); ++i) {
      std::string want = pieces[i].result;
      if (i == 4 && !settings.empty()) want = "1";
      if (want.empty()) continue;
      EXPECT_EQ(var_line(runs, "R" + std::to_string(i)), "INTEGER " + want) << pieces[i].what;
    }
  }
}

// Comparisons joined by AND, OR, ANDNOT and ORNOT: tested in order, stopping where the piece
// stops, so a term the piece never reaches (a missing variable here) changes nothing.
TEST(ConditionBranch, JoinedComparisonsTestedDirectlyActAsTheirPieceRun) {
  struct Term {
    std::string left, right;
    const char* compare;
  };
  const Term lt{var("VAR", "I"), var("VAR", "N"), "LT"};          // holds
  const Term gt{var("VAR", "I"), var("VAR", "N"), "GT"};          // fails
  const Term eq{var("VAR", "I"), "        INT8 5\n", "EQ"};       // holds
  const Term missing{var("VAR", "NOSUCH"), "        INT8 1\n", "LT"};  // an error where reached
  const Term texts{var("VAR", "T"), var("VAR", "U"), "LT"};       // holds; left to the piece
  // The terms joined by ops[i] between term i and term i + 1, then `end`.
  auto joined = [](const char* what, const std::vector<Term>& terms, const std::vector<const char*>& ops,
                   const char* end, const char* result) {
    std::string before;
    for (size_t i = 0; i + 1 < terms.size(); ++i)
      before += terms[i].left + terms[i].right + "        " + terms[i].compare + "\n        " + ops[i] + "\n";
    return Piece{what, before + terms.back().left, terms.back().right, terms.back().compare, end, result};
  };
  const std::vector<Piece> pieces = {
      joined("AND of two that hold", {lt, eq}, {"AND"}, "CONDEND", "1"),
      joined("AND stops at the first that fails", {gt, missing}, {"AND"}, "CONDEND", "0"),
      joined("AND reaches a missing variable", {lt, missing}, {"AND"}, "CONDEND", ""),
      joined("OR stops at the first that holds", {lt, missing}, {"OR"}, "CONDEND", "1"),
      joined("OR of two that fail", {gt, gt}, {"OR"}, "CONDEND", "0"),
      joined("ANDNOT", {gt, eq}, {"ANDNOT"}, "CONDEND", "1"),
      joined("ANDNOT of a term that holds", {lt, missing}, {"ANDNOT"}, "CONDEND", "0"),
      joined("ORNOT stops where the term fails", {gt, missing}, {"ORNOT"}, "CONDEND", "1"),
      joined("ORNOT of a term that holds", {lt, gt}, {"ORNOT"}, "CONDEND", "0"),
      joined("a text term reached", {lt, texts}, {"AND"}, "CONDEND", "1"),
      joined("three terms, the negated end", {gt, gt, eq}, {"OR", "OR"}, "CONDNOT", "0"),
      joined("four terms", {lt, eq, lt, eq}, {"AND", "AND", "AND"}, "CONDEND", "1"),
      joined("five terms: more than a plan holds", {lt, eq, lt, eq, gt}, {"AND", "AND", "AND", "AND"}, "CONDEND", "0"),
  };
  for (const std::string settings : {"", "        SET 88\n        STEND\n"}) {
    SCOPED_TRACE(settings.empty() ? "settings as they start" : "null_as_zero on");
    Scratch a, b;
    assemble(a, program(pieces, true, settings));
    assemble(b, program(pieces, false, settings));
    RunResult plain = run_zent(a, "APP", {});
    RunResult runs = run_zent(b, "APP", {});
    plain.vars.replace(plain.vars.find(a.dir()), a.dir().size(), b.dir());
    ASSERT_EQ(runs.exit_code, 0) << runs.err << runs.screen;
    EXPECT_EQ(plain.exit_code, runs.exit_code);
    EXPECT_EQ(plain.screen, runs.screen);
    EXPECT_EQ(plain.vars, runs.vars);
    for (size_t i = 0; i < pieces.size(); ++i)
      if (*pieces[i].result)
        EXPECT_EQ(var_line(runs, "R" + std::to_string(i)), std::string("INTEGER ") + pieces[i].result) << pieces[i].what;
  }
}

}  // namespace
}  // namespace zent::e2e
