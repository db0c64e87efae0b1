// CHANGE in one table: values and expressions on the row, keyed columns, NOTE growth moving
// a row once, the errors; keys checked against the rows.
#include <gtest/gtest.h>

#include "commands/rows.h"
#include "expr/compiler/compiler.h"
#include "tests/commands/rows/rows_fixture.h"
#include "values/conversions.h"

namespace zent::storage_test {
namespace {

// Runs op_change on a table T of 30 rows, where row i has ID i, NAME R(i % 3), N i % 5 and a short
// NOTE. The change helper takes assignments built by value, number or expr, clears the pending
// error and runs the command. Tests then compare the message on the screen, a full scan and
// selections through the keys on ID and NAME. Compiled expressions stay in codes, which has to
// outlive the command that uses them.
class Change : public RowsTest {
 protected:
  std::vector<std::vector<uint8_t>> codes;  // compiled expressions, alive for the test

  void SetUp() override {
    RowsTest::SetUp();
    ColumnSpec id{"ID", "", 1, 1, true};
    ColumnSpec name_key{"NAME", "", 3, 8, true};
    t = make_db_with(e(), {id, name_key, integer_col("N"), note_col("M")});
    for (int i = 1; i <= 30; ++i)
      append_texts(e(), t, {std::to_string(i), "R" + std::to_string(i % 3), std::to_string(i % 5), "m"});
  }

  Operand value(const std::string& text) { return Operand{false, make_text(e(), text), {}}; }
  Operand number(int32_t n) { return Operand{false, make_integer(e(), n), {}}; }
  // An expression compiled as an instruction would carry it.
  Operand expr(const std::string& text) {
    std::vector<uint8_t> area(kWorkAreaSize, 0);
    EXPECT_TRUE(expr_compile_value(e(), text, area.data(), area.size())) << text;
    codes.push_back(area);
    Operand o;
    o.is_code = true;
    // Taken from the copy in codes, since area ends with this function. A later push_back may move
    // the inner vectors, but their buffers keep their addresses.
    o.code = expr_code(codes.back().data());
    return o;
  }
  void change(const std::string& table, std::vector<Assignment> list, const std::string& where) {
    e().vm.pending_error = 0;
    ChangeOperands o;
    o.form = ChangeForm::OneTable;
    o.table = name(table);
    o.assignments = std::move(list);
    o.where = cond(where);
    op_change(e(), o);
  }
};

TEST_F(Change, SetsValuesAndExpressionsInTheSelectedRows) {
  change("t", {{name("N"), expr("N * 100 + ID")}, {name("NAME"), value("Zed")}}, "ID <= 4");
  EXPECT_EQ(e().vm.pending_error, 0);
  EXPECT_TRUE(screen_has(" Columns have been updated in 4 row(s) in T")) << screen();
  const auto rows = scan_all(e(), t);
  ASSERT_EQ(rows.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    const int id = i + 1;
    // The expression reads N as it was before the change: ID 3 has N 3 and gets 3 * 100 + 3 = 303,
    // while ID 7 keeps 2.
    EXPECT_EQ(rows[size_t(i)][2], std::to_string(id <= 4 ? (id % 5) * 100 + id : id % 5)) << id;
    EXPECT_EQ(rows[size_t(i)][1], id <= 4 ? "Zed" : "R" + std::to_string(id % 3)) << id;
  }
  expect_keys_exact(t);
  EXPECT_EQ(select("NAME = Zed").rows.size(), 4u);
}

TEST_F(Change, AKeyedColumnChangedThroughItsOwnKeyVisitsEachRowOnce) {
  // The new values still meet ID > 10 and lie further along the same key. A walk that met them
  // again would turn 11 into 1011 and then 2011, which the check for ID > 2000 would find.
  change("T", {{name("ID"), expr("ID + 1000")}}, "ID > 10");
  EXPECT_TRUE(screen_has("updated in 20 row(s)")) << screen();
  EXPECT_EQ(select("ID > 1000").rows.size(), 20u);
  EXPECT_EQ(select("ID > 2000").rows.size(), 0u);
  expect_keys_exact(t);
}

TEST_F(Change, AGrowingNoteMovesItsRowOnceAndKeepsTheCount) {
  const std::string long_text(300, 'x');
  // N is 1 for IDs 1, 6, 11, 16, 21 and 26, hence six rows.
  change("T", {{name("M"), value(long_text)}}, "N = 1");
  EXPECT_TRUE(screen_has("updated in 6 row(s)")) << screen();
  EXPECT_EQ(table_info_load(e(), t).row_count, 30);
  size_t long_rows = 0;
  for (const auto& r : scan_all(e(), t)) long_rows += r[3] == long_text;
  EXPECT_EQ(long_rows, 6u);
  expect_keys_exact(t);
  EXPECT_EQ(select("N = 1").rows.size(), 6u);
}

TEST_F(Change, ErrorsChangeNoRow) {
  struct Case {
    const char* table;
    const char* column;
    const char* where;
    int error;
  } cases[] = {
      {"T", "N", "", 247}, {"T", "NOPE", "ID = 1", 94}, {"NOSUCH", "N", "ID = 1", 2038},
      {"T", "ID", "ID = 99", 2059},
  };
  for (const Case& c : cases) {
    change(c.table, {{name(c.column), number(7)}}, c.where);
    EXPECT_EQ(e().vm.pending_error, c.error) << c.column << " " << c.where;
  }
  change("T", {{name("ID"), value("abc")}}, "ID = 2");
  EXPECT_EQ(e().vm.pending_error, 2158) << "a value that does not convert ends the command";
  // N starts between 0 and 4, so a row with 7 could only come from one of the failed commands.
  EXPECT_EQ(select("N = 7").rows.size(), 0u);
  EXPECT_EQ(select("ID = 2").rows.size(), 1u);
  EXPECT_FALSE(screen_has("updated in 1 row")) << screen();
}

TEST_F(Change, AnInterruptionKeepsTheRowsChanged) {
  keys("[Ahead]x[ESC]");
  change("T", {{name("N"), number(9)}}, "ID > 0");
  // No row starts with N 9, so this counts exactly the rows changed before the stop. Unlike an
  // interrupted APPEND, the command still reports its count.
  const size_t changed = select("N = 9").rows.size();
  EXPECT_LT(changed, 30u);
  EXPECT_TRUE(screen_has("updated in " + std::to_string(changed) + " row(s)")) << screen();
  expect_keys_exact(t);
}

}  // namespace
}  // namespace zent::storage_test
