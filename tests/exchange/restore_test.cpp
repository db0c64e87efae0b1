// The restore: a dump restores to the same database, and the line kinds and blocks are read
// by their structure.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "exchange/restore.h"
#include "console/keys.h"
#include "security/access.h"
#include "security/grant.h"
#include "storage/computed/computed.h"
#include "storage/catalog/catalog_hooks.h"
#include "security/rules.h"
#include "selection/views/views.h"
#include "storage/definitions/definitions.h"
#include "storage/definitions/definitions_hooks.h"
#include "tests/exchange/restore_fixture.h"
#include "tests/support/harness.h"

namespace zent::storage_test {
namespace {

// A database with every kind of definition and hard values, dumped, restored in another
// directory and dumped again: both dumps and the databases agree.
TEST_F(RestoreTest, DumpRestoresToTheSameDatabase) {
  ASSERT_EQ(create_database(e(), "DB"), 0);
  ColumnSpec id = integer_col("ID");
  id.key = true;
  ColumnSpec name = text_col("NAME", 12);
  name.key = true;
  const int cust = create_table(e(), "CUST", {id, name, typed_col("BAL", 6), typed_col("BORN", 4), typed_col("AT", 5),
                                              typed_col("R", 2), typed_col("X", 7), note_col("MEMO")},
                                false);
  ASSERT_GE(cust, 0);
  const int ord = create_table(e(), "ORD", {integer_col("ID"), integer_col("QTY"),
                                            ColumnSpec{"TWICE", "QTY * 2", 1, 1, false}}, false);
  ASSERT_GE(ord, 0);
  const std::string memo = std::string(1500, 'm') + "\"" + std::string(1500, 'q');
  const std::vector<std::vector<std::string>> rows = {
      {"1", "O\"Hara", "1234.5", "12/31/99", "13:05:09", "9E37", "1E-300", memo},
      {"2", "E", "-0.01", "03/15/44 BC", "00:00:00", "1.17549435E-38", "0.30000000000000004", "-0-"},
      {"3", "-0-", "", "", "", "", "", ""},
      {"4", "en", "99999999.99", "01/01/00", "23:59:59", "-1.5", "-123456789.123456789", "check"},
  };
  for (const auto& r : rows) append_texts(e(), cust, r);
  append_texts(e(), ord, {"1", "3"});
  append_texts(e(), ord, {"4", "7"});
  ASSERT_EQ(define_view(e(), "V1", {"ID", "NAME"}, {"CUST"}, std::nullopt), 0);
  ASSERT_EQ(define_view(e(), "V2", {"ID", "NAME", "QTY"}, {"CUST", "ORD"}, std::string("ID GT 1 AND NAME NE \"x y\"")),
            0);
  ASSERT_EQ(set_table_password(e(), "ORD", scrambled("RD PW=1"), false, false), 0);
  GrantRequest g;
  g.users = {scrambled("JOE")};
  g.table = "CUST";
  g.rights = {kGrantUpdate};
  g.update_columns = {"NAME", "BAL"};
  ASSERT_EQ(grant_rights(e(), g), 1);
  ASSERT_EQ(define_begin(e(), std::nullopt), 0);
  ASSERT_GE(rule_define(e(), "QTY must be positive", {RuleEntry{0, "QTY", "ORD", kRuleGt, "", "", "0"}}), 0);
  ASSERT_EQ(define_end(e()), 0);
  ASSERT_EQ(set_owner_password(e(), scrambled("BOSS MAN"), false), 0);
  e().values.null_text = "NIL";
  e().values.fmt.blank = '#';
  const std::string first = dump_all();
  ASSERT_EQ(take_error(), 0) << screen();
  close_database(e());

  restore(first);
  EXPECT_EQ(other->vm.pending_error, 0) << screen_text(other->console);
  const std::string second = dump_other();
  EXPECT_EQ(joined(lines(second)), joined(lines(first))) << screen_text(other->console);
  close_database(*other);
  EXPECT_TRUE(zdb_sound(dir2 + "/DB"));
  EXPECT_NE(screen_text(other->console).find(" Switch input back to keyboard"), std::string::npos);
}

// Written by hand: blocks whose names are line kinds, a DEFINE with a directory, an "=" in
// a computed expression, a password with a blank and "=", a joined column line, a
// PASSWORDS block ended by a line of another kind.
TEST_F(RestoreTest, BlocksAreReadByTheirStructure) {
  const std::string text =
      "DEFINE C:\\OLD\\PLACE\\SHOP\r\n"
      "OWNER BOSS\r\n"
      "COLUMNS\r\n"
      "END       INTEGER \r\n"
      "USER      TEXT       10\r\n"
      "FLAG     =IFEQ(END,1,\"x=y\",\"z\")  TEXT        3\r\n"
      "LONGNAME  TE+\r\n"
      "XT        20\r\n"
      "TABLES\r\n"
      "DEFINE   WITH +\r\n"
      "END      +\r\n"
      "USER     +\r\n"
      "FLAG     +\r\n"
      "LONGNAME\r\n"
      "PASSWORDS\r\n"
      "RPW FOR DEFINE   IS a b=c\r\n"
      "SET BLANK=#\r\n"
      "MPW FOR DEFINE   IS lost\r\n"
      "END\r\n"
      "LOAD  DEFINE\r\n"
      "1,\"a\",-0-,\"b\"\r\n"
      "\"E\",\"x\",-0-,\"y\"\r\n"
      "END\r\n";
  restore(text);
  Engine& o = *other;
  ASSERT_TRUE(o.storage.open) << screen_text(o.console);
  int t = -1;
  ASSERT_EQ(find_table(o, "DEFINE", &t), kTableFound) << screen_text(o.console);
  const TableLayout l = table_layout(o, t);
  ASSERT_EQ(l.columns.size(), 4u);
  EXPECT_EQ(l.columns[1].type, T_TEXT);
  EXPECT_EQ(l.columns[3].length, 20);
  EXPECT_NE(computed_text(o, t, l.columns[2].column).find("\"x=y\",\"z\")"), std::string::npos);
  EXPECT_EQ(current_user(o), "BOSS");  // the column USER set no USER
  // The read password holds the whole rest of its line; the MPW line after SET BLANK= is
  // outside the block.
  ASSERT_TRUE(set_user_clear(o, "a"));
  EXPECT_FALSE(may_access(o, t, AccessKind::Read));
  ASSERT_TRUE(set_user_clear(o, "a b=c"));
  EXPECT_TRUE(may_access(o, t, AccessKind::Read));
  const TableInfo info = table_info_load(o, t);
  uint8_t none[8];
  password_stored_form(o, "NONE", none);
  EXPECT_EQ(std::memcmp(info.modify_password.data(), none, 8), 0);
  EXPECT_EQ(info.row_count, 1) << screen_text(o.console);
}

// A null text that a loader reads as a command row ("E" ends the rows, "C" checks rules, "F"
// fills, "N" switches either off): a null first value must still load as null, and the rows
// after it must all arrive.
TEST_F(RestoreTest, NullTextThatIsACommandWordRoundTrips) {
  const char* const kNullTexts[] = {"E", "EN", "END", "C", "CH", "F", "N", "NO", "-0-"};
  int n = 0;
  for (const char* null_text : kNullTexts) {
    SCOPED_TRACE(null_text);
    const std::string db = "N" + std::to_string(n++);
    ASSERT_EQ(create_database(e(), db), 0);
    const int two = create_table(e(), "TWO", {text_col("A", 5), integer_col("B")}, false);
    const int one = create_table(e(), "ONE", {integer_col("A")}, false);
    for (const auto& r : std::vector<std::vector<std::string>>{{"", "1"}, {"x", "2"}, {"", ""}, {"y", ""}})
      append_texts(e(), two, r);
    for (const auto& r : std::vector<std::vector<std::string>>{{""}, {"3"}, {""}}) append_texts(e(), one, r);
    const auto want_two = scan_all(e(), two), want_one = scan_all(e(), one);
    e().values.null_text = null_text;
    const std::string text = dump_all();
    ASSERT_EQ(take_error(), 0) << screen();
    close_database(e());

    restore(text);
    Engine& o = *other;
    ASSERT_TRUE(o.storage.open) << screen_text(o.console);
    EXPECT_EQ(o.values.null_text, null_text);
    int t = -1;
    ASSERT_EQ(find_table(o, "TWO", &t), kTableFound);
    EXPECT_EQ(scan_all(o, t), want_two) << text;
    ASSERT_EQ(find_table(o, "ONE", &t), kTableFound);
    EXPECT_EQ(scan_all(o, t), want_one) << text;
    close_database(o);
    e().values.null_text = "-0-";
  }
}

TEST_F(RestoreTest, MissingFileAndTheExitAnswer) {
  std::string error;
  ASSERT_TRUE(parse_key_script("[Enter]", other->console.script.keys, error));
  restore_database(*other, "NOPE.TXT");
  EXPECT_EQ(other->vm.pending_error, 2077);
  other->vm.pending_error = 0;
  ASSERT_TRUE(parse_key_script("e[Enter]", other->console.script.keys, error));
  restore_database(*other, "NOPE.TXT");
  EXPECT_EQ(other->vm.pending_error, 0);
  const std::string s = screen_text(other->console);
  EXPECT_NE(s.find("Please insert next disk..."), std::string::npos);
  EXPECT_NE(s.find("Press [ENTER] to continue, or E to exit."), std::string::npos);
}

}  // namespace
}  // namespace zent::storage_test
