// LIST: the layouts of the table summary, table details, column definitions, rules, views
// and rights, the paging, and the tables never listed.
#include <gtest/gtest.h>

#include "console/keys.h"
#include "security/grant.h"
#include "security/passwords.h"
#include "security/rules.h"
#include "security/scramble.h"
#include "selection/views/views.h"
#include "storage/definitions/definitions.h"
#include "storage/definitions/definitions_hooks.h"
#include "tests/support/storage_fixture.h"
#include "utilities/db_listings.h"

namespace zent::storage_test {
namespace {

// Builds a small database SHOP for each test, runs a listing on it and compares the text, mostly
// in full, so blanks and line ends count. Most tests go through listed, which sends the listing to
// a file and gives back its text. A listing that is refused leaves its number in the engine's
// pending error, which take_error reads and clears; call it after the listing and before the next
// check of that error. The paging test writes to the screen instead and answers the pauses with
// scripted keys.
class ListTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    e().vm.call_code_depth = 1;
    ASSERT_EQ(create_database(e(), "C:\\SHOP"), 0);
  }
  // Scrambles each character with the password key and its position, so equal letters at different
  // places are scrambled separately. The grants and the password calls below are given names and
  // passwords in this form, while set_user_clear and the rights filter get them in clear.
  std::string scrambled(std::string_view clear) {
    std::string s;
    for (size_t i = 0; i < clear.size(); ++i) s += char(scramble_char(password_key(e()), i, uint8_t(clear[i])));
    return s;
  }
  // The listing written to a file (no paging while the screen is off).
  std::string listed(int kind, std::optional<std::string_view> name = std::nullopt) {
    select_output(e(), "LIST.TXT");
    list_database(e(), kind, name);
    // The output is closed before the file is read back, so that the text is complete; the screen
    // is then switched on again for whatever the test does next.
    close_output(e());
    e().console.screen_on = true;
    const Bytes b = read_file("LIST.TXT");
    std::string s;
    // Carriage returns and the 0x1A end mark are dropped, so the expected texts need only plain
    // line ends.
    for (uint8_t c : b)
      if (c != '\r' && c != 0x1a) s += char(c);
    return s;
  }
  int take_error() {
    const int n = e().vm.pending_error;
    // Without the reset, a later check could pass or fail on this old error.
    e().vm.pending_error = 0;
    e().vm.text_error = false;
    return n;
  }
};

// VIEWS and VIEWWHER are listed like other tables; COMPCOLS and PASSTAB never.
TEST_F(ListTest, SummaryTwoTablesALineWithViewsWithoutRows) {
  ColumnSpec id = integer_col("ID");
  const int a = create_table(e(), "ALPHA", {id, text_col("NAME", 10)}, false);
  create_table(e(), "BETA", {integer_col("N")}, false);
  append_texts(e(), a, {"1", "x"});
  append_texts(e(), a, {"2", "y"});
  // A view without a condition adds a row to VIEWS but none to VIEWWHER, hence their 1 and 0 rows
  // below. V itself has a column count but no row count, shown as N/A.
  ASSERT_EQ(define_view(e(), "V", {"ID"}, {"ALPHA"}, std::nullopt), 0);
  EXPECT_EQ(listed(0),
            "\n"
            "   Tables in the Database SHOP\n"
            "\n"
            "\n"
            "   Name    Columns   Rows               Name    Columns   Rows\n"
            "\n"
            "\n"
            "   ALPHA         2      2               BETA          1      0\n"
            "   VIEWS         3      1               VIEWWHER      2      0\n"
            "   V             1    N/A\n");
}

TEST_F(ListTest, TableDetailsAndColumnsByName) {
  ColumnSpec id = integer_col("ID");
  id.key = true;
  // The expression of TOTAL is long on purpose: it must not fit in the 20 characters the listing
  // gives to one line.
  const int t = create_table(e(), "ORD", {id, text_col("NAME", 10),
                                          ColumnSpec{"TOTAL", "ID * 1000 + ID * 100 + ID * 10 + ID", 1, 1, false}},
                             false);
  create_table(e(), "CUST", {integer_col("ID")}, false);
  append_texts(e(), t, {"1", "a"});
  // Only the read password is set, so the listing must say Yes for reading and No for modifying.
  ASSERT_EQ(set_table_password(e(), "ORD", scrambled("RD"), false, false), 0);
  // The expected text is built from the expression as stored, not as typed above; TOTAL is the
  // third column, hence first_column + 2. The check on its size makes sure that at least one
  // continuation line is tested.
  const std::string expr = computed_text(e(), t, table_info_load(e(), t).first_column + 2);
  ASSERT_GT(expr.size(), 20u);
  const std::string pad(45, ' ');
  std::string want =
      "\n"
      "   Table: ORD             No lock(s)\n"
      "   Read Password: Yes\n"
      "   Modify Password: No \n"
      "\n"
      "   Column definitions\n"
      "   # Name     Type     Length         Key   Expression\n"
      "   1 ID       INTEGER                 yes    \n"
      "   2 NAME     TEXT      10 characters        \n"
      "   3 TOTAL    INTEGER                        " + expr.substr(0, 20) + "\n";
  // The rest of the expression follows in pieces of 20, each under the first because of the 45
  // blanks. A text of 35 characters, for example, gives lines of 20 and 15.
  for (size_t at = 20; at < expr.size(); at += 20) want += pad + expr.substr(at, 20) + "\n";
  want += "\n   Current number of rows:      1\n";
  EXPECT_EQ(listed(8, "ORD"), want);

  const std::string cols = listed(2);
  // ID exists in both tables: its name and type are shown once, and the line for CUST starts with
  // 38 blanks, which puts the table name under ORD.
  EXPECT_NE(cols.find("     ID       INTEGER                 ORD       yes    \n" + std::string(38, ' ') +
                      "CUST             \n"),
            std::string::npos)
      << cols;
  // Asking for COMPCOLS by name is refused with 41, not with the 2038 of a name that no table has.
  listed(8, "COMPCOLS");
  EXPECT_EQ(take_error(), 41);
  listed(8, "NOPE");
  EXPECT_EQ(take_error(), 2038);
}

TEST_F(ListTest, NineViewsSixToALine) {
  create_table(e(), "T", {integer_col("ID")}, false);
  // With no view defined yet the listing ends in error 43.
  listed(10);
  EXPECT_EQ(take_error(), 43);
  for (int i = 1; i <= 9; ++i) ASSERT_EQ(define_view(e(), "V" + std::to_string(i), {"ID"}, {"T"}, std::nullopt), 0);
  EXPECT_EQ(listed(10),
            "   Views in the Database SHOP\n\n\n"
            "   V1         V2         V3         V4         V5         V6\n"
            "   V7         V8         V9\n");
  ASSERT_EQ(define_view(e(), "W", {"ID"}, {"T"}, std::string("ID GT 3")), 0);
  EXPECT_EQ(listed(11, "W"), "\nView: W\n   ID from T\n WHERE ID GT 3 \n");
}

TEST_F(ListTest, RulesWithTheSettingLine) {
  create_table(e(), "ORD", {integer_col("QTY"), integer_col("MAX")}, false);
  ASSERT_EQ(define_begin(e(), std::nullopt), 0);
  // Both entries belong to one rule and print as two lines joined by AND. The first compares QTY
  // with the constant 0, the second with another column, so it fills the column and table fields
  // and leaves the value empty.
  ASSERT_GE(rule_define(e(), "QTY within MAX",
                        {RuleEntry{0, "QTY", "ORD", kRuleGt, "", "", "0"}, RuleEntry{0, "QTY", "ORD", kRuleLea, "MAX", "ORD", ""}}),
            0);
  ASSERT_EQ(define_end(e()), 0);
  EXPECT_EQ(listed(6),
            "(RULES    ) ON  Check data validation RULES\n"
            "RULE 1           QTY IN ORD GT 0\n"
            "        AND     QTY IN ORD LEA MAX IN ORD\n"
            "    Message:QTY within MAX\n");
}

TEST_F(ListTest, RightsForTheOwnerWithFilters) {
  create_table(e(), "T", {integer_col("A"), integer_col("B")}, false);
  GrantRequest g;
  g.users = {scrambled("JOE")};
  g.table = "T";
  g.rights = {kGrantUpdate};
  g.update_columns = {"A", "B"};
  ASSERT_EQ(grant_rights(e(), g), 1);
  g.users = {scrambled("ANN")};
  g.rights = {kGrantSelect};
  // The request is used again for ANN, so the columns of JOE's update right must be cleared first.
  g.update_columns.clear();
  ASSERT_EQ(grant_rights(e(), g), 1);
  auto rights = [&](const RightsFilter& f) {
    select_output(e(), "R.TXT");
    list_rights(e(), f);
    close_output(e());
    e().console.screen_on = true;
    const Bytes b = read_file("R.TXT");
    std::string s;
    for (uint8_t c : b)
      if (c != '\r' && c != 0x1a) s += char(c);
    return s;
  };
  const std::string head =
      "           User ID        Table         Access        Column\n"
      "           --------      --------      --------      --------\n";
  // A right limited to columns takes a line for each column; from the second on, only the column
  // name is printed, after 53 blanks.
  const std::string joe = "           JOE           T             UPDATE        A\n" + std::string(53, ' ') + "B\n";
  const std::string ann = "           ANN           T             SELECT\n";
  EXPECT_EQ(rights({}), head + joe + ann);
  EXPECT_EQ(rights({std::nullopt, std::string("ANN"), 0}), head + ann);
  // The 8 lets JOE's update right through and leaves out ANN's select right; the 0 above sets no
  // such limit.
  EXPECT_EQ(rights({std::string("T"), std::nullopt, 8}), head + joe);
  // Once there is an owner password and the user is JOE, not the owner, the listing is empty and
  // gives error 186, even though JOE holds a right himself.
  ASSERT_EQ(set_owner_password(e(), scrambled("BOSS"), false), 0);
  ASSERT_TRUE(set_user_clear(e(), "JOE"));
  EXPECT_EQ(rights({}), "");
  EXPECT_EQ(take_error(), 186);
}

TEST_F(ListTest, PagesAskBetweenTablesAndEscStops) {
  for (const char* n : {"A", "B", "C"}) create_table(e(), n, {integer_col("ID")}, false);
  e().console.page_lines = 0;
  std::string error;
  // The x answers the pause after table A, so B is listed; [Esc] at the next pause ends the
  // listing before C.
  ASSERT_TRUE(parse_key_script("x[Esc]", e().console.script.keys, error)) << error;
  list_database(e(), 1, std::nullopt);
  const std::string s = screen();
  EXPECT_NE(s.find("Table: A"), std::string::npos);
  EXPECT_NE(s.find("Table: B"), std::string::npos);
  EXPECT_EQ(s.find("Table: C"), std::string::npos);
}

}  // namespace
}  // namespace zent::storage_test
