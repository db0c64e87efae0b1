// RENAME of columns (everywhere, all or none; in one table with its stored expressions), of
// tables, views, forms and reports; the errors.
#include <gtest/gtest.h>

#include "tests/commands/maintenance/maintenance_fixture.h"

namespace zent::storage_test {
namespace {

// Runs op_rename in its six forms and checks that whatever refers to the old name follows it. Form
// 1 renames a column in each table that has it, 2 in one table, 3 a form, 4 a report, 5 a table
// and 6 a view. Stored expressions and view rows are read back after a rename, because they hold
// names as text. The refused calls are followed by checks that the tables kept their names, or by
// a later rename that needs the old name.
class Rename : public MaintenanceTest {
 protected:
  // The table operand is set for form 2 alone, so the other forms run with it unset. The pending
  // error is cleared on each call, which lets a test go straight on after a refusal.
  void rename(int form, const std::string& old_name, const std::string& new_name, const std::string& table = "") {
    RenameOperands o;
    o.form = form;
    o.old_name = Name{old_name, false};
    o.new_name = Name{new_name, false};
    if (form == 2) o.table = Name{table, false};
    e().vm.pending_error = 0;
    op_rename(e(), o);
  }
  // Fails the test when the column is missing, so a wrong name is not mistaken for a column
  // without an expression.
  std::string expression(int tab, const std::string& column) {
    int c = -1;
    EXPECT_EQ(find_column(e(), column, tab, &c), 1);
    return computed_text(e(), tab, c);
  }
};

TEST_F(Rename, AColumnInEveryTableThatHasItOrInNone) {
  ASSERT_GE(create_table(e(), "W", {text_col("CODE", 4)}, false), 0);
  rename(1, "ID", "CODE");
  EXPECT_EQ(error(), 308) << "W has CODE as TEXT";
  EXPECT_EQ(column_names(t)[0], "ID");
  EXPECT_EQ(column_names(u)[0], "ID");
  // U has an N as well, so this name clashes in both tables that have ID.
  rename(1, "ID", "N");
  EXPECT_EQ(error(), 308) << "T has N already";
  EXPECT_EQ(column_names(u)[0], "ID") << "U was not renamed either";
  rename(1, "ZZ", "YY");
  EXPECT_EQ(error(), -18);
  // KEY is free in both T and U, the two tables with an ID, so the rename goes through in both.
  rename(1, "ID", "KEY");
  ASSERT_EQ(error(), 0);
  EXPECT_TRUE(screen_has("Column ID renamed to KEY in 2 table(s)")) << screen();
  reopen();
  EXPECT_EQ(column_names(t)[0], "KEY");
  EXPECT_EQ(column_names(u)[0], "KEY");
}

TEST_F(Rename, AColumnInOneTableCarriesTheExpressionsThatNameIt) {
  fill(5);
  rename(2, "N", "M", "T");
  ASSERT_EQ(error(), 0);
  EXPECT_TRUE(screen_has("Column N renamed to M in table T")) << screen();
  reopen();
  EXPECT_EQ(column_names(t), (std::vector<std::string>{"ID", "NAME", "M", "TWICE", "MEMO"}));
  // The stored text was 'N' * 2. Without the change it would name a column that T no longer has.
  EXPECT_EQ(expression(t, "TWICE"), "'M' * 2");
  EXPECT_EQ(column_names(u)[1], "N") << "U's N is another table's";
  // The computed column's own name follows in EXPATT.
  rename(2, "TWICE", "DOUBLE2", "T");
  ASSERT_EQ(error(), 0);
  EXPECT_EQ(expression(t, "DOUBLE2"), "'M' * 2");
}

TEST_F(Rename, ColumnErrors) {
  // V uses T's NAME, so that column cannot be renamed in T alone (79).
  ASSERT_EQ(define_view(e(), "V", {"NAME"}, {"T"}, std::nullopt), 0);
  // X has a computed column of the same name and expression as T's. Renaming N in T alone would
  // leave the two TWICE columns with different expressions, which gives 271.
  ASSERT_GE(create_table(e(), "X", {integer_col("N"), ColumnSpec{"TWICE", "N * 2", 0, 1, false}}, false), 0);
  struct Case {
    const char* table;
    const char* old_name;
    const char* new_name;
    int error;
  } cases[] = {
      {"NOPE", "N", "M", 2038}, {"T", "NAME", "NM", 79}, {"T", "ZZ", "YY", 94},
      {"T", "N", "M", 271},  // TWICE reads N and X has a TWICE too
      {"U", "ID", "N", 308},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old_name);
    rename(2, c.old_name, c.new_name, c.table);
    EXPECT_EQ(error(), c.error);
  }
}

TEST_F(Rename, TablesViewsFormsAndReports) {
  fill(3);
  ASSERT_EQ(define_view(e(), "V", {"ID", "N"}, {"U"}, std::string("N > 1")), 0);
  rename(5, "T", "U");
  EXPECT_EQ(error(), 55);
  // Form 5 does not accept a view, even though V exists.
  rename(5, "V", "V9");
  EXPECT_EQ(error(), 2038);
  rename(5, "T", "TT");
  ASSERT_EQ(error(), 0);
  EXPECT_TRUE(screen_has("Table T renamed to TT")) << screen();
  EXPECT_EQ(expression(index("TT"), "TWICE"), "'N' * 2") << "COMPCOLS follows the table";
  // T became TT above, so no object of this name is left to rename.
  rename(6, "T", "W");
  EXPECT_EQ(error(), 2038);
  rename(6, "V", "VV");
  ASSERT_EQ(error(), 0);
  EXPECT_TRUE(screen_has(" Columns have been updated in 2 row(s) in VIEWS")) << screen();
  EXPECT_TRUE(screen_has(" Columns have been updated in 1 row(s) in VIEWWHER")) << screen();
  reopen();
  EXPECT_GE(index("VV"), 0);
  // select() works on t, so it is pointed at the view. With N at 1, 2 and 3 after fill(3), the
  // condition N > 1 leaves two rows.
  t = index("VV");
  EXPECT_EQ(select("").rows.size(), 2u) << "the renamed view reads its rows";

  rename(3, "F", "G");
  EXPECT_EQ(error(), 400);
  rename(4, "R", "S");
  EXPECT_EQ(error(), 651);
  // The column is 13 wide, so the 11 characters of NEWFORMNAME are stored whole, unlike catalog
  // names, which end at 8.
  const int forms = create_table(e(), "FORMS", {text_col("FNAME", 13), integer_col("LINE")}, false);
  // Two spellings of one name: both rows are updated, since case does not count in the match.
  for (const char* n : {"ENTRYFORM", "entryform", "OTHER"}) append_texts(e(), forms, {n, "1"});
  rename(3, "ENTRYFORM", "NEWFORMNAME");
  ASSERT_EQ(error(), 0);
  EXPECT_TRUE(screen_has(" Columns have been updated in 2 row(s) in FORMS")) << screen();
  EXPECT_EQ(column_values(forms, 0), (std::vector<std::string>{"NEWFORMNAME", "NEWFORMNAME", "OTHER"}));
}

}  // namespace
}  // namespace zent::storage_test
