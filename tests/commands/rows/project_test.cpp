// PROJECT: the new table's columns, its rows in the selection's order, computed columns kept
// or made stored, the passwords and the grant it gets, the sources (table, view, row
// pointer), the empty selection, the interruption and the errors.
#include <gtest/gtest.h>

#include "commands/maintenance.h"
#include "security/grant.h"
#include "security/passwords.h"
#include "security/rights_rows.h"
#include "security/scramble.h"
#include "selection/row_pointers.h"
#include "selection/views/views.h"
#include "storage/computed/computed.h"
#include "tests/commands/rows/rows_fixture.h"

namespace zent::storage_test {
namespace {

// Runs PROJECT on a freshly built 25-row table and checks the error code, the screen text and the
// table left behind. SetUp makes the source table T anew for each test, and project() fills in the
// operands, calls op_project and hands back the pending error. The tests then find the new table
// by name and read its catalog entry and rows straight from storage. Screen text builds up within
// a test, so a check that a message is absent has to come before the command that prints it.
class Project : public RowsTest {
 protected:
  // Row i holds ID i, NAME R(i % 4), N i % 5 and M "m" plus i; C is computed as N * 2. Row 7 is
  // therefore 7, R3, 2, m7, 4. The expected lists in the tests follow from these remainders, so
  // changing the formula or the row count changes them too.
  void SetUp() override {
    RowsTest::SetUp();
    ColumnSpec id{"ID", "", 1, 1, true};
    t = make_db_with(e(), {id, text_col("NAME", 6), integer_col("N"), note_col("M"), ColumnSpec{"C", "N * 2", 1, 1, false}});
    for (int i = 1; i <= 25; ++i)
      append_texts(e(), t, {std::to_string(i), "R" + std::to_string(i % 4), std::to_string(i % 5), "m" + std::to_string(i),
                          std::to_string(2 * (i % 5))});
  }

  // In order, true beside a column means descending. A row pointer as source is given by its
  // number together with an empty source name; an empty where takes every row.
  int project(const std::string& target, const std::string& source, std::vector<std::string> columns,
              const std::string& where, SortList order = {}, int pointer = 0) {
    // An error left by an earlier call would otherwise be returned as this one's result, for
    // instance when a test makes a second PROJECT after a warning.
    e().vm.pending_error = 0;
    ProjectOperands o;
    o.new_table = name(target);
    o.source.table = name(source);
    o.source.pointer = pointer;
    for (const std::string& c : columns) o.columns.push_back(name(c));
    o.order = std::move(order);
    o.where = cond(where);
    op_project(e(), o);
    return e().vm.pending_error;
  }
  // Unlike table(), a missing name is a normal answer here and gives -1 without failing the test.
  int table_or_missing(const std::string& n) {
    int i = -1;
    return find_table(e(), n, &i) == kTableMissing ? -1 : i;
  }
  std::vector<std::string> column_names(int tab) {
    std::vector<std::string> out;
    for (const ColumnLayout& c : table_layout(e(), tab).columns)
      out.push_back(catalog_name_text(reinterpret_cast<const uint8_t*>(c.name.data())));
    return out;
  }
};

TEST_F(Project, ChosenColumnsInListOrderAndRowsInTheSortOrder) {
  // "#2" picks a source column by position, counted from 1, so it gives NAME. IDs 1 to 10 hold
  // each N from 0 to 4 twice: N descending puts 4 first, and ID ascending then orders the pair 4
  // and 9.
  EXPECT_EQ(project("P", "T", {"N", "#2", "ID"}, "ID <= 10", {{"N", true}, {"ID", false}}), 0);
  EXPECT_TRUE(screen_has(" Successful PROJECT operation, 10 row(s) generated")) << screen();
  const int p = table("P");
  EXPECT_EQ(column_names(p), (std::vector<std::string>{"N", "NAME", "ID"}));
  std::vector<std::string> got;
  for (const auto& r : scan_all(e(), p)) got.push_back(r[0] + "/" + r[2] + "/" + r[1]);
  EXPECT_EQ(got, (std::vector<std::string>{"4/4/R0", "4/9/R1", "3/3/R3", "3/8/R0", "2/2/R2", "2/7/R3", "1/1/R1",
                                           "1/6/R2", "0/5/R1", "0/10/R2"}));
  EXPECT_EQ(table_info_load(e(), p).row_count, 10);
  // Every column with "ALL", a NOTE among them.
  EXPECT_EQ(project("Q", "T", {"ALL"}, "ID = 7"), 0);
  const auto rows = scan_all(e(), table("Q"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"7", "R3", "2", "m7", "4"}));
}

TEST_F(Project, ErrorsLeaveNoTable) {
  struct Case {
    const char* target;
    const char* source;
    std::vector<std::string> columns;
    int error;
  } cases[] = {
      {"T", "T", {}, 55},          // the name is in use
      {"P", "NOPE", {}, 2038},     // no such source
      {"P", "T", {"ID", "ZZ"}, -18},  // a column the source lacks
      {"P", "T", {"#9"}, -18},     // past the source's last column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " from " + c.source);
    EXPECT_EQ(project(c.target, c.source, c.columns, ""), c.error);
    EXPECT_EQ(table_or_missing("P"), -1);
  }
  // Creates tables until the count reaches 80; with the catalog that full, PROJECT is refused with
  // 48.
  for (int i = table_count(e().storage); i < 80; ++i)
    ASSERT_GE(create_table(e(), "X" + std::to_string(i), {integer_col("A")}, false), 0);
  EXPECT_EQ(project("P", "T", {}, ""), 48);
  // Closing comes last because the earlier cases and their catalog lookups need the database open.
  close_database(e());
  EXPECT_EQ(project("P", "T", {}, ""), 93);
}

TEST_F(Project, AnEmptySelectionLeavesAnEmptyTableOnlyWithoutASort) {
  // 2059 comes back in both cases; only the sort list decides whether the target table exists
  // afterwards.
  EXPECT_EQ(project("P", "T", {"ID"}, "ID > 100"), 2059);
  ASSERT_GE(table_or_missing("P"), 0);
  EXPECT_EQ(table_info_load(e(), table("P")).row_count, 0);
  EXPECT_TRUE(screen_has("-WARNING- No rows satisfy the where clause")) << screen();
  // The search is case-sensitive, so "where" and "WHERE" tell the two warnings apart.
  EXPECT_FALSE(screen_has("No rows satisfy the WHERE clause")) << "one warning, PROJECT's own";
  EXPECT_FALSE(screen_has("Successful PROJECT"));
  EXPECT_EQ(project("Q", "T", {"ID"}, "ID > 100", {{"ID", false}}), 2059);
  EXPECT_EQ(table_or_missing("Q"), -1);
}

TEST_F(Project, AComputedColumnKeepsItsExpressionOnlyWithTheColumnsItUses) {
  // N is among the chosen columns, so the expression of C can still be worked out in P.
  EXPECT_EQ(project("P", "T", {"ID", "N", "C"}, ""), 0);
  const int p = table("P");
  int c = -1;
  ASSERT_EQ(find_column(e(), "C", p, &c), 1);
  int source_c = -1;
  ASSERT_EQ(find_column(e(), "C", t, &source_c), 1);
  EXPECT_EQ(computed_text(e(), p, c), computed_text(e(), t, source_c));
  // The sign of the type tells the two kinds apart: negative for a computed column, positive for a
  // stored one.
  EXPECT_LT(cd_type(column_def(e().storage, c)), 0) << "computed";
  EXPECT_FALSE(screen_has("no longer a computed column"));

  // Without N the expression cannot be kept. 2131 is a warning here: Q is still made with its 3
  // rows, and C holds the values computed in T, 2, 4 and 6 for N = 1, 2 and 3.
  EXPECT_EQ(project("Q", "T", {"ID", "C"}, "ID <= 3"), 2131);
  const int q = table("Q");
  ASSERT_EQ(find_column(e(), "C", q, &c), 1);
  EXPECT_GT(cd_type(column_def(e().storage, c)), 0) << "stored";
  EXPECT_EQ(column_values(q, 1), (std::vector<std::string>{"2", "4", "6"})) << "the values kept";
  for (const char* line : {"-WARNING- Expression for column C contains a column which", "          is not in table Q",
                           "          Column C in table Q is no longer a computed column",
                           "          You should rename it in this table"})
    EXPECT_TRUE(screen_has(line)) << line << "\n" << screen();
  EXPECT_TRUE(screen_has(" Successful PROJECT operation, 3 row(s) generated"));
}

// The rights rows that name table `tab` for the (clear) user.
int grants_for(Engine& en, const std::string& user, const std::string& tab) {
  uint8_t want[8];
  // Grant rows hold the user in scrambled form, so the clear name is scrambled with the database's
  // key before comparing. The views are given a length of 8 because the scrambled bytes need not
  // be text and may include a zero.
  password_scramble(password_key(en), user, want);
  int n = 0;
  for_each_grant(en, [&](const GrantRow& g) {
    if (catalog_name_equal(g.table, tab) && std::string_view(reinterpret_cast<const char*>(g.user.data()), 8) ==
                                                std::string_view(reinterpret_cast<const char*>(want), 8) &&
        g.perm == kGrantAll)
      ++n;
    return true;
  });
  return n;
}

TEST_F(Project, TheNewTableGetsThePasswordsAndEveryRightForTheCurrentUser) {
  // The bytes are written directly into T's catalog entry, so the checks below can compare P's
  // fields with them byte for byte.
  std::memcpy(table_def(e().storage, t) + kTdReadPassword, "RRRRRRRR", 8);
  std::memcpy(table_def(e().storage, t) + kTdModifyPassword, "MMMMMMMM", 8);
  uint8_t other[8];
  password_scramble(password_key(e()), "BOB", other);
  GrantRequest g{{std::string(reinterpret_cast<const char*>(other), 8)}, false, "T", {kGrantSelect}, {}};
  ASSERT_EQ(grant_rights_unchecked(e(), g), 1);
  // The setting takes the clear name, while the grant request above needed the scrambled one.
  e().values.settings.user.set("ALICE");
  EXPECT_EQ(project("P", "T", {"ID"}, "ID < 3"), 0);
  const int p = table("P");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(table_def(e().storage, p) + kTdReadPassword), 8), "RRRRRRRR");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(table_def(e().storage, p) + kTdModifyPassword), 8), "MMMMMMMM");
  EXPECT_EQ(grants_for(e(), "ALICE", "P"), 1) << "the user who made it";
  EXPECT_EQ(grants_for(e(), "NONE", "P"), 0) << "not anyone without a password";
  EXPECT_EQ(grants_for(e(), "BOB", "P"), 0);
  // Without a USER, the grant goes to NONE as before.
  e().values.settings.user.clear();
  EXPECT_EQ(project("Q", "T", {"ID"}, "ID < 3"), 0);
  EXPECT_EQ(grants_for(e(), "NONE", "Q"), 1);
}

TEST_F(Project, FromAViewAndFromARowPointer) {
  const int o = create_table(e(), "ORD", {integer_col("NO"), integer_col("ID")}, false);
  for (int n = 1; n <= 4; ++n) append_texts(e(), o, {std::to_string(100 + n), std::to_string(n)});
  // T and ORD share the column ID, which ties order 100 + n to the row with ID n. NO 104 thus
  // gives ID 4 and the name R0.
  ASSERT_EQ(define_view(e(), "V", {"NAME", "NO", "ID"}, {"T", "ORD"}, std::nullopt), 0);
  EXPECT_EQ(project("P", "V", {"NO", "NAME"}, "NO > 101", {{"NO", true}}), 0);
  std::vector<std::string> got;
  for (const auto& r : scan_all(e(), table("P"))) got.push_back(r[0] + "/" + r[1]);
  EXPECT_EQ(got, (std::vector<std::string>{"104/R0", "103/R3", "102/R2"}));

  const Where w = where("N = 1");
  // N = 1 holds for IDs 1, 6, 11, 16 and 21, and the pointer sorts them descending. The PROJECT
  // below passes neither a condition nor an order, so both must come from the pointer.
  set_row_pointer(e(), 2, "T", SortOrder{{"ID", true}}, w.header, w.bytes);
  ASSERT_EQ(e().vm.pending_error, 0);
  EXPECT_EQ(project("Q", "", {"ID", "N"}, "", {}, 2), 0);
  EXPECT_EQ(column_values(table("Q"), 0), (std::vector<std::string>{"21", "16", "11", "6", "1"}))
      << "the pointer's rows from its first, in its order";
  EXPECT_EQ(project("R", "", {}, "", {}, 3), 2038) << "a pointer never set";
  EXPECT_EQ(table_or_missing("R"), -1);
}

TEST_F(Project, AnInterruptionKeepsTheRowsMadeSoFar) {
  // The waiting x makes the poll notice a key, and [ESC] then answers the abort prompt. The script
  // must be set before the command starts.
  keys("[Ahead]x[ESC]");
  // Stopping early is not an error: the result is 0 and the success message counts the 10 rows
  // copied out of 25.
  EXPECT_EQ(project("P", "T", {"ID"}, ""), 0);
  EXPECT_EQ(table_info_load(e(), table("P")).row_count, 10) << "the poll comes every 10 rows";
  EXPECT_TRUE(screen_has(" Successful PROJECT operation, 10 row(s) generated")) << screen();
}

}  // namespace
}  // namespace zent::storage_test
