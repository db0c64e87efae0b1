// Every wired operation of the registry, run by the real zent as a user lacking the right
// it needs: refused with its message, the three database files unchanged.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/security/e2e_programs.h"
#include "security/registry.h"
#include "vm/pending_opcodes.h"

namespace zent::e2e {
namespace {

struct Attack {
  std::string program;  // runs after SHOP is opened and the USER is an intruder
  std::string refusal;  // what the screen shows
  int times = 1;         // for each refused statement
};

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const std::map<std::string, Attack>& attacks() {
  static const std::map<std::string, Attack> m = {
      {"BUILD KEY", {lit("NAME") + lit("CUSTOMER") + "        BUILDKEY\n" + kEnd, "(41)"}},
      {"definition begin on an existing database", {lit("SHOP") + define(0x0001) + define(0x8000), "(186)"}},
      // The owner begins the block; another USER then tries each password statement.
      {"OWNER, RPW and MPW statements",
       {user_lit("boss") + lit("SHOP") + define(0x0001) + user_lit("intrude") + lit("CUSTOMER") +
            password_lit("mine") + define(0x6000) + lit("CUSTOMER") + password_lit("mine") + define(0x7000) +
            password_lit("mine") + define(0x1000) + define(0x8000),
        "(186)", 3}},
      // RULES off is refused; CASE on holds for the run but is not saved.
      {"SET RULES and the stored settings", {"        SET 85\n" + kEnd + "        SET 70\n" + kEnd, "(186)"}},
      // A pointer on the table, and a sub-select of it inside a condition on a table open to all.
      {"row pointer selection",
       {lit("#1") + lit("ST") + lit("CUSTOMER") + "        SETPTR 2, 0, none\n" + kEnd + lit("#2") + lit("ST") +
            lit("OPEN") + "        SETPTR 2, 0, where \"NO IN (SELECT NO FROM CUSTOMER)\"\n" + kEnd,
        "(41)", 2}},
      // The owner sets the pointer; the intruder then steps it.
      {"next row of a pointer",
       {user_lit("boss") + lit("#1") + lit("ST") + lit("CUSTOMER") + "        SETPTR 2, 0, none\n" + kEnd +
            user_lit("intrude") + lit("#1") + lit("ST") + "        NEXTROW 1\n" + kEnd,
        "(41)"}},
      // The intruder may neither read CUSTOMER nor change it; OPEN is open to all.
      {"APPEND: the source", {lit("CUSTOMER") + lit("OPEN") + "        APPEND none\n" + kEnd, "(41)"}},
      {"APPEND: the target", {lit("OPEN") + lit("CUSTOMER") + "        APPEND none\n" + kEnd, "(41)"}},
      {"DELETE ROWS", {lit("CUSTOMER") + "        DELROWS none\n" + kEnd, "(41)"}},
      {"CHANGE: each assigned column",
       {lit("NAME") + lit("X") + lit("CUSTOMER") + "        CHANGE 513, where \"NO > 0\"\n" + kEnd, "(41)"}},
      {"DELETE the current row, duplicates, a key",
       {lit("CUSTOMER") + "        DELETE 1\n" + kEnd + lit("NO") + lit("CUSTOMER") + "        DELETE 2\n" + kEnd,
        "(41)", 2}},
      // From the table itself, and from a pointer the intruder set on it (refused when set).
      {"PROJECT: the source",
       {lit("COPY") + lit("CUSTOMER") + "        PROJECT 0, 0, none\n" + kEnd + lit("COPY") + lit("CUSTOMER") +
            lit("NAME") + "        PROJECT 1, 0, where \"NO > 0\"\n" + kEnd,
        "(41)", 2}},
      {"statistics", {lit("NO") + lit("CUSTOMER") + "        STATS 0x21, none\n" + kEnd, "(41)"}},
      // BROWSE needs the read right; EDIT shows no column the user may neither read nor change.
      {"table editor: BROWSE reads, EDIT updates per column",
       {lit("CUSTOMER") + "        EDIT 128, 0, none\n" + kEnd + lit("CUSTOMER") + "        EDIT 0, 0, none\n" + kEnd,
        "(41)", 2}},
      {"row display", {lit("CUSTOMER") + "        SHOWROWS 0, 0, none\n" + kEnd, "(41)"}},
      {"column display",
       {lit("NAME") + "        LIT integer 10\n" + lit("CUSTOMER") + "        SHOWCOLS 0, [0], 0, none\n" + kEnd, "(41)"}},
      // The data of a table the intruder may not read, then the definition (owner only).
      {"BACKUP: the definition (owner), the data (read)",
       {lit("CUSTOMER") + "        BACKUP 24576, 0, none\n" + kEnd + "        BACKUP 0, 0, none\n" + kEnd, "(41)"}},
      {"LIST: readable tables only, rights to the owner", {lit("CUSTOMER") + "        LIST 8\n" + kEnd, "(41)"}},
      {"restore", {lit("DUMP.TXT") + "        RESTORE\n" + kEnd, "(186)"}},
      {"LOAD: insert", {lit("DATA.TXT") + lit("CUSTOMER") + "        LOAD 0\n" + kEnd, "(41)"}},
      {"REMOVE",
       {lit("OPEN") + "        REMOVE 4\n" + kEnd + lit("NO") + lit("CUSTOMER") + "        REMOVE 0\n" + kEnd,
        "(186)", 2}},
      {"RENAME",
       {lit("NO") + lit("NUM") + "        RENAME 1\n" + kEnd + lit("OPEN") + lit("SHUT") + "        RENAME 5\n" + kEnd,
        "(186)", 2}},
      {"REDEFINE", {lit("CUSTOMER") + lit("") + lit("NO") + "        REDEFINE 2\n" + kEnd, "(186)"}},
      {"PACK", {"        PACK 0\n" + kEnd, "(186)"}},
      {"RELOAD", {lit("COPY") + "        RELOAD\n" + kEnd, "(186)"}},
      {"report: the table and each lookup table",
       {lit("R1") + "        REPORT 0, none\n" + kEnd + lit("R2") + "        REPORT 0, none\n" + kEnd, "(41)", 2}},
      // Hidden rather than refused: the columns of CUSTOMER are not offered.
      {"table choice list",
       {lit("P") + lit("CUSTOMER") + "        CHOOSE 0x60\n" + kEnd, "No columns available to be choosen"}},
      // The form's table is read before anything is shown (the insert, update and delete rights of
      // a running form are the saving layer's, tested with the form run-time).
      {"ENTER through a form: insert", {lit("F1") + "        ENTER 0\n" + kEnd, "(41)"}},
      {"EDIT through a form: update per changed column, delete",
       {lit("F1") + "        EDITUSING 0, 0, none\n" + kEnd, "(41)"}},
      {"variables from a row",
       {lit("V") + lit("NAME") + lit("CUSTOMER") + "        SETVARS 1, none\n" + kEnd, "(41)"}},
  };
  return m;
}

// The key scripts of the operations that wait for a key.
std::vector<std::string> keys_for(const std::string& what) {
  if (what == "table choice list") return {"--keys", "x"};
  return {};
}

TEST(Bypass, EveryWiredOperationRefusesAUserWithoutTheRight) {
  for (const GuardedOperation& op : kGuardedOperations) {
    if (opcode_status(op.opcode) != OpcodeStatus::Wired) continue;
    SCOPED_TRACE(op.what);
    const auto it = attacks().find(op.what);
    ASSERT_NE(it, attacks().end()) << "wired without a bypass case: add one here";
    Scratch s;
    assemble(s, ".module\n" + make_shop() + "        RET\n", "MAKE");
    ASSERT_EQ(run_zent(s, "MAKE", {}).exit_code, 0);
    fill_shop(s);
    const std::vector<std::string> before = shop_files(s);
    assemble(s, ".module\n" + open_db("SHOP") + user_lit("intrude") + it->second.program + close_db() +
                    "        RET\n");
    const RunResult r = run_zent(s, "APP", keys_for(op.what));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(occurrences(r.screen, it->second.refusal), it->second.times) << r.screen;
    EXPECT_TRUE(before == shop_files(s)) << "the files changed";
  }
}

TEST(Bypass, TheOwnerPassesWhereTheIntruderIsRefused) {
  Scratch s;
  assemble(s, ".module\n" + make_shop() + "        RET\n", "MAKE");
  ASSERT_EQ(run_zent(s, "MAKE", {}).exit_code, 0);
  // The holder of the modify password may build a key; the read password may not.
  for (const auto& [who, refused] : std::vector<std::pair<std::string, bool>>{
           {"writer", false}, {"WRITER  ", false}, {"reader", true}, {"boss", false}}) {
    SCOPED_TRACE(who);
    assemble(s, ".module\n" + open_db("SHOP") + user_lit(who) + lit("NAME") + lit("CUSTOMER") +
                    "        BUILDKEY\n" + kEnd + close_db() + "        RET\n");
    const RunResult r = run_zent(s, "APP", {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.screen.find("(41)") != std::string::npos, refused) << r.screen;
  }
}

}  // namespace
}  // namespace zent::e2e
