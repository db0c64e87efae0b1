// DELETE ROWS and the DELETE forms on a table with two keys: the rows removed, every key
// naming exactly the live rows, the counts and messages, the errors.
#include <gtest/gtest.h>

#include "commands/rows.h"
#include "console/console.h"
#include "tests/commands/rows/rows_fixture.h"

namespace zent::storage_test {
namespace {

// Runs op_delete_rows and op_drop_key on a table T of 120 rows, where row i has ID i, NAME R(i %
// 7) and N i % 10. ID and NAME are keyed and N is not, so conditions can be met with or without a
// key. After a deletion the tests compare the reported number, the stored row count, a scan and
// both keys, which must all agree. Each test starts from a fresh table, so the expected numbers
// follow from these formulas.
class DeleteRows : public RowsTest {
 protected:
  void SetUp() override {
    RowsTest::SetUp();
    ColumnSpec id{"ID", "", 1, 1, true};
    ColumnSpec name_key{"NAME", "", 3, 10, true};
    t = make_db_with(e(), {id, name_key, integer_col("N")});
    for (int i = 1; i <= 120; ++i)
      append_texts(e(), t, {std::to_string(i), "R" + std::to_string(i % 7), std::to_string(i % 10)});
  }
};

TEST_F(DeleteRows, RemovesTheSelectedRowsFromTheChainAndEveryKey) {
  op_delete_rows(e(), DeleteRowsOperands{name("t"), cond("N = 3 OR ID > 115")});
  EXPECT_EQ(e().vm.pending_error, 0);
  // 12 rows with N = 3, and 116..120 of which 3 is not among them.
  EXPECT_TRUE(screen_has("17 row(s) have been deleted from T")) << screen();
  const auto ids = column_values(t, 0);
  // 120 rows less the 17 deleted.
  EXPECT_EQ(ids.size(), 103u);
  for (const auto& r : scan_all(e(), t)) {
    EXPECT_NE(r[2], "3");
    EXPECT_LE(std::stoi(r[0]), 115);
  }
  EXPECT_EQ(table_info_load(e(), t).row_count, 103);
  expect_keys_exact(t);
  EXPECT_TRUE(select("NAME = R3").rows.size() > 0);
  EXPECT_EQ(select("ID = 13").rows.size(), 0u) << "13 has N = 3: gone from the key too";
}

TEST_F(DeleteRows, EveryRowDeletedLeavesAnEmptyTable) {
  op_delete_rows(e(), DeleteRowsOperands{name("T"), cond("")});
  const TableInfo info = table_info_load(e(), t);
  EXPECT_EQ(info.row_count, 0);
  // Zero in both ends of the chain is the empty state; a row number left here would point at a
  // deleted row.
  EXPECT_EQ(info.first_row, 0);
  EXPECT_EQ(info.last_row, 0);
  EXPECT_TRUE(screen_has("120 row(s) have been deleted from T")) << screen();
  expect_keys_exact(t);
}

TEST_F(DeleteRows, ErrorsAndTheEmptySelection) {
  ASSERT_EQ(create_table(e(), "U", {integer_col("A")}, false) >= 0, true);
  int v = -1;
  ASSERT_EQ(find_table(e(), "U", &v), kTableFound);
  // A view stands as a table whose row count is -1.
  wr32(table_def(e().storage, v) + kTdRowCount, uint32_t(-1));
  struct Case {
    const char* table;
    const char* where;
    int error;
  } cases[] = {{"NOSUCH", "", 2038}, {"U", "", 24}, {"T", "N = 99", 2059}};
  for (const Case& c : cases) {
    e().vm.pending_error = 0;
    op_delete_rows(e(), DeleteRowsOperands{name(c.table), cond(c.where)});
    // 2038 is an unknown table, 24 a view and 2059 a condition that no row meets.
    EXPECT_EQ(e().vm.pending_error, c.error) << c.table;
  }
  EXPECT_TRUE(screen_has("-WARNING- No rows satisfy the WHERE clause")) << screen();
  EXPECT_FALSE(screen_has("row(s) have been deleted")) << screen();
  EXPECT_EQ(table_info_load(e(), t).row_count, 120);
  // With no database open even a table that existed gives 93, so this case has to come last.
  close_database(e());
  e().vm.pending_error = 0;
  op_delete_rows(e(), DeleteRowsOperands{name("T"), cond("")});
  EXPECT_EQ(e().vm.pending_error, 93);
}

TEST_F(DeleteRows, AnInterruptionStopsBetweenRowsWithTheKeysExact) {
  keys("[Ahead]x[ESC]");
  op_delete_rows(e(), DeleteRowsOperands{name("T"), cond("")});
  const int32_t left = table_info_load(e(), t).row_count;
  // 120 - 50 = 70. The count, the scan, the message and the keys all have to describe this same
  // stopping point.
  EXPECT_EQ(left, 70) << "stopped at the first poll, after 50 rows";
  EXPECT_EQ(column_values(t, 0).size(), size_t(left));
  EXPECT_TRUE(screen_has("50 row(s) have been deleted from T")) << screen();
  expect_keys_exact(t);
}

TEST_F(DeleteRows, DroppingAKeyLeavesTheColumnUnkeyed) {
  int column = -1;
  ASSERT_EQ(find_column(e(), "NAME", t, &column), 1);
  op_drop_key(e(), DropKeyOperands{name("T"), name("name")});
  EXPECT_EQ(e().vm.pending_error, 0);
  // A key root of 0 means the column has no key.
  EXPECT_EQ(cd_key(column_def(e().storage, column)), 0);
  // The IDs with i % 7 = 3 run 3, 10, ... 115, which makes 17; losing the key must not change the
  // answer.
  EXPECT_EQ(select("NAME = R3").rows.size(), 17u) << "found by a scan now";
  op_drop_key(e(), DropKeyOperands{name("T"), name("NOPE")});
  EXPECT_EQ(e().vm.pending_error, 94);
}

}  // namespace
}  // namespace zent::storage_test
