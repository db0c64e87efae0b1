// Deleting the duplicate rows of a table: copies by every byte of every column, the last of
// each set kept, with and without a column to sort on.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/rows.h"
#include "tests/commands/rows/rows_fixture.h"

namespace zent::storage_test {
namespace {

class Duplicates : public RowsTest {
 protected:
  void fill(const std::vector<std::vector<std::string>>& rows) {
    for (const auto& r : rows) append_texts(e(), t, r);
  }
  void run() {
    e().vm.pending_error = 0;
    op_delete_duplicates(e(), DeleteDuplicatesOperands{name("T")});
  }
};

TEST_F(Duplicates, KeepTheLastOfEachSetAndTellCaseApart) {
  ColumnSpec id{"ID", "", 1, 1, true};
  t = make_db_with(e(), {id, text_col("NAME", 10), note_col("M")});
  fill({{"1", "Smith", "a"},
        {"1", "SMITH", "a"},  // differs in letter case only: not a copy
        {"1", "Smith", "a"},
        {"2", "Jones", "x"},
        {"2", "Jones", "x "},  // a NOTE with a trailing blank: not a copy
        {"1", "Smith", "a"},
        {"3", "", ""},
        {"3", "", ""}});
  run();
  EXPECT_EQ(e().vm.pending_error, 0);
  EXPECT_TRUE(screen_has("3 row(s) have been deleted from T")) << screen();
  // Kept: one Smith (which one is the sort's choice), SMITH, both Jones rows, one null row.
  std::vector<std::string> left;
  for (const auto& r : scan_all(e(), t)) left.push_back(r[0] + " " + r[1] + " " + r[2]);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"1 SMITH a", "1 Smith a", "2 Jones x", "2 Jones x", "3 -0- -0-"}));
  expect_keys_exact(t);
}

TEST_F(Duplicates, WithoutASortColumnEveryRowMeetsTheLaterOnes) {
  t = make_db_with(e(), {text_col("LONG", 30), note_col("M")});
  fill({{"a", "1"}, {"b", "1"}, {"a", "1"}, {"a", "1"}, {"a", "2"}});
  run();
  EXPECT_TRUE(screen_has("2 row(s) have been deleted from T")) << screen();
  EXPECT_EQ(column_values(t, 0), (std::vector<std::string>{"b", "a", "a"}));
  EXPECT_EQ(column_values(t, 1), (std::vector<std::string>{"1", "1", "2"}));
}

TEST_F(Duplicates, ATableOfOneRowReportsNone) {
  t = make_db_with(e(), {integer_col("N")});
  fill({{"4"}});
  run();
  EXPECT_TRUE(screen_has("0 row(s) have been deleted from T")) << screen();
  EXPECT_EQ(table_info_load(e(), t).row_count, 1);
}

}  // namespace
}  // namespace zent::storage_test
