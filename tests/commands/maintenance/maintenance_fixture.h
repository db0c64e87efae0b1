// A database for the maintenance commands: T (ID keyed, NAME keyed TEXT 10, N, TWICE = N * 2,
// MEMO NOTE) with rows, U (ID, N) with rows, a view V over T.
#pragma once
#include <string>
#include <vector>

#include "commands/maintenance.h"
#include "selection/views/views.h"
#include "storage/computed/computed.h"
#include "tests/commands/rows/rows_fixture.h"

namespace zent::storage_test {

class MaintenanceTest : public RowsTest {
 protected:
  int u = -1;

  void SetUp() override {
    RowsTest::SetUp();
    t = make_db_with(e(), {ColumnSpec{"ID", "", 1, 1, true}, ColumnSpec{"NAME", "", 3, 10, true}, integer_col("N"),
                           ColumnSpec{"TWICE", "N * 2", 0, 1, false}, note_col("MEMO")});
    u = create_table(e(), "U", {integer_col("ID"), integer_col("N")}, false);
    ASSERT_GE(u, 0);
  }

  void fill(int rows) {
    for (int i = 1; i <= rows; ++i) {
      append_texts(e(), t, {std::to_string(i), "R" + std::to_string(i % 7), std::to_string(i % 10), "",
                            i % 3 ? "memo " + std::to_string(i) : ""});
      append_texts(e(), u, {std::to_string(i), std::to_string(i)});
    }
  }

  int index(const std::string& n) {
    int i = -1;
    find_table(e(), n, &i);
    return i;
  }
  std::vector<std::string> column_names(int tab) {
    std::vector<std::string> out;
    for (const ColumnLayout& c : table_layout(e(), tab).columns) out.push_back(std::string(c.name.data()).substr(0, std::string(c.name.data()).find(' ')));
    return out;
  }
  // Closes and opens the database again (what another run would find).
  void reopen() {
    close_database(e());
    ASSERT_EQ(open_database(e(), "DB", false), 0);
    t = index("T");
    u = index("U");
  }
  int error() const { return owner->vm.pending_error; }
};

}  // namespace zent::storage_test
