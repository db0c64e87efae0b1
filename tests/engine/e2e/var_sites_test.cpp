// Variable instructions remember the entry their name found at each code site; every event
// that can change what a name finds must make the site look again. Each program reads or
// assigns through one site before and after such an event, with the old entry taken by
// another variable where it can be, so that a stale entry shows as a wrong value.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/harness.h"

namespace zent::e2e {
namespace {

std::string assign(const std::string& var, const std::string& value) {
  return "        LIT text \"" + var + "\"\n        LIT " + value + "\n        ASSIGN\n        STEND\n";
}
// `var` = the result of the code piece at `label` (a call that reads nothing from the code file).
std::string call_piece(const std::string& var, const std::string& label) {
  return "        LIT text \"" + var + "\"\n        PUSHREL " + label + "\n        ASSIGNCODE\n        STEND\n";
}
std::string clear(const std::string& var) { return "        LIT text \"" + var + "\"\n        CLEAR 1\n        STEND\n"; }

// The sites: `get` reads X, `set` assigns 9 to X, `gett` reads the text T, `getp` reads %1.
const std::string kPieces =
    "get:    LIT text \"X\"\n        VAR\n        RETVAL\n"
    "set:    LIT text \"X\"\n        INT8 9\n        ASSIGN\n        INT8 0\n        RETVAL\n"
    "gett:   LIT text \"T\"\n        VAR\n        RETVAL\n"
    "getp:   LIT text \"%1\"\n        VAR\n        RETVAL\n";

struct Case {
  const char* event;
  std::string body;  // the start block before the pieces
  std::vector<std::string> options;
  std::vector<std::pair<std::string, std::string>> expect;  // variable, --vars line
};

TEST(VarSites, ASiteFindsItsVariableAgainAfterEveryChangeOfTheStore) {
  // A heap of 48 bytes, emptied first: A, T, B and R1 take 36; W fits neither the hole A
  // leaves nor the rest, only the two joined by a compaction, which moves T's block.
  const std::string small_heap = ".text_heap_size 48\n";
  const std::vector<Case> cases = {
      {"removed and made again, its old entry taken by another",
       assign("X", "integer 1") + call_piece("R1", "get") + clear("X") + assign("Y", "integer 2") +
           assign("X", "integer 3") + call_piece("R2", "get") + call_piece("Q", "set") + call_piece("R3", "get"),
       {},
       {{"R1", "INTEGER 1"}, {"R2", "INTEGER 3"}, {"R3", "INTEGER 9"}, {"X", "INTEGER 9"}, {"Y", "INTEGER 2"}}},
      {"the whole store cleared",
       assign("X", "integer 1") + call_piece("R1", "get") + call_piece("Q", "set") +
           "        CLEAR 0\n        STEND\n" + assign("Y", "integer 2") + assign("X", "integer 3") +
           call_piece("R2", "get") + call_piece("Q", "set"),
       {},
       {{"R2", "INTEGER 3"}, {"X", "INTEGER 9"}, {"Y", "INTEGER 2"}}},
      {"a variable made where the name found none",  // no parameter %1-0: the first read fails
       call_piece("R1", "getp") + assign("%1", "integer 5") + call_piece("R2", "getp"),
       {},
       {{"R1", ""}, {"R2", "INTEGER 5"}}},
      {"declared as another type",
       assign("X", "integer 7") + call_piece("R1", "get") + "        LIT text \"X\"\n        DECLARE 7\n        STEND\n" +
           call_piece("R2", "get"),
       {},
       {{"R1", "INTEGER 7"}, {"R2", "DOUBLE 7"}}},
      {"the text heap compacted",
       "        CLEAR 0\n        STEND\n" + assign("A", "text \"aaaaaaaa\"") + assign("T", "text \"tt\"") + assign("B", "text \"bbbbbbbb\"") +
           call_piece("R1", "gett") + clear("A") + assign("W", "text \"wwwwwwwwwwwwwwww\"") + call_piece("R2", "gett"),
       {},
       {{"R1", "TEXT tt"}, {"R2", "TEXT tt"}, {"W", "TEXT wwwwwwwwwwwwwwww"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    Scratch s;
    const bool heap = std::string(c.event).find("heap") != std::string::npos;
    assemble(s, (heap ? small_heap : "") + ".module\n" + c.body + "        RET\n" + kPieces);
    const RunResult r = run_zent(s, "APP", c.options);
    ASSERT_EQ(r.exit_code, 0) << r.err << r.screen;
    for (const auto& [var, line] : c.expect) EXPECT_EQ(var_line(r, var), line) << var;
  }
}

// Module M reads %1 at one site, calls itself once with %1 + 1, and reads %1 at a second
// site after the call returns. The blocks stay resident, so only the parameter level tells
// the levels' %1 apart.
TEST(VarSites, ASiteReadsTheParameterOfTheLevelThatRunsIt) {
  Scratch s;
  const std::string read_into_s = "        LIT text \"S\"\n        LIT text \"S\"\n        VAR\n        INT8 10\n        MUL\n"
                                  "        LIT text \"%1\"\n        VAR\n        ADD\n        ASSIGN\n        STEND\n";
  assemble(s, ".code_mode 0\n.module\n" + assign("S", "integer 0") + assign("D", "integer 0") +
                  "        LIT text \"M\"\n        INT8 1\n        RUN 1\n        STEND\n        RET\n"
                  ".module M\n"
                  "        LIT text \"D\"\n        LIT text \"D\"\n        VAR\n        INT8 1\n        ADD\n"
                  "        ASSIGN\n        STEND\n" +
                  read_into_s +
                  "        PUSHREL deeper\n        BRANCH back\n"
                  "        LIT text \"M\"\n        LIT text \"%1\"\n        VAR\n        INT8 1\n        ADD\n"
                  "        RUN 1\n        STEND\n" +
                  "back:\n" + read_into_s + "        RET\n" +
                  "deeper: LIT text \"D\"\n        VAR\n        INT8 2\n        LT\n        CONDEND\n");
  const RunResult r = run_zent(s, "APP", {});
  ASSERT_EQ(r.exit_code, 0) << r.err << r.screen;
  EXPECT_EQ(var_line(r, "S"), "INTEGER 1221");
}

// P1 and P2 are read to the same place in turn; the name at one address is X in one and Y
// in the other.
TEST(VarSites, ASiteInABlockReadOverAnotherFindsTheNewBlocksName) {
  Scratch s;
  std::string src = ".module\n" + assign("X", "integer 1") + assign("Y", "integer 2") + assign("S", "integer 0");
  for (int i = 0; i < 2; ++i)
    for (const char* m : {"P1", "P2"}) src += "        LIT text \"" + std::string(m) + "\"\n        RUN 0\n        STEND\n";
  src += "        RET\n";
  for (const char* v : {"X", "Y"}) {
    src += std::string(".module ") + (v[0] == 'X' ? "P1" : "P2") + "\n" +
           "        LIT text \"S\"\n        LIT text \"S\"\n        VAR\n        INT8 10\n        MUL\n"
           "        LIT text \"" + v + "\"\n        VAR\n        ADD\n        ASSIGN\n        STEND\n"
           "        RET\n        .byte 0";
    for (int i = 0; i < 600; ++i) src += ",0";
    src += "\n";
  }
  assemble(s, src);
  for (const char* area : {"100000", "700"}) {
    const RunResult r = run_zent(s, "APP", {"--code-area", area});
    ASSERT_EQ(r.exit_code, 0) << area << r.err << r.screen;
    EXPECT_EQ(var_line(r, "S"), "INTEGER 1212") << area;
  }
}

}  // namespace
}  // namespace zent::e2e
