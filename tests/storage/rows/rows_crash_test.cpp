// Two writers on one database, and processes killed while they append.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

using Writers = StorageTest;

TEST_F(Writers, AForeignAppendBetweenTwoOfOursStartsANewRun) {
  make_db_with(e(), {integer_col("N")}, "A");
  ASSERT_GE(create_table(e(), "B", {integer_col("N")}, false), 0);
  close_database(e());

  auto first = make_engine(dir), second = make_engine(dir);
  first->values.settings.multi_user = true;
  second->values.settings.multi_user = true;
  ASSERT_EQ(open_database(*first, "DB", false), 0);
  ASSERT_EQ(open_database(*second, "DB", false), 0);
  ASSERT_TRUE(first->storage.multi_user);
  ASSERT_TRUE(second->storage.multi_user);

  auto put = [](Engine& en, TableInfo& t, AppendStream& s, int32_t v) {
    uint8_t row[4];
    wr32(row, uint32_t(v));
    return insert_row(en, t, s, row, 4);
  };
  TableInfo a = table_info_load(*first, 0);
  AppendStream sa;
  open_append(*first, sa, a);
  const int32_t a1 = put(*first, a, sa, 1);
  const int32_t a2 = put(*first, a, sa, 2);
  // The other user appends in between; its space is taken from the counter on disk.
  TableInfo b = table_info_load(*second, 1);
  AppendStream sb;
  open_append(*second, sb, b);
  const int32_t b1 = put(*second, b, sb, 10);
  close_append(*second, sb);
  table_info_store(*second, b);
  const int32_t a3 = put(*first, a, sa, 3);
  close_append(*first, sa);
  table_info_store(*first, a);
  EXPECT_EQ(a1, 1);
  EXPECT_EQ(a2, 15);
  EXPECT_EQ(b1, 29);
  EXPECT_EQ(a3, 43);

  // Each sees the other's table through the file.
  ASSERT_EQ(reload_catalog(*second), 0);
  EXPECT_EQ(table_info_load(*second, 0).last_row, a3);
  close_database(*first);
  close_database(*second);

  ASSERT_EQ(open_database(e(), "DB", false), 0);
  EXPECT_EQ(scan_all(e(), 0), (std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"3"}}));
  EXPECT_EQ(scan_all(e(), 1), (std::vector<std::vector<std::string>>{{"10"}}));
  const Bytes f2 = read_file("DB2.QDX");
  EXPECT_EQ(rd32(f2.data() + a2 - 1), uint32_t(a3));  // the run before the foreign record
  EXPECT_EQ(rd32(f2.data() + a3 - 1 + 4), uint32_t(a2));
  EXPECT_EQ(rd32(f2.data() + b1 - 1), 0u);
  EXPECT_EQ(data_end(e().storage), 56);
}

// The row appended as number i: its key, a text and a note that say which it is.
std::vector<std::string> row_of(int i) {
  return {std::to_string(i), "row" + std::to_string(i), std::string(size_t(i % 37), char('a' + i % 26))};
}

// In a child: appends batches of rows, each ended as a command ends (the catalog saved), and
// reports every finished batch through the pipe. Never returns.
[[noreturn]] void append_until_killed(const std::string& dir, int report_fd, unsigned seed) {
  auto e = make_engine(dir);
  if (!e || open_database(*e, "DB", false) != 0) _exit(2);
  std::mt19937 rng(seed);
  TableInfo t = table_info_load(*e, 0);
  const TableLayout l = table_layout(*e, 0);
  int next = t.row_count;
  for (;;) {
    const int batch = 1 + int(rng() % 60);
    AppendStream s;
    open_append(*e, s, t);
    for (int k = 0; k < batch; ++k, ++next) {
      const auto values = row_of(next);
      uint8_t row[kMaxRowLength];
      size_t len = row_init(l, row);
      wr32(row, uint32_t(next));
      for (size_t i = 1; i < values.size(); ++i)
        if (!values[i].empty()) row_store_chars(*e, l, i, row, len, values[i]);
      insert_row(*e, t, s, row, row_with_slack(l, row, len));
    }
    close_append(*e, s);
    table_info_store(*e, t);
    storage_command_end(*e, true);
    const int32_t done = next;
    if (write(report_fd, &done, sizeof done) != sizeof done) _exit(3);
  }
}

// Runs `writer(report_fd, seed)` in a child process, kills it after a random delay, and
// raises `finished` to the largest count the child reported before it died.
template <class Writer>
void run_and_kill(std::mt19937& rng, Writer writer, int32_t& finished) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const unsigned seed = rng();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    writer(fds[1], seed);
  }
  close(fds[1]);
  usleep(useconds_t(rng() % 40000));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
  int32_t reported = 0;
  while (read(fds[0], &reported, sizeof reported) == sizeof reported) finished = std::max(finished, reported);
  close(fds[0]);
}

TEST_F(Writers, AKilledWriterLeavesADatabaseThatOpensWithEveryFinishedRow) {
  make_db_with(e(), {integer_col("N"), text_col("S", 12), note_col("M")});
  close_database(e());
  std::mt19937 rng(20240601);
  int32_t finished = 0;
  for (int round = 0; round < 16; ++round) {
    run_and_kill(rng, [&](int fd, unsigned seed) { append_until_killed(dir, fd, seed); }, finished);
    if (HasFatalFailure()) return;

    ASSERT_EQ(open_database(e(), "DB", false), 0) << "round " << round;
    const auto rows = scan_all(e(), 0);
    ASSERT_GE(rows.size(), size_t(finished)) << "round " << round;
    const TableInfo t = table_info_load(e(), 0);
    EXPECT_EQ(t.row_count, int32_t(rows.size())) << "round " << round;
    for (size_t i = 0; i < rows.size(); ++i) {
      auto want = row_of(int(i));
      if (want[2].empty()) want[2] = "-0-";
      ASSERT_EQ(rows[i], want) << "round " << round << " row " << i;
    }
    finished = int32_t(rows.size());
    close_database(e());
  }
  EXPECT_GT(finished, 0);
}

// In a child: rewrites rows with ever longer notes (so they move) and appends now and then;
// reports the number of rows after every finished command. Never returns.
[[noreturn]] void rewrite_until_killed(const std::string& dir, int report_fd, unsigned seed) {
  auto e = make_engine(dir);
  if (!e || open_database(*e, "DB", false) != 0) _exit(2);
  std::mt19937 rng(seed);
  const TableLayout l = table_layout(*e, 0);
  for (;;) {
    TableInfo t = table_info_load(*e, 0);
    AppendStream s;
    open_append(*e, s, t);
    if (rng() % 4 == 0) {
      uint8_t row[kMaxRowLength];
      size_t len = row_init(l, row);
      wr32(row, uint32_t(t.row_count));
      row_store_chars(*e, l, 2, row, len, "v");
      insert_row(*e, t, s, row, row_with_slack(l, row, len));
    } else {
      const int32_t target = int32_t(rng() % uint32_t(t.row_count));
      RowCursor c;
      scan_open(*e, c, t);
      while (scan_next(*e, c) == 1) {
        if (rd32s(c.record + kRowHeaderSize) != target) continue;
        uint8_t row[kMaxRowLength];
        std::memcpy(row, c.record + kRowHeaderSize, c.length);
        size_t len = row_used_length(l, row, c.length);
        const ColumnData note = row_column(l, 2, row, len);
        std::string text(reinterpret_cast<const char*>(note.data), note.size);
        if (text.size() > 3000) text = "v";
        row_store_chars(*e, l, 2, row, len, text + std::string(13, 'v'));
        rewrite_row(*e, &c, c.current, row, len, t, s);
        break;
      }
    }
    close_append(*e, s);
    table_info_store(*e, t);
    storage_command_end(*e, true);
    const int32_t rows = t.row_count;
    if (write(report_fd, &rows, sizeof rows) != sizeof rows) _exit(3);
  }
}

TEST_F(Writers, AWriterKilledWhileMovingRowsLosesNone) {
  const int t = make_db_with(e(), {integer_col("N"), text_col("S", 4), note_col("M")});
  for (int i = 0; i < 20; ++i) append_texts(e(), t, {std::to_string(i), "x", "v"});
  close_database(e());
  std::mt19937 rng(7);
  int32_t finished = 20;
  for (int round = 0; round < 16; ++round) {
    run_and_kill(rng, [&](int fd, unsigned seed) { rewrite_until_killed(dir, fd, seed); }, finished);
    if (HasFatalFailure()) return;

    ASSERT_EQ(open_database(e(), "DB", false), 0) << "round " << round;
    // Every row is there with a note of v's; a cut between a move's two last writes may show
    // one row twice (old and new form), never none.
    std::vector<int> seen(size_t(finished) + 1, 0);
    const auto all = scan_all(e(), t);
    for (const auto& r : all) {
      const int id = std::stoi(r[0]);
      ASSERT_GE(id, 0);
      ASSERT_LE(id, finished) << "round " << round;
      seen[size_t(id)]++;
      ASSERT_EQ(r[2].find_first_not_of('v'), std::string::npos) << r[2];
    }
    for (int id = 0; id < finished; ++id) ASSERT_GE(seen[size_t(id)], 1) << "round " << round << " id " << id;
    EXPECT_LE(all.size(), size_t(finished) + 1 + size_t(round) + 1);
    finished = table_info_load(e(), t).row_count;
    close_database(e());
  }
}

}  // namespace
}  // namespace zent::storage_test
