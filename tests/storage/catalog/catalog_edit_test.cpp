// Looking up and adding tables and columns.
#include "storage/catalog/catalog_hooks.h"
#include "storage/catalog/system_tables.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

// Each test here starts in a newly created, empty database DB, so the first table gets index 0 and
// its columns start at index 0. The expected indices below count on that.
class CatalogEdit : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    ASSERT_EQ(create_database(e(), "DB"), 0);
  }
  // The unit is 16-bit words, not bytes: a row with a single TEXT 7 column takes 8 bytes and gives
  // 4.
  int row_size(int t) { return td_row_size(table_def(e().storage, t)); }
};

TEST_F(CatalogEdit, NamesCompareOnEightCharactersFoldingOnlyAsciiLetters) {
  // A short name counts as padded with blanks to eight characters.
  EXPECT_TRUE(catalog_name_equal("abc", "ABC     "));
  // The explicit length 7 keeps the NUL and XYZ in the view. The comparison must end at the NUL,
  // as if the name were ABC.
  EXPECT_TRUE(catalog_name_equal(std::string_view("ABC\0XYZ", 7), "abc"));
  // CUSTOMERS has nine characters. The final S lies beyond the eight that count, so the names are
  // equal.
  EXPECT_TRUE(catalog_name_equal("CUSTOMERS", "customer"));
  // The literals are split because B and C are hex digits and would otherwise become part of the
  // escape.
  EXPECT_FALSE(catalog_name_equal("\xE4" "BC", "\xC4" "BC"));  // outside a-z: unchanged
  EXPECT_FALSE(catalog_name_equal("AB", "ABC"));

  const int t = create_table(e(), "ORDERS", {integer_col("NO"), text_col("Name", 7)}, false);
  ASSERT_GE(t, 0);
  int index = -1;
  EXPECT_EQ(find_table(e(), "orders", &index), kTableFound);
  EXPECT_EQ(index, t);
  EXPECT_EQ(find_table(e(), "ORDER", nullptr), kTableMissing);
  // A row count of -1 marks a table as a view. The name still matches, but find_table answers
  // kTableView in place of kTableFound.
  wr32(table_def(e().storage, t) + kTdRowCount, uint32_t(-1));
  EXPECT_EQ(find_table(e(), "Orders", nullptr), kTableView);

  int c = -1;
  EXPECT_EQ(find_column(e(), "name", t, &c), 1);
  EXPECT_EQ(c, 1);
  // A number after # is the one-based position within the table, while the result is a zero-based
  // catalog index: #2 gives 1. With two columns, #0 and #3 are out of range, and #1x fails because
  // of the character after the number.
  EXPECT_EQ(find_column(e(), "#2", t, &c), 1);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(find_column(e(), "#0", t, &c), -1);
  EXPECT_EQ(find_column(e(), "#3", t, &c), -1);
  EXPECT_EQ(find_column(e(), "#1x", t, &c), -1);
  EXPECT_EQ(find_column(e(), "OTHER", t, &c), -1);
}

TEST_F(CatalogEdit, PlacesWidthsAndRowSizes) {
  const int t = add_table(e(), "T", false);
  ASSERT_EQ(t, 0);
  // place is the one-based word where the new column starts, row_size the size of the row after
  // adding it. TEXT 7 fills words 1 to 4, so the next column starts at 5. Once a NOTE column
  // exists, the row size is 2048 plus the number of NOTE columns, whatever the fixed part needs.
  struct Step {
    int type, length;
    int place, row_size;
  } steps[] = {
      {3, 7, 1, 4},        // TEXT 7 takes 8 bytes
      {3, 2, 5, 6},        // TEXT 2 takes 4
      {6, 1, 7, 10},       // CURRENCY 8
      {1, 1, 11, 12},
      {8, 1, 13, 2049},    // the first NOTE column
      {8, 1, 15, 2050},
      {1, 1, 17, 2050},    // later columns leave it
      {7, 1, 19, 2050},
  };
  int n = 0;
  for (const Step& s : steps) {
    // The increment happens here, so the n printed by a failing check below is the one-based
    // number of the step.
    const int c = add_column(e(), t, "C" + std::to_string(n++), s.type, s.length, false);
    ASSERT_GE(c, 0);
    EXPECT_EQ(cd_place(column_def(e().storage, c)), s.place) << n;
    EXPECT_EQ(row_size(t), s.row_size) << n;
  }
  const TableLayout l = table_layout(e(), t);
  EXPECT_TRUE(l.notes);
  // The last column starts at word 19 and takes 8 bytes, so the fixed part ends at word 22, which
  // is 44 bytes. The layout keeps this true size although the row size says 2050.
  EXPECT_EQ(l.fixed_size, 44u);
}

TEST_F(CatalogEdit, ColumnsOfAnEarlierTableStayContiguous) {
  const int a = create_table(e(), "A", {integer_col("A1")}, false);
  const int b = create_table(e(), "B", {integer_col("B1"), integer_col("B2")}, false);
  // A2 goes in at index 1, directly behind A1, and moves B1 and B2 from 1 and 2 to 2 and 3. Column
  // indices of later tables that were obtained before such a call are stale.
  ASSERT_GE(add_column(e(), a, "A2", 1, 1, false), 0);
  int c = -1;
  ASSERT_EQ(find_column(e(), "A2", a, &c), 1);
  EXPECT_EQ(c, 1);
  ASSERT_EQ(find_column(e(), "B2", b, &c), 1);
  EXPECT_EQ(c, 3);
  // The first column is stored one-based: 3 stands for index 2, where B1 is now.
  EXPECT_EQ(td_first_column(table_def(e().storage, b)), 3);
}

TEST_F(CatalogEdit, LimitsAndTheirErrors) {
  // Error 49: a fixed part above 2048 words.
  const int t = add_table(e(), "WIDE", false);
  // Four texts of 1000 bytes make 2000 words. The next 100 bytes would add 50 and reach 2050, two
  // above the limit.
  for (int i = 0; i < 4; ++i) ASSERT_GE(add_column(e(), t, "T" + std::to_string(i), 3, 1000, false), 0);
  e().vm.pending_error = 0;
  EXPECT_EQ(add_column(e(), t, "MORE", 3, 100, false), -1);
  EXPECT_EQ(e().vm.pending_error, 49);
  // Error 49: a row above 4096 bytes with its NOTE descriptors and texts.
  const int n = add_table(e(), "NOTES", false);
  ASSERT_GE(add_column(e(), n, "M", 8, 1, false), 0);
  ASSERT_GE(add_column(e(), n, "BIG", 3, 1500, false), 0);
  ASSERT_GE(add_column(e(), n, "BIG2", 3, 1500, false), 0);
  e().vm.pending_error = 0;
  // The fixed part alone would still fit: 4 + 1500 + 1500 + 1090 is 4094 bytes, within 2048 words.
  // It is the extra room for the NOTE column that takes the row above 4096 bytes.
  EXPECT_EQ(add_column(e(), n, "BIG3", 3, 1090, false), -1);
  EXPECT_EQ(e().vm.pending_error, 49);

  // Error 55: the name is in use; 57: COMPCOLS by a user.
  e().vm.pending_error = 0;
  EXPECT_EQ(add_table(e(), "wide", false), -1);
  EXPECT_EQ(e().vm.pending_error, 55);
  EXPECT_EQ(add_table(e(), "COMPCOLS", false), -1);
  EXPECT_EQ(e().vm.pending_error, 57);
  // The same name is accepted when the last argument is true, which sets the catalog's own calls
  // apart from those of a user.
  EXPECT_GE(add_table(e(), "COMPCOLS", true), 0);
  EXPECT_EQ(find_table(e(), "compcols", nullptr), kTableCompcols);

  // Error 48: the 81st table.
  while (table_count(e().storage) < kMaxTables) ASSERT_GE(add_table(e(), "X" + std::to_string(table_count(e().storage)), false), 0);
  EXPECT_EQ(add_table(e(), "LAST", false), -1);
  EXPECT_EQ(e().vm.pending_error, 48);
  EXPECT_EQ(create_table(e(), "LAST", {integer_col("N")}, false), -1);
  EXPECT_EQ(e().vm.pending_error, 48);
}

TEST_F(CatalogEdit, TheEightHundredFirstColumnIsErrorFifty) {
  for (int t = 0; t < 8; ++t) {
    std::vector<ColumnSpec> cols;
    // Column names need to be unique within their table only, so C0 to C99 can be used eight
    // times. A hundred integers are 200 words, which keeps the row size limit out of this test.
    for (int i = 0; i < 100; ++i) cols.push_back(integer_col(("C" + std::to_string(i)).c_str()));
    ASSERT_GE(create_table(e(), "T" + std::to_string(t), cols, false), 0);
  }
  EXPECT_EQ(column_count(e().storage), 800);
  e().vm.pending_error = 0;
  EXPECT_EQ(create_table(e(), "MORE", {integer_col("N")}, false), -1);
  EXPECT_EQ(e().vm.pending_error, 50);
  // The limit counts the columns of the whole catalog: table 0 has just 100 columns and is refused
  // as well.
  EXPECT_EQ(add_column(e(), 0, "N", 1, 1, false), -1);
  EXPECT_EQ(e().vm.pending_error, 50);
}

TEST_F(CatalogEdit, NewTablesGetTheEmptyPasswordAndRulesTheOwners) {
  uint8_t none[8];
  password_stored_form(e(), "NONE", none);
  const uint8_t owner[8] = {'O', 'W', 'N', 'E', 'R', 'P', 'W', '!'};
  // The owner password goes into the header before the rules table is made, because that table
  // takes its modify password from there. A value other than the stored form of NONE lets the
  // checks tell the two apart.
  std::memcpy(e().storage.fixed.data() + kHdrOwnerPassword, owner, 8);
  const int t = system_table(e(), SystemTable::Passtab);
  const int r = system_table(e(), SystemTable::Rules);
  ASSERT_GE(t, 0);
  ASSERT_GE(r, 0);
  EXPECT_EQ(system_table(e(), SystemTable::Rules), r);  // made once
  EXPECT_EQ(std::memcmp(table_def(e().storage, t) + kTdReadPassword, none, 8), 0);
  EXPECT_EQ(std::memcmp(table_def(e().storage, t) + kTdModifyPassword, none, 8), 0);
  EXPECT_EQ(std::memcmp(table_def(e().storage, r) + kTdReadPassword, none, 8), 0);
  // Reading the rules needs no password, but changing them needs the owner's.
  EXPECT_EQ(std::memcmp(table_def(e().storage, r) + kTdModifyPassword, owner, 8), 0);
  const TableLayout l = table_layout(e(), r);
  ASSERT_EQ(l.columns.size(), 8u);
  EXPECT_EQ(l.columns[7].length, 40);
  EXPECT_EQ(table_layout(e(), t).note_columns, 1);
}

TEST_F(CatalogEdit, AFailedCreateTablePutsTheCatalogBack) {
  ASSERT_GE(create_table(e(), "A", {integer_col("N")}, false), 0);
  const auto tables = e().storage.tables;
  const auto columns = e().storage.columns;
  const auto fixed = e().storage.fixed;

  // The first case fails late: X, Y and Z fit with 3004 bytes and W would make 4504, so columns
  // already added have to be taken back. In the last case the expression compiles, but its number
  // does not suit type 4, a date.
  struct Case {
    const char* what;
    std::vector<ColumnSpec> cols;
    int error;  // 0: a text error (-ERROR-)
  } cases[] = {
      {"a column too wide", {integer_col("X"), text_col("Y", 1500), text_col("Z", 1500), text_col("W", 1500)}, 49},
      {"an expression that does not compile", {integer_col("X"), ColumnSpec{"C", "X *", 0, 1, false}}, 0},
      {"an expression of the wrong type", {integer_col("X"), ColumnSpec{"C", "X * 2", 4, 1, false}}, 2158},
  };
  for (const Case& c : cases) {
    // Errors arrive in two places, a number or the text error flag. Both are cleared so that one
    // case cannot satisfy the check of the next.
    e().vm.pending_error = 0;
    e().vm.text_error = false;
    EXPECT_EQ(create_table(e(), "B", c.cols, false), -1) << c.what;
    if (c.error) EXPECT_EQ(e().vm.pending_error, c.error) << c.what;
    else EXPECT_TRUE(e().vm.text_error) << c.what;
    EXPECT_EQ(e().storage.fixed, fixed) << c.what;
    // The comparison covers the entries in use, one table of 42 bytes and one column of 18. Bytes
    // behind them may differ after a failed call.
    EXPECT_EQ(std::memcmp(e().storage.tables.data(), tables.data(), 42), 0) << c.what;
    EXPECT_EQ(std::memcmp(e().storage.columns.data(), columns.data(), 18), 0) << c.what;
    EXPECT_EQ(find_table(e(), "B", nullptr), kTableMissing) << c.what;
  }
  // Nothing of B reached the file.
  close_database(e());
  // Reopening replaces the catalog in memory with the one in the file, so the counts show what was
  // really saved.
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  EXPECT_EQ(table_count(e().storage), 1);
  EXPECT_EQ(column_count(e().storage), 1);
}

}  // namespace
}  // namespace zent::storage_test
