// Views read through selections: the condition applied to the joined rows, sorted selections
// that keep one position per table and read the rows again, and CHANGE's choice of table.
#include <algorithm>

#include "expr/compiler/compiler.h"
#include "selection/cond_run.h"
#include "selection/selection.h"
#include "selection/views/views.h"
#include "storage/keys/keys.h"
#include "storage/views/view_catalog.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

// Reads a two-table view through the general selection calls, unsorted and sorted, and checks
// which table a change through a view would reach. SetUp joins three customers with six orders,
// and the tests expect rows worked out from its formulas. The rows helper takes a condition and a
// sort order through the whole cycle of opening, reading and closing a selection. Tests that need
// to look inside the selection or its sort record open one themselves.
class ViewSelection : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    ASSERT_EQ(create_database(e(), "DB"), 0);
    c_ = create_table(e(), "CUST", {integer_col("ID"), text_col("NAME", 6)}, false);
    o_ = create_table(e(), "ORDERS", {integer_col("NO"), integer_col("ID"), integer_col("QTY")}, false);
    const char* names[] = {"Cy", "Al", "Bo"};
    // The names are not in alphabetical order by ID (1 Cy, 2 Al, 3 Bo), so a sort by name has to
    // move rows.
    for (int i = 1; i <= 3; ++i) append_texts(e(), c_, {std::to_string(i), names[i - 1]});
    // For n = 1 this is order 11 of customer 2 with QTY 6, and for n = 6 order 16 of customer 1
    // with QTY 1. Each customer gets two orders.
    for (int n = 1; n <= 6; ++n) append_texts(e(), o_, {std::to_string(10 + n), std::to_string(1 + n % 3), std::to_string(7 - n)});
    ASSERT_EQ(define_view(e(), "CO", {"NAME", "NO", "QTY", "ID"}, {"CUST", "ORDERS"}, std::nullopt), 0);
    ASSERT_EQ(find_table(e(), "CO", &v_), kTableView);
  }
  // The rows of a selection over CO: NAME and NO.
  std::vector<std::string> rows(const char* where, const SortOrder* order) {
    // The selection is given a pointer to run, so run and its work area are declared first and
    // outlive it.
    CondRun run;
    std::vector<uint8_t> area(kWorkAreaSize);
    if (where) {
      CompileInfo info;
      EXPECT_TRUE(expr_compile(e(), kModeWhere, where, area.data(), area.size(), &info));
      EXPECT_EQ(cond_run_open_form(e(), run, area.data(), info.size, v_), 0);
    }
    Selection s;
    EXPECT_EQ(open_selection(e(), s, v_, where ? &run : nullptr, order), 0) << e().vm.pending_error;
    std::vector<std::string> out;
    while (selection_next(e(), s) == 1) {
      const std::vector<std::string> t = row_texts(e(), v_, s.data, s.length);
      out.push_back(t[0] + "/" + t[1]);
    }
    close_selection(e(), s);
    return out;
  }
  int c_ = -1, o_ = -1, v_ = -1;
};

TEST_F(ViewSelection, ConditionsAndSortsOverTheJoinedRows) {
  std::vector<std::string> all = rows(nullptr, nullptr);
  // Without a sort order the sequence depends on the plan, so the rows are sorted here before they
  // are compared.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"Al/11", "Al/14", "Bo/12", "Bo/15", "Cy/13", "Cy/16"}));
  EXPECT_EQ(e().select.last_path, SelectPath::View);
  const SortOrder by_name_qty = {{"NAME", false}, {"QTY", true}};
  // QTY is 7 - n: descending QTY is ascending NO within a name.
  EXPECT_EQ(rows(nullptr, &by_name_qty),
            (std::vector<std::string>{"Al/11", "Al/14", "Bo/12", "Bo/15", "Cy/13", "Cy/16"}));
  EXPECT_EQ(e().select.last_path, SelectPath::Sort);
  // QTY above 2 leaves orders 11 to 14; order 12 belongs to Bo and drops out.
  EXPECT_EQ(rows("QTY > 2 AND NAME <> Bo", &by_name_qty), (std::vector<std::string>{"Al/11", "Al/14", "Cy/13"}));
  // Five orders are above 11, and the limit in the command condition stops the read after two.
  EXPECT_EQ(rows("NO > 11 AND LIMIT = 2", nullptr).size(), 2u);
  // A key on the join column changes the plan, not the rows.
  int id = -1;
  ASSERT_EQ(find_column(e(), "ID", o_, &id), 1);
  ASSERT_EQ(build_key(e(), o_, id), 1);
  EXPECT_EQ(rows("ID = 2", &by_name_qty), (std::vector<std::string>{"Al/11", "Al/14"}));
  EXPECT_TRUE(rows("NAME = Zed", nullptr).empty());
  // An empty result is not an error: the selection opens with 0 and the message goes to the
  // screen.
  EXPECT_NE(screen().find("No rows satisfy the WHERE clause"), std::string::npos);
}

TEST_F(ViewSelection, SortRecordsHoldOnePositionPerTable) {
  const SortOrder by_no = {{"NO", false}};
  Selection s;
  ASSERT_EQ(open_selection(e(), s, v_, nullptr, &by_no), 0);
  ASSERT_TRUE(s.spec);
  // The trailer holds a 4-byte position for each of the two tables, which makes 8.
  EXPECT_EQ(s.spec->trailer, 8u);
  ASSERT_EQ(selection_next(e(), s), 1);
  // The positions stand at the start of the sort record, one after the other, in the order of the
  // plan.
  const int32_t first = rd32s(s.record), second = rd32s(s.record + 4);
  // Whichever table the plan put first, the two positions are a CUST row and an ORDERS row.
  std::vector<int32_t> cust, orders;
  RowCursor c;
  scan_open(e(), c, table_info_load(e(), c_));
  while (scan_next(e(), c) == 1) cust.push_back(c.current);
  scan_open(e(), c, table_info_load(e(), o_));
  while (scan_next(e(), c) == 1) orders.push_back(c.current);
  // The first position decides which table was outermost; the second must then be a row of the
  // other one.
  const bool cust_first = std::count(cust.begin(), cust.end(), first) == 1;
  EXPECT_EQ(std::count(cust_first ? orders.begin() : cust.begin(), cust_first ? orders.end() : cust.end(), second), 1);
  // The sort is ascending by NO, so the first row read again through its positions is order 11.
  EXPECT_EQ(row_texts(e(), v_, s.data, s.length)[1], "11");
  close_selection(e(), s);
}

TEST_F(ViewSelection, ChangeThroughAViewNeedsOneTableAndItsStoredColumns) {
  EXPECT_EQ(view_change_table(e(), v_, {"QTY"}), -1);
  EXPECT_EQ(e().vm.pending_error, 24);
  // Cleared by hand, so that the check at the end sees the error of its own call.
  e().vm.pending_error = 0;
  ASSERT_EQ(define_view(e(), "ONE", {"NO", "QTY"}, {"ORDERS"}, std::nullopt), 0);
  int one = -1;
  ASSERT_EQ(find_table(e(), "ONE", &one), kTableView);
  // The answer is the index of ORDERS, not of the view, and the lower-case name is accepted.
  EXPECT_EQ(view_change_table(e(), one, {"QTY", "no"}), o_);
  // ORDERS does store ID, but the view ONE does not list it, so it cannot be changed through the
  // view.
  EXPECT_EQ(view_change_table(e(), one, {"ID"}), -1) << "not a column of the view";
  EXPECT_EQ(e().vm.pending_error, 68);
}

}  // namespace
}  // namespace zent::storage_test
