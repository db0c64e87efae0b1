// APPEND from a view and CHANGE through a view of one table: rows read through the joins,
// changes made in the table's own rows, the rights on the table behind the view.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/rows.h"
#include "security/passwords.h"
#include "storage/catalog/catalog_hooks.h"
#include "selection/row_pointers.h"
#include "selection/views/views.h"
#include "tests/commands/rows/rows_fixture.h"
#include "values/variables.h"

namespace zent::storage_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows sorted(Rows r) {
  std::sort(r.begin(), r.end());
  return r;
}

class ViewRows : public RowsTest {
 protected:
  int cust = -1, orders = -1;
  void SetUp() override {
    RowsTest::SetUp();
    ColumnSpec id{"ID", "", 1, 1, true};
    ColumnSpec name_key{"NAME", "", 3, 8, true};
    t = cust = make_db_with(e(), {id, name_key, integer_col("N"), note_col("M")}, "CUST");
    for (int i = 1; i <= 30; ++i)
      append_texts(e(), cust, {std::to_string(i), "R" + std::to_string(i % 3), std::to_string(i % 5), "m"});
    orders = create_table(e(), "ORDERS", {integer_col("ID"), integer_col("AMT")}, false);
    ASSERT_GE(orders, 0);
    // Customers 1..4 have orders (2 twice), 99 has no customer.
    for (auto [c, amt] : {std::pair{1, 10}, {2, 20}, {2, 25}, {3, 1}, {4, 40}, {99, 50}})
      append_texts(e(), orders, {std::to_string(c), std::to_string(amt)});
    ASSERT_EQ(define_view(e(), "SALES", {"ID", "NAME", "AMT"}, {"CUST", "ORDERS"}, std::string_view("AMT > 5")), 0);
    ASSERT_EQ(define_view(e(), "HIGH", {"ID", "N", "M"}, {"CUST"}, std::string_view("N > 2")), 0);
  }
  void append(const std::string& from, const std::string& to, const std::string& where = "") {
    e().vm.pending_error = 0;
    op_append(e(), AppendOperands{name(from), name(to), cond(where)});
  }
  void change(const std::string& source, std::vector<Assignment> list, const std::string& where) {
    e().vm.pending_error = 0;
    ChangeOperands o;
    o.form = ChangeForm::OneTable;
    o.table = name(source);
    o.assignments = std::move(list);
    o.where = cond(where);
    op_change(e(), o);
  }
  Operand text(const std::string& s) { return Operand{false, make_text(e(), s), {}}; }
  Operand number(int32_t n) { return Operand{false, make_integer(e(), n), {}}; }
};

TEST_F(ViewRows, AppendCopiesTheJoinedRowsTheViewAndTheCommandSelect) {
  const int out = create_table(e(), "OUT", {integer_col("AMT"), text_col("NAME", 8), integer_col("ID")}, false);
  ASSERT_GE(out, 0);
  append("SALES", "OUT");
  EXPECT_EQ(e().vm.pending_error, 0);
  EXPECT_EQ(sorted(scan_all(e(), out)),
            (Rows{{"10", "R1", "1"}, {"20", "R2", "2"}, {"25", "R2", "2"}, {"40", "R1", "4"}}));
  append("SALES", "OUT", "NAME = R2 AND AMT < 25");
  EXPECT_EQ(scan_all(e(), out).size(), 5u);
  EXPECT_EQ(scan_all(e(), out).back(), (std::vector<std::string>{"20", "R2", "2"}));

  // Into a table of the view: only the rows the view read at its start.
  append("SALES", "ORDERS");
  EXPECT_TRUE(screen_has("Successful append operation, 4 rows added")) << screen();
  EXPECT_EQ(table_info_load(e(), orders).row_count, 10);
}

TEST_F(ViewRows, ChangeThroughAViewChangesTheTableRowsItSelects) {
  change("HIGH", {{name("N"), number(7)}}, "ID <= 10");
  EXPECT_EQ(e().vm.pending_error, 0);
  EXPECT_TRUE(screen_has(" Columns have been updated in 4 row(s) in CUST")) << screen();
  const Rows rows = scan_all(e(), cust);
  ASSERT_EQ(rows.size(), 30u);
  for (int i = 1; i <= 30; ++i) {
    const bool changed = i <= 10 && i % 5 > 2;
    EXPECT_EQ(rows[size_t(i - 1)],
              (std::vector<std::string>{std::to_string(i), "R" + std::to_string(i % 3),
                                        std::to_string(changed ? 7 : i % 5), "m"}))
        << "columns outside the view keep their values; row " << i;
  }
  expect_keys_exact(cust);

  // A note grown through the view: each row moves once, none is met again.
  const std::string long_text(300, 'x');
  change("HIGH", {{name("M"), text(long_text)}}, "ID > 0");
  EXPECT_TRUE(screen_has("updated in 12 row(s)")) << screen();
  EXPECT_EQ(table_info_load(e(), cust).row_count, 30);
  size_t grown = 0;
  for (const auto& r : scan_all(e(), cust)) grown += r[3] == long_text;
  EXPECT_EQ(grown, 12u);
  expect_keys_exact(cust);
}

TEST_F(ViewRows, ChangeThroughAViewIsRefusedWithoutOneTableTheColumnsOrTheRight) {
  struct Case {
    const char* view;
    const char* column;
    int error;
    const char* arg;
  } cases[] = {{"SALES", "AMT", 24, "SALES"}, {"HIGH", "NAME", 68, nullptr}, {"HIGH", "NOPE", 68, nullptr}};
  for (const Case& c : cases) {
    change(c.view, {{name(c.column), number(1)}}, "ID > 0");
    EXPECT_EQ(e().vm.pending_error, c.error) << c.view << " " << c.column;
    if (c.arg) {
      const auto [off, len] = e().messages.args[0];
      EXPECT_EQ(e().messages.arg_buf.substr(off, len), c.arg);
    }
  }
  // The view was defined without passwords; its table now has a modify password. Reading
  // through the view is allowed, changing the table is not.
  password_stored_form(e(), "boss", e().storage.fixed.data() + kHdrOwnerPassword);
  password_stored_form(e(), "writer", table_def(e().storage, cust) + kTdModifyPassword);
  ASSERT_TRUE(set_user_clear(e(), "x"));
  change("HIGH", {{name("N"), number(1)}}, "ID > 0");
  EXPECT_EQ(e().vm.pending_error, 41);
  ASSERT_TRUE(set_user_clear(e(), "writer"));
  change("HIGH", {{name("N"), number(1)}}, "ID = 3");
  EXPECT_EQ(e().vm.pending_error, 0);
  EXPECT_EQ(select("N = 1").rows.size(), 6u + 1u) << "the rows with N = 1, and ID 3";
}

// A row pointer on a view steps through the joined rows and gives their values to variables;
// its row is made of several tables' rows, so CHANGE and DELETE of the current row are refused.
TEST_F(ViewRows, APointerOnAViewReadsTheJoinedRowsButChangesNone) {
  const Where w = where("AMT > 15");
  set_row_pointer(e(), 1, "SALES", SortOrder{SortBy{"AMT", true}}, w.header, w.bytes);
  ASSERT_EQ(e().vm.pending_error, 0);
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    e().vm.pending_error = 0;
    variables_from_pointer(e(), 1, {{"VNAME", "NAME"}, {"VAMT", "AMT"}});
    ASSERT_EQ(e().vm.pending_error, 0);
    seen.push_back(std::string(text_view(var_find(e(), "VNAME"))) + " " + std::to_string(rd32s(var_find(e(), "VAMT"))));
    if (i < 2) step_row_pointer(e(), 1);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"R1 40", "R2 25", "R2 20"}));

  const Rows before = scan_all(e(), cust), orders_before = scan_all(e(), orders);
  e().vm.pending_error = 0;
  op_delete_current_row(e(), DeleteCurrentRowOperands{1});
  EXPECT_EQ(e().vm.pending_error, 24);
  ChangeOperands o;
  o.form = ChangeForm::CurrentRow;
  o.pointer = 1;
  o.assignments = {{name("NAME"), text("Zed")}};
  e().vm.pending_error = 0;
  op_change(e(), o);
  EXPECT_EQ(e().vm.pending_error, 24);
  EXPECT_EQ(scan_all(e(), cust), before);
  EXPECT_EQ(scan_all(e(), orders), orders_before);
  EXPECT_FALSE(screen_has("row(s)")) << screen();
}

}  // namespace
}  // namespace zent::storage_test
