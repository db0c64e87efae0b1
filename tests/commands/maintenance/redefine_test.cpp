// REDEFINE: the name alone in place; a type, length or expression by rows rebuilt beside the
// old ones and switched in one catalog write; the shared-name rules and the other errors.
#include <gtest/gtest.h>

#include "tests/commands/maintenance/maintenance_fixture.h"
#include "values/temp_area.h"

namespace zent::storage_test {
namespace {

// Runs op_redefine on the fixture's tables and compares rows, column definitions, keys and stored
// expressions with a picture taken before the command. redefine() turns plain arguments into
// operands and clears the pending error, so error() speaks for that one call. Where a test calls
// reopen() first, table data is read again afterwards by name or number. The refusal tests rely on
// a failed command leaving first_row, the keys and the column definitions as they were.
class Redefine : public MaintenanceTest {
 protected:
  ValueRef text_value(const std::string& s) { return make_text(e(), s); }
  // Arguments left out stay unset in the operands. Type 0 goes with the calls that change only the
  // name or the expression.
  void redefine(const std::string& table, const std::string& column, int type, std::optional<int32_t> length = {},
                std::optional<std::string> new_name = {}, std::optional<std::string> expression = {}) {
    RedefineOperands o;
    o.table = Name{table, false};
    o.column = Name{column, false};
    o.type = type;
    o.length = length;
    if (new_name) o.new_name = Name{*new_name, false};
    if (expression) o.expression = Operand{false, text_value(*expression), {}};
    e().vm.pending_error = 0;
    op_redefine(e(), o);
  }
  // The result of find_column is ignored and the number goes straight to column_def in the
  // callers, so pass only names that exist in the table.
  int column_of(int tab, const std::string& n) {
    int c = -1;
    find_column(e(), n, tab, &c);
    return c;
  }
};

TEST_F(Redefine, ATypeChangeConvertsEveryRowAndRebuildsTheOtherKeys) {
  fill(40);
  const auto before = scan_all(e(), t);
  // NAME (keyed TEXT 10) becomes TEXT 3: values cut, its own key gone, ID's key rebuilt.
  redefine("T", "NAME", 3, 3);
  ASSERT_EQ(error(), 0);
  EXPECT_TRUE(screen_has(" REDEFINE command complete")) << screen();
  reopen();
  const auto after = scan_all(e(), t);
  ASSERT_EQ(after.size(), before.size());
  // A name such as "ABCDE" must read "ABC" afterwards, while ID and the note must come through the
  // move unchanged.
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i][0], before[i][0]);
    EXPECT_EQ(after[i][1], before[i][1].substr(0, 3));
    EXPECT_EQ(after[i][4], before[i][4]) << "the NOTE column placed anew";
  }
  EXPECT_EQ(cd_key(column_def(e().storage, column_of(t, "NAME"))), 0);
  EXPECT_GT(cd_key(column_def(e().storage, column_of(t, "ID"))), 0);
  expect_keys_exact(t);
  EXPECT_EQ(select("ID = 33").rows.size(), 1u);

  // INTEGER N to TEXT: the display text of each value.
  redefine("T", "N", 3, 4);
  ASSERT_EQ(error(), 451) << "TWICE reads N";
  // Three steps towards N: in T an expression depends on it, in U the name is shared with T, and
  // only giving a new name in the same command gets past the second rule.
  redefine("U", "N", 3, 4);
  ASSERT_EQ(error(), 639) << "U.N and T.N share the name";
  redefine("U", "N", 3, 4, std::string("NTEXT"));
  ASSERT_EQ(error(), 0);
  reopen();
  EXPECT_EQ(column_names(u), (std::vector<std::string>{"ID", "NTEXT"}));
  // Rows count from 0, so this is the second column of the seventh row, where the integer was 7.
  EXPECT_EQ(scan_all(e(), u)[6][1], "7");
}

TEST_F(Redefine, ANameAloneChangesInPlaceAndAComputedColumnWithoutExpressionBecomesStored) {
  fill(5);
  const auto before = scan_all(e(), t);
  // A rebuild writes the rows at a new place, so an unchanged first_row shows that only the
  // catalog was touched.
  const int32_t first = table_info_load(e(), t).first_row;
  redefine("T", "MEMO", 0, {}, std::string("REMARK"));
  ASSERT_EQ(error(), 0);
  EXPECT_EQ(table_info_load(e(), t).first_row, first) << "the rows stayed where they were";
  // Neither a type nor an expression is given, and on a computed column that drops the expression.
  // The last values worked out stay behind as ordinary data.
  redefine("T", "TWICE", 0);
  ASSERT_EQ(error(), 0);
  reopen();
  EXPECT_EQ(column_names(t), (std::vector<std::string>{"ID", "NAME", "N", "TWICE", "REMARK"}));
  EXPECT_GT(cd_type(column_def(e().storage, column_of(t, "TWICE"))), 0);
  EXPECT_EQ(computed_text(e(), t, column_of(t, "TWICE")), "");
  EXPECT_EQ(scan_all(e(), t), before) << "TWICE keeps its values";
}

TEST_F(Redefine, AnExpressionIsEvaluatedIntoEveryRow) {
  fill(12);
  redefine("T", "TWICE", 0, {}, {}, std::string("N * 3"));
  ASSERT_EQ(error(), 0);
  reopen();
  // r[2] is N and r[3] is TWICE: for N = 4 the row must hold 12, where the earlier expression gave
  // 8.
  for (const auto& r : scan_all(e(), t)) EXPECT_EQ(std::stoi(r[3]), std::stoi(r[2]) * 3);
  expect_keys_exact(t);
}

TEST_F(Redefine, AStopBeforeTheSwitchLeavesTheTableAsItWas) {
  fill(80);
  const auto before = scan_all(e(), t);
  // Kept for both halves of the test: neither the stopped command nor the failing expression may
  // move the first row.
  const TableInfo info = table_info_load(e(), t);
  // Queued before the command starts, so the stop is already waiting while the 80 rows are being
  // rebuilt.
  keys("[Ahead]x[ESC]");
  redefine("T", "NAME", 3, 20);
  reopen();
  EXPECT_EQ(scan_all(e(), t), before);
  EXPECT_EQ(table_info_load(e(), t).first_row, info.first_row);
  EXPECT_EQ(cd_length(column_def(e().storage, column_of(t, "NAME"))), 10);
  EXPECT_GT(cd_key(column_def(e().storage, column_of(t, "NAME"))), 0);
  expect_keys_exact(t);
  // An expression whose value cannot be stored on some row (a TEXT that is no number): the same.
  redefine("T", "TWICE", 1, {}, {}, std::string("NAME"));
  EXPECT_EQ(error(), 2158);
  reopen();
  EXPECT_EQ(scan_all(e(), t).size(), before.size());
  EXPECT_EQ(table_info_load(e(), t).first_row, info.first_row);
  expect_keys_exact(t);
  EXPECT_EQ(computed_text(e(), t, column_of(t, "TWICE")), "'N' * 2") << "COMPCOLS agrees with the catalog";
  // A stored column given an expression, stopped: it stays stored and gets no COMPCOLS row.
  keys("[Ahead]x[ESC]");
  redefine("T", "NAME", 0, {}, {}, std::string("N * 5"));
  reopen();
  EXPECT_GT(cd_type(column_def(e().storage, column_of(t, "NAME"))), 0);
  EXPECT_EQ(copy_compcols_row(e(), "T", "NAME").present, false);
  EXPECT_EQ(scan_all(e(), t), before);
  ComputedList prepared;
  EXPECT_EQ(prepare_computed(e(), table_info_load(e(), t), prepared), 1) << "TWICE alone is computed";
}

TEST_F(Redefine, Errors) {
  // X gives the table cases their conflicts: NAME is now in both T and X, and D exists with a type
  // other than TEXT.
  ASSERT_GE(create_table(e(), "X", {text_col("NAME", 10), ColumnSpec{"D", "", 4, 1, false}}, false), 0);
  struct Case {
    const char* table;
    const char* column;
    int type;
    std::optional<int32_t> length;
    std::optional<std::string> new_name;
    int error;
  } cases[] = {
      {"NOPE", "N", 1, {}, {}, 2038},
      {"T", "ZZ", 1, {}, {}, 94},
      {"T", "N", 2, {}, {}, 451},
      {"T", "NAME", 3, 12, {}, 639},             // X has NAME too
      {"U", "ID", 3, 4, std::string("D"), 639},  // D is a DATE elsewhere
      {"X", "D", 3, 0, std::string("DT"), 196},
      {"X", "D", 3, 1501, std::string("DT"), 196},
      {"X", "D", 6, {}, std::string("DT"), 543},
  };
  // The cases share one set of tables. That works because each is refused, so none changes the
  // columns the next one names. Lengths 0 and 1501 both give 196, which puts the longest TEXT at
  // 1500 or less.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + "." + c.column);
    redefine(c.table, c.column, c.type, c.length, c.new_name);
    EXPECT_EQ(error(), c.error);
  }
}

}  // namespace
}  // namespace zent::storage_test
