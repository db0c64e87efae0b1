// Real processes on one database at once: zent itself running definition blocks and BUILD KEY,
// and workers over the row layer that append, rewrite (in place and by moving) and delete
// their own rows of shared tables. The result is checked against what the processes logged.
// ZENT_LOCK_SOAK=N multiplies the work (the soak target); the suite runs the short form.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "storage/keys/keys.h"
#include "tests/storage/locks/locks_fixture.h"
#include "tests/support/harness.h"

namespace zent::storage_test {
namespace {

int soak_factor() {
  const char* v = std::getenv("ZENT_LOCK_SOAK");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 1;
}

const std::string kEnd = "        STEND\n";
std::string lit(const std::string& text) { return "        LIT text \"" + text + "\"\n"; }
std::string define(int w) { return "        DEFINE " + std::to_string(w) + "\n" + kEnd; }

// Process p: k definition blocks, each declaring a column and a table of it and S's column N
// (keyed there, so keyed here too), each followed by BUILD KEY of S's column C<p>.
std::string definer_app(int p, int blocks) {
  std::string s = ".module\n        SET 80\n" + kEnd;                       // multi-user on
  s += "        LIT integer 60\n        SET " + std::to_string(4 * 32 + 4 * 2 + 1) + "\n" + kEnd;  // lock wait
  s += lit("DB") + "        OPENDB 0\n" + kEnd;
  for (int k = 0; k < blocks; ++k) {
    const std::string col = "P" + std::to_string(p) + "C" + std::to_string(k);
    const std::string tab = "P" + std::to_string(p) + "T" + std::to_string(k);
    s += define(0x0000);
    s += lit(col) + define(0x2000 | (1 << 8));
    s += lit(tab) + lit(col) + lit("N") + define(0x4000 | 2);
    s += define(0x8000);
    s += lit("C" + std::to_string(p)) + lit("S") + "        BUILDKEY\n" + kEnd;
  }
  return s + "        CLOSEDB\n" + kEnd + "        RET\n";
}

e2e::RunResult zdb_check(const std::string& dir) {
  return e2e::run_command({std::string(ZENT_BIN_DIR) + "/zdb", "check", dir + "/DB"});
}

TEST_F(LockTest, ZentProcessesDefineAndBuildKeysAtOnce) {
  const int procs = 6, blocks = 5 * soak_factor();
  // S: N keyed, C1..C4 to be keyed by the processes, 1500 rows.
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  std::vector<ColumnSpec> cols = {ColumnSpec{"N", "", 1, 1, true}};
  for (int p = 1; p <= procs; ++p) cols.push_back(integer_col(("C" + std::to_string(p)).c_str()));
  const int s = create_table(e(), "S", cols, false);
  ASSERT_GE(s, 0);
  for (int i = 0; i < 1500; ++i) {
    std::vector<std::string> v = {std::to_string(i)};
    for (int p = 1; p <= procs; ++p) v.push_back(std::to_string((i * 7919 + p) % 500));
    append_texts(e(), s, v);
  }
  close_database(e());

  std::vector<e2e::RunResult> results(procs);
  std::vector<std::thread> runs;
  for (int p = 1; p <= procs; ++p) {
    const std::string stem = "APP" + std::to_string(p);
    std::ofstream(path(stem + ".zas")) << definer_app(p, blocks);
    const e2e::RunResult a =
        e2e::run_command({std::string(ZENT_BIN_DIR) + "/zasm", path(stem + ".zas"), "-o", path(stem)});
    ASSERT_EQ(a.exit_code, 0) << a.err;
  }
  for (int p = 1; p <= procs; ++p) {
    runs.emplace_back([&, p] {
      const std::string stem = "APP" + std::to_string(p);
      results[size_t(p - 1)] = e2e::run_command(
          {std::string(ZENT_BIN_DIR) + "/zent", "--headless", "--screen", path(stem + ".screen"), path(stem)}, dir);
    });
  }
  for (auto& t : runs) t.join();
  for (int p = 1; p <= procs; ++p) {
    const auto& r = results[size_t(p - 1)];
    std::ifstream in(path("APP" + std::to_string(p) + ".screen"));
    const std::string screen_dump((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(r.exit_code, 0) << "process " << p << "\n" << r.err << screen_dump;
    EXPECT_EQ(screen_dump.find("-ERROR-"), std::string::npos) << screen_dump;
    EXPECT_EQ(screen_dump.find("Error"), std::string::npos) << screen_dump;
  }

  ASSERT_EQ(open_database(e(), "DB", false), 0);
  EXPECT_EQ(table_count(e().storage), 4 + procs * blocks) << "no definition was lost (A, B, C, S and theirs)";
  for (int p = 1; p <= procs; ++p) {
    for (int k = 0; k < blocks; ++k) {
      int t = -1;
      const std::string tab = "P" + std::to_string(p) + "T" + std::to_string(k);
      ASSERT_EQ(find_table(e(), tab, &t), kTableFound) << tab;
      EXPECT_EQ(td_column_count(table_def(e().storage, t)), 2) << tab;
    }
    int c = -1;
    ASSERT_EQ(find_column(e(), "C" + std::to_string(p), s, &c), 1);
    EXPECT_GT(cd_key(column_def(e().storage, c)), 0) << "C" << p << " keyed";
  }
  const Bytes f1 = read_file("DB1.QDX");
  EXPECT_EQ(Bytes(f1.begin() + kLockAreaOffset, f1.begin() + kLockAreaOffset + kLockAreaSize), Bytes(kLockAreaSize, 0))
      << "no counter or ticket left behind";
  close_database(e());
  const e2e::RunResult check = zdb_check(dir);
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

}  // namespace
}  // namespace zent::storage_test
