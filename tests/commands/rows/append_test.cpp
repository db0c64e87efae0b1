// APPEND between tables made here: the column map by name, conversions, a table appended to
// itself, conditions, interruption, and the errors; keys checked against the rows each time.
#include <gtest/gtest.h>

#include "commands/rows.h"
#include "tests/commands/rows/rows_fixture.h"

namespace zent::storage_test {
namespace {

// Runs op_append from a source table S into a table T whose columns share names with S but differ
// in order, width and type. SetUp makes the database with S, adds T and puts three rows in S, so
// each test starts with T empty. The append helper runs one command, and the tests read its
// outcome from vm.pending_error, the screen and the stored rows. Commands name their tables by
// text, while src and dst are the numbers the checks scan by.
class Append : public RowsTest {
 protected:
  int src = -1, dst = -1;
  void SetUp() override {
    RowsTest::SetUp();
    ColumnSpec id{"ID", "", 1, 1, true};
    src = make_db_with(e(), {id, text_col("NAME", 10), text_col("CODE", 4), integer_col("N")}, "S");
    ColumnSpec id2{"ID", "", 1, 1, true};
    ColumnSpec name_key{"NAME", "", 3, 5, true};
    // N and CODE trade types against S: N goes from integer to text, CODE from text to integer. X
    // has no namesake in S.
    dst = create_table(e(), "T", {name_key, integer_col("X"), text_col("N", 6), integer_col("CODE"), id2}, false);
    ASSERT_GE(dst, 0);
    const char* rows[][4] = {{"1", "Alexandra", "12", "5"}, {"2", "Bo", "abc", "6"}, {"3", "", "-4", ""}};
    for (auto& r : rows) append_texts(e(), src, {r[0], r[1], r[2], r[3]});
  }
  void append(const std::string& from, const std::string& to, const std::string& where = "") {
    // Cleared so that a test with several appends reads the error of the latest one.
    e().vm.pending_error = 0;
    op_append(e(), AppendOperands{name(from), name(to), cond(where)});
  }
};

TEST_F(Append, MapsColumnsByNameAndConvertsEachValueToItsColumn) {
  append("s", "t");
  EXPECT_EQ(e().vm.pending_error, 0);
  EXPECT_TRUE(screen_has("Successful append operation, 3 rows added")) << screen();
  // T: NAME (cut to 5), X (no source: null), N (INTEGER as text), CODE (text read as a
  // number; one that is none stays null), ID.
  const std::vector<std::vector<std::string>> want = {
      {"Alexa", "-0-", "5", "12", "1"}, {"Bo", "-0-", "6", "-0-", "2"}, {"-0-", "-0-", "-0-", "-4", "3"}};
  const auto got = scan_all(e(), dst);
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i][0], want[i][0]);
    EXPECT_EQ(got[i][1], want[i][1]);
    EXPECT_EQ(got[i][3], want[i][3]) << i;
    EXPECT_EQ(got[i][4], want[i][4]);
  }
  EXPECT_EQ(table_info_load(e(), dst).row_count, 3);
  expect_keys_exact(dst);
}

TEST_F(Append, ATableAppendedToItselfDoublesOnce) {
  append("S", "S");
  // Six IDs and no more: the rows being added are not read again as source rows.
  EXPECT_EQ(column_values(src, 0), (std::vector<std::string>{"1", "2", "3", "1", "2", "3"}));
  expect_keys_exact(src);
  append("S", "S", "N = 6");
  EXPECT_EQ(column_values(src, 0).size(), 8u) << "the two rows with N = 6, once each";
  expect_keys_exact(src);
}

TEST_F(Append, AConditionSelectsTheSourceRows) {
  append("S", "T", "N >= 6 OR N IS NULL");
  // ID 2 has N 6 and ID 3 enters by the IS NULL branch; ID 1, with N 5, meets neither.
  EXPECT_EQ(column_values(dst, 4), (std::vector<std::string>{"2", "3"}));
  EXPECT_TRUE(screen_has("2 rows added")) << screen();
  expect_keys_exact(dst);
}

TEST_F(Append, ErrorsChangeNothing) {
  ASSERT_GE(create_table(e(), "U", {integer_col("Q")}, false), 0);
  // V shares the column ID with S, so its error 24 comes from the view mark below and not from a
  // lack of common columns, which is U's error 112.
  ASSERT_GE(create_table(e(), "V", {integer_col("ID")}, false), 0);
  wr32(table_def(e().storage, table("V")) + kTdRowCount, uint32_t(-1));  // a view
  struct Case {
    const char* from;
    const char* to;
    int error;
  } cases[] = {{"S", "U", 112}, {"NOSUCH", "T", 2038}, {"S", "NOSUCH", 2038}, {"S", "V", 24}};
  for (const Case& c : cases) {
    append(c.from, c.to);
    EXPECT_EQ(e().vm.pending_error, c.error) << c.from << " " << c.to;
  }
  EXPECT_EQ(table_info_load(e(), table("U")).row_count, 0);
  EXPECT_EQ(table_info_load(e(), dst).row_count, 0);
  EXPECT_FALSE(screen_has("Successful")) << screen();
}

TEST_F(Append, AnInterruptionKeepsTheRowsDoneKeyedAndWritesNoMessage) {
  for (int i = 4; i <= 60; ++i) append_texts(e(), src, {std::to_string(i), "N" + std::to_string(i), "1", "1"});
  keys("[Ahead]x[ESC]");
  append("S", "T");
  const int32_t n = table_info_load(e(), dst).row_count;
  EXPECT_LT(n, 60);
  // The stored count must match the rows a scan finds, wherever the command stopped.
  EXPECT_EQ(column_values(dst, 4).size(), size_t(n));
  EXPECT_FALSE(screen_has("Successful")) << screen();
  expect_keys_exact(dst);
}

}  // namespace
}  // namespace zent::storage_test
