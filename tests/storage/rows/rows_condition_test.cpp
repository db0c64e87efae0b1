// Conditions tested against table rows during a scan.
#include "expr/compiler/compiler.h"
#include "expr/expr_state.h"
#include "storage/rows/rows_source.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

// Compiles a condition, reads it into a view and hands it to a table scan as the row test, then
// checks which rows come out. SetUp builds the five-row table that the expected strings refer to,
// and selected names each delivered row by its X value.
class RowsCondition : public StorageTest {
 protected:
  int t = -1;
  std::vector<uint8_t> work;
  void SetUp() override {
    StorageTest::SetUp();
    e().vm.call_code_depth = 1;
    e().vm.expect_type[0] = kAnyType;
    t = make_db_with(e(), {text_col("NAME", 10), integer_col("X"), note_col("M")});
    const char* names[] = {"Jones", "Smith", "Jackson", "Brown", ""};
    // X is ten times the index, except that row 3 gets an empty text, which reads back as null: 0,
    // 10, 20, null, 40.
    for (int i = 0; i < 5; ++i) append_texts(e(), t, {names[i], i == 3 ? "" : std::to_string(i * 10), "note " + std::to_string(i)});
  }
  // The X values (or "-" for null) of the rows a scan with the condition delivers.
  std::string selected(const std::string& text) {
    work.assign(kWorkAreaSize, 0);
    CompileInfo info;
    if (!expr_compile(e(), kModeWhere, text, work.data(), work.size(), &info)) return "<no compile>";
    CondView v;
    if (!cond_read(work.data(), info.size, v)) return "<no read>";
    ConditionTest test;
    test.cond = &v;
    test.row.set_table(e(), t);
    RowCursor c;
    scan_open(e(), c, table_info_load(e(), t), ConditionTest::test, &test);
    std::string out;
    while (scan_next(e(), c) == 1) {
      // X follows the ten bytes of NAME, after the record header.
      const int32_t x = rd32s(c.record + kRowHeaderSize + 10);
      out += (x == kNullInteger ? std::string("-") : std::to_string(x)) + " ";
    }
    // The loop ends on any result but 1, so this flag tells a failed test from the end of the
    // table.
    if (test.failed) out += "failed";
    return out;
  }
};

TEST_F(RowsCondition, ScansDeliverTheRowsThatSatisfyTheCondition) {
  if (!expr_state(e())) GTEST_SKIP() << "the engine carries no expression state yet";
  EXPECT_EQ(selected("X > 10"), "20 40 ");
  EXPECT_EQ(selected("NAME = J*"), "0 20 ");
  EXPECT_EQ(selected("X IS NULL"), "- ");
  // Only "note 3" matches, and that row's X is null.
  EXPECT_EQ(selected("M CONTAINS 3"), "- ");
  EXPECT_EQ(selected("NAME = Smith OR X = 40"), "10 40 ");
}

}  // namespace
}  // namespace zent::storage_test
