// Two zent processes in multi-user mode running row commands on one table at once: each
// CHANGE of every row, APPEND and DELETE ROWS holds the table for the whole command, so the
// table ends as some serial order of the two programs' commands leaves it, and sound.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "tests/support/harness.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

constexpr int kRounds = 6;
const std::string kEnd = "        STEND\n";
std::string lit(const std::string& text) { return "        LIT text \"" + text + "\"\n"; }
std::string op(const std::string& line) { return "        " + line + "\n" + kEnd; }

// The final memo of the first program's CHANGE number r: every one makes the rows longer.
std::string memo(int r) { return std::string(size_t(40 * (r + 1)), char('a' + r)); }

// Program 1: CHANGE N = N + 1 and a longer M in every row, APPEND of S1's rows (IDs above
// 1000), DELETE ROWS of them. Program 2: CHANGE N = N * 2, APPEND of S2 (above 2000), DELETE
// ROWS of them.
std::string program(int p) {
  std::string s = ".module\n        SET 80\n" + kEnd;  // multi-user on
  s += "        LIT integer 60\n        SET " + std::to_string(4 * 32 + 4 * 2 + 1) + "\n" + kEnd;  // lock wait
  s += lit("DB") + op("OPENDB 0");
  const std::string lo = p == 1 ? "1000" : "2000";
  for (int r = 0; r < kRounds; ++r) {
    if (p == 1) s += lit("N") + "        PUSHREL plus\n" + lit("M") + lit(memo(r)) + lit("T") +
                     op("CHANGE 0x0202, where \"ID > 0\"");
    else s += lit("N") + "        PUSHREL twice\n" + lit("T") + op("CHANGE 0x0201, where \"ID > 0\"");
    s += lit("S" + std::to_string(p)) + lit("T") + op("APPEND none");
    s += lit("T") + op("DELROWS where \"ID > " + lo + " AND ID <= " + std::to_string(std::stoi(lo) + 1000) + "\"");
  }
  s += "        CLOSEDB\n" + kEnd + "        RET\n";
  return s + "plus:   .expr \"N + 1\"\ntwice:  .expr \"N * 2\"\n";
}

using RowProcesses = StorageTest;

TEST_F(RowProcesses, TwoProgramsChangingOneTableEndAsASerialOrder) {
  const int t = make_db_with(e(), {ColumnSpec{"ID", "", 1, 1, true}, text_col("NAME", 8), integer_col("N"), note_col("M")});
  for (int id = 1; id <= 40; ++id) append_texts(e(), t, {std::to_string(id), "r" + std::to_string(id), std::to_string(id % 3 + 1), "m"});
  for (int p = 1; p <= 2; ++p) {
    const int s = create_table(e(), "S" + std::to_string(p), {ColumnSpec{"ID", "", 1, 1, false}, integer_col("N")}, false);
    ASSERT_GE(s, 0);
    for (int k = 1; k <= 5; ++k) append_texts(e(), s, {std::to_string(1000 * p + k), "0"});
  }
  close_database(e());

  for (int p = 1; p <= 2; ++p) {
    const std::string stem = "APP" + std::to_string(p);
    std::ofstream(path(stem + ".zas")) << program(p);
    const e2e::RunResult a = e2e::run_command({std::string(ZENT_BIN_DIR) + "/zasm", path(stem + ".zas"), "-o", path(stem)});
    ASSERT_EQ(a.exit_code, 0) << a.err;
  }
  e2e::RunResult results[2];
  std::vector<std::thread> runs;
  for (int p = 1; p <= 2; ++p)
    runs.emplace_back([&, p] {
      const std::string stem = "APP" + std::to_string(p);
      results[p - 1] = e2e::run_command(
          {std::string(ZENT_BIN_DIR) + "/zent", "--headless", "--screen", path(stem + ".screen"), path(stem)}, dir);
    });
  for (auto& r : runs) r.join();
  for (int p = 1; p <= 2; ++p) {
    std::ifstream in(path("APP" + std::to_string(p) + ".screen"));
    const std::string screen((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(results[p - 1].exit_code, 0) << results[p - 1].err << screen;
    EXPECT_EQ(screen.find("-ERROR-"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("(380)"), std::string::npos) << "no command gave up waiting\n" << screen;
  }

  // The values a serial order can leave: after every round of both programs in some order,
  // N = n0 * 2^rounds + c, where c depends only on the order. The set of c over all orders.
  std::vector<std::vector<std::set<int64_t>>> reach(kRounds + 1, std::vector<std::set<int64_t>>(kRounds + 1));
  reach[0][0] = {0};
  for (int i = 0; i <= kRounds; ++i)
    for (int j = 0; j <= kRounds; ++j) {
      if (i > 0) for (int64_t c : reach[i - 1][j]) reach[i][j].insert(c + 1);
      if (j > 0) for (int64_t c : reach[i][j - 1]) reach[i][j].insert(c * 2);
    }

  ASSERT_EQ(open_database(e(), "DB", false), 0);
  const std::vector<std::vector<std::string>> rows = scan_all(e(), t);
  ASSERT_EQ(rows.size(), 40u) << "the appended rows deleted again, the others there once";
  EXPECT_EQ(table_info_load(e(), t).row_count, 40);
  std::set<int64_t> offsets;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int id = std::stoi(rows[i][0]);
    EXPECT_EQ(id, int(i + 1));
    EXPECT_EQ(rows[i][1], "r" + std::to_string(id));
    EXPECT_EQ(rows[i][3], memo(kRounds - 1));
    offsets.insert(std::stoll(rows[i][2]) - int64_t(id % 3 + 1) * (int64_t(1) << kRounds));
  }
  ASSERT_EQ(offsets.size(), 1u) << "every CHANGE reached every row between the other's commands";
  EXPECT_TRUE(reach[kRounds][kRounds].count(*offsets.begin())) << *offsets.begin();
  close_database(e());
  const e2e::RunResult check = e2e::run_command({std::string(ZENT_BIN_DIR) + "/zdb", "check", dir + "/DB"});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

}  // namespace
}  // namespace zent::storage_test
