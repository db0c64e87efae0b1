// REMOVE: a column (the table rebuilt beside its rows, keys and passwords kept), a table (the
// rows file shortened when its rows were last), a view, forms, reports and rules; the errors.
#include <gtest/gtest.h>

#include "storage/catalog/catalog_records.h"
#include "storage/catalog/system_rows.h"
#include "tests/commands/maintenance/maintenance_fixture.h"

namespace zent::storage_test {
namespace {

// Runs op_remove for each kind of object and checks the catalog, the rows left over and the
// messages on the screen. Removing a column rebuilds its table, so those tests compare rows, keys
// and the password before and after. The table and view tests follow the length of the rows file
// and the dependency of a view on its table. remove() does not clear the pending error, so a test
// that has provoked one must reset it before the next call.
class Remove : public MaintenanceTest {
 protected:
  // The table name matters for columns; the other kinds leave it empty.
  void remove(RemoveKind kind, const std::string& name, const std::string& table = "") {
    RemoveOperands o;
    o.kind = kind;
    o.name = Name{name, false};
    o.table = Name{table, false};
    op_remove(e(), o);
  }
};

TEST_F(Remove, AColumnLeavesTheOtherColumnsRowsKeysAndPasswords) {
  fill(60);
  uint8_t rpw[8];
  // A recognisable password is written straight into the catalog record, since a rebuilt table
  // could easily lose it. The check fetches table_def again after the rebuild instead of keeping
  // the pointer.
  std::memset(table_def(e().storage, t) + kTdReadPassword, 'Q', 8);
  std::memcpy(rpw, table_def(e().storage, t) + kTdReadPassword, 8);
  const auto before = scan_all(e(), t);
  remove(RemoveKind::Column, "NAME", "T");
  ASSERT_EQ(error(), 0);
  EXPECT_TRUE(screen_has(" REMOVE command complete")) << screen();
  reopen();
  EXPECT_EQ(column_names(t), (std::vector<std::string>{"ID", "N", "TWICE", "MEMO"}));
  const auto after = scan_all(e(), t);
  ASSERT_EQ(after.size(), before.size());
  // Column 1, NAME, is the one removed, so columns 0, 2, 3 and 4 of the old row must now stand
  // side by side.
  for (size_t i = 0; i < after.size(); ++i)
    EXPECT_EQ(after[i], (std::vector<std::string>{before[i][0], before[i][2], before[i][3], before[i][4]}));
  EXPECT_EQ(std::memcmp(table_def(e().storage, t) + kTdReadPassword, rpw, 8), 0);
  EXPECT_EQ(table_info_load(e(), t).row_count, 60);
  expect_keys_exact(t);
  EXPECT_EQ(select("ID = 17").rows.size(), 1u);
  EXPECT_EQ(table_layout(e(), u).columns.size(), 2u) << "the next table's columns intact";
}

TEST_F(Remove, TheLastButOneColumnKeepsTheNameRowsAndKey) {
  const int two = create_table(e(), "TWO", {ColumnSpec{"K", "", 1, 1, true}, integer_col("X")}, false);
  for (int i = 0; i < 10; ++i) append_texts(e(), two, {std::to_string(i), std::to_string(i * i)});
  remove(RemoveKind::Column, "X", "TWO");
  ASSERT_EQ(error(), 0);
  reopen();
  // The table was rebuilt and the database reopened, so its number is looked up by name again.
  const int again = index("TWO");
  ASSERT_GE(again, 0);
  EXPECT_EQ(column_names(again), std::vector<std::string>{"K"});
  EXPECT_EQ(scan_all(e(), again).size(), 10u);
  EXPECT_GT(cd_key(column_def(e().storage, table_layout(e(), again).columns[0].column)), 0);
  expect_keys_exact(again);
  // One word to spare beyond the 4 bytes of K.
  EXPECT_EQ(td_row_size(table_def(e().storage, again)), 3);
}

TEST_F(Remove, AnInterruptionLeavesTheTableAsItWas) {
  fill(30);
  const auto before = scan_all(e(), t);
  // The stop is queued first, so it is waiting when the rebuild begins.
  keys("[Ahead]x[ESC]");
  remove(RemoveKind::Column, "NAME", "T");
  // Counted before reopen(), so a half-built table still in the open catalog would show as a
  // fourth.
  EXPECT_EQ(table_count(e().storage), 2 + 1) << "T, U and COMPCOLS: no table left behind";
  reopen();
  EXPECT_EQ(column_names(t), (std::vector<std::string>{"ID", "NAME", "N", "TWICE", "MEMO"}));
  EXPECT_EQ(scan_all(e(), t), before);
  expect_keys_exact(t);
}

TEST_F(Remove, ColumnErrors) {
  // V reads NAME from T, which is what blocks the removal of NAME in the last case. V also serves
  // as the table name in the first one.
  ASSERT_EQ(define_view(e(), "V", {"NAME"}, {"T"}, std::nullopt), 0);
  const int one = create_table(e(), "ONE", {integer_col("A")}, false);
  ASSERT_GE(one, 0);
  struct Case {
    const char* column;
    const char* table;
    int error;
  } cases[] = {
      {"N", "V", 24}, {"N", "NOPE", 2038}, {"ZZ", "T", 94}, {"N", "T", 450}, {"A", "ONE", 546}, {"NAME", "T", 137},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column + std::string(" of ") + c.table);
    // Without this, the error of the case before could pass for the result of this one.
    e().vm.pending_error = 0;
    remove(RemoveKind::Column, c.column, c.table);
    EXPECT_EQ(error(), c.error);
  }
  // NAME and N were both refused, so T still has its five columns.
  EXPECT_EQ(column_names(t).size(), 5u);
}

TEST_F(Remove, ATableShortensTheRowsFileOnlyWhenItsRowsWereLast) {
  fill(20);  // T and U rows interleaved: U holds the last row
  const int w = create_table(e(), "W", {integer_col("A")}, false);
  // Taken before W gets its first row: removing W must bring the end of the data back to exactly
  // this point.
  const int32_t end_before_w = data_end(e().storage);
  for (int i = 0; i < 5; ++i) append_texts(e(), w, {std::to_string(i)});
  remove(RemoveKind::Table, "W");
  ASSERT_EQ(error(), 0);
  // The next checks include the size of the file on disk, so the catalog is saved first.
  save_catalog(e());
  EXPECT_EQ(data_end(e().storage), end_before_w);
  EXPECT_EQ(read_file("DB2.QDX").size(), size_t(end_before_w));
  EXPECT_EQ(index("W"), -1);
  // T's rows are not last: the file keeps its length.
  remove(RemoveKind::Table, "T");
  ASSERT_EQ(error(), 0);
  // U still owns the last row, so nothing can be cut off the end although T's rows are gone.
  EXPECT_EQ(data_end(e().storage), end_before_w);
  reopen();
  EXPECT_EQ(index("T"), -1);
  EXPECT_EQ(scan_all(e(), u).size(), 20u);
  EXPECT_EQ(column_names(u), (std::vector<std::string>{"ID", "N"}));
  // The call deletes what it finds and returns how many rows that was, so 0 means none were left
  // for T.
  EXPECT_EQ(delete_compcols_rows(e(), "T", std::nullopt), 0) << "its COMPCOLS rows went with it";
}

TEST_F(Remove, ViewsAndTheTablesTheyUse) {
  // While V exists U cannot be removed (81). Once V is gone, the same command at the end of the
  // test succeeds.
  ASSERT_EQ(define_view(e(), "V", {"ID", "N"}, {"U"}, std::string("N > 3")), 0);
  struct Case {
    RemoveKind kind;
    const char* name;
    int error;
  } cases[] = {
      {RemoveKind::Table, "U", 81},   {RemoveKind::Table, "V", 147}, {RemoveKind::View, "T", -20},
      {RemoveKind::View, "NOPE", 2038}, {RemoveKind::Table, "NOPE", 2038},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e().vm.pending_error = 0;
    remove(c.kind, c.name);
    EXPECT_EQ(error(), c.error);
  }
  e().vm.pending_error = 0;
  remove(RemoveKind::View, "V");
  ASSERT_EQ(error(), 0);
  // VIEWS holds one row for each of the two columns of V, and VIEWWHER one for its condition.
  EXPECT_TRUE(screen_has("2 row(s) have been deleted from VIEWS")) << screen();
  EXPECT_TRUE(screen_has("1 row(s) have been deleted from VIEWWHER")) << screen();
  reopen();
  EXPECT_EQ(index("V"), -1);
  remove(RemoveKind::Table, "U");
  EXPECT_EQ(error(), 0);
}

TEST_F(Remove, FormsReportsAndRulesByTheirRows) {
  e().vm.pending_error = 0;
  // Neither FORMS nor REPORTS exists yet, and the two kinds answer that with different errors.
  remove(RemoveKind::Form, "F1");
  EXPECT_EQ(error(), 400);
  e().vm.pending_error = 0;
  remove(RemoveKind::Report, "R1");
  EXPECT_EQ(error(), 2038);
  const int reports = create_table(e(), "REPORTS", {text_col("RNAME", 8), integer_col("LINE")}, false);
  // Names match without regard to case: "R1" and "r1" both go, and R2 is the one row left.
  for (const char* n : {"R1", "R2", "r1"}) append_texts(e(), reports, {n, "1"});
  e().vm.pending_error = 0;
  remove(RemoveKind::Report, "R1");
  EXPECT_EQ(error(), 0);
  EXPECT_TRUE(screen_has("2 row(s) have been deleted from REPORTS")) << screen();
  EXPECT_EQ(scan_all(e(), reports).size(), 1u);
  const int rules = create_table(e(), "RULES", {integer_col("NUMRULE"), text_col("TABLE1", 8)}, false);
  for (const char* n : {"1", "2", "2"}) append_texts(e(), rules, {n, "T"});
  // Rules are removed by number, which remove() has no argument for, so the operands are filled in
  // here.
  RemoveOperands o;
  o.kind = RemoveKind::Rule;
  o.rule = 2;
  op_remove(e(), o);
  EXPECT_TRUE(screen_has("2 row(s) have been deleted from RULES")) << screen();
}

}  // namespace
}  // namespace zent::storage_test
