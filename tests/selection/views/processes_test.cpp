// Processes killed or at work beside each other: a writer killed while it stores rows with
// computed columns leaves each row whole with its computed values, or absent; a view read
// while another process appends to one of its tables sees no row appended after it began.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "selection/views/view_read.h"
#include "selection/views/views.h"
#include "storage/computed/computed.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

class Processes : public StorageTest {};

// In a child: stores rows (A, B) into T in commands of a few rows, each row's computed
// columns computed first; reports the rows stored after every command. Never returns.
[[noreturn]] void store_until_killed(const std::string& dir, int report_fd, unsigned seed) {
  auto e = make_engine(dir);
  if (!e || open_database(*e, "DB", false) != 0) _exit(2);
  std::mt19937 rng(seed);
  const TableLayout l = table_layout(*e, 0);
  for (;;) {
    TableInfo t = table_info_load(*e, 0);
    ComputedList list;
    if (prepare_computed(*e, t, list) != 2) _exit(4);
    AppendStream s;
    open_append(*e, s, t);
    const int n = 1 + int(rng() % 40);
    for (int i = 0; i < n; ++i) {
      uint8_t row[kMaxRowLength + kNoteSlack];
      size_t len = row_init(l, row);
      wr32(row + l.columns[0].offset, uint32_t(t.row_count));
      wr32(row + l.columns[1].offset, uint32_t(rng() % 1000));
      if (compute_columns(*e, list, row, len) != 0) _exit(5);
      insert_row(*e, t, s, row, len);
    }
    close_append(*e, s);
    table_info_store(*e, t);
    storage_command_end(*e, true);
    const int32_t rows = t.row_count;
    if (write(report_fd, &rows, sizeof rows) != sizeof rows) _exit(3);
  }
}

template <class Child>
int32_t run_and_kill(std::mt19937& rng, Child child_work) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const unsigned seed = rng();
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    child_work(fds[1], seed);
  }
  close(fds[1]);
  usleep(useconds_t(rng() % 40000));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
  int32_t reported = 0, finished = 0;
  while (read(fds[0], &reported, sizeof reported) == sizeof reported) finished = std::max(finished, reported);
  close(fds[0]);
  return finished;
}

TEST_F(Processes, AWriterKilledWhileComputingLeavesRowsWholeOrAbsent) {
  ASSERT_EQ(create_database(e(), "DB"), 0);
  ASSERT_EQ(create_table(e(), "T",
                         {integer_col("A"), integer_col("B"), ColumnSpec{"SUM", "A + B", 1, 1, false},
                          ColumnSpec{"TWICE", "SUM * 2", 1, 1, false}},
                         false),
            0);
  close_database(e());
  std::mt19937 rng(99);
  int32_t finished = 0;
  for (int round = 0; round < 12; ++round) {
    finished = std::max(finished, run_and_kill(rng, [&](int fd, unsigned seed) { store_until_killed(dir, fd, seed); }));
    ASSERT_EQ(open_database(e(), "DB", false), 0) << "round " << round;
    const auto rows = scan_all(e(), 0);
    ASSERT_GE(rows.size(), size_t(finished)) << "round " << round;
    for (size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i][0], std::to_string(i)) << "round " << round;
      const int a = std::stoi(rows[i][0]), b = std::stoi(rows[i][1]);
      ASSERT_EQ(rows[i][2], std::to_string(a + b)) << "round " << round << " row " << i;
      ASSERT_EQ(rows[i][3], std::to_string(2 * (a + b))) << "round " << round << " row " << i;
    }
    finished = int32_t(rows.size());
    close_database(e());
  }
  EXPECT_GT(finished, 0);
}

TEST_F(Processes, AViewReadSeesNoRowAppendedByAnotherProcessAfterItBegan) {
  ASSERT_EQ(create_database(e(), "DB"), 0);
  const int a = create_table(e(), "A", {integer_col("K"), integer_col("X")}, false);
  const int b = create_table(e(), "B", {integer_col("K"), integer_col("Y")}, false);
  for (int i = 0; i < 50; ++i) {
    append_texts(e(), a, {std::to_string(i % 5), std::to_string(i)});
    append_texts(e(), b, {std::to_string(i % 5), std::to_string(-i)});
  }
  ASSERT_EQ(define_view(e(), "V", {"K", "X", "Y"}, {"A", "B"}, std::nullopt), 0);
  close_database(e());
  e().values.settings.multi_user = true;
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  ASSERT_TRUE(e().storage.multi_user);
  int v = -1;
  ASSERT_EQ(find_table(e(), "V", &v), kTableView);
  ViewRead r;
  ASSERT_EQ(open_view(e(), r, table_info_load(e(), v), nullptr), 2);
  // The other process appends to both tables while this one reads.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(go[1]);
    char c;
    if (read(go[0], &c, 1) != 1) _exit(2);
    auto other = make_engine(dir);
    if (!other) _exit(3);
    other->values.settings.multi_user = true;
    if (open_database(*other, "DB", false) != 0) _exit(3);
    for (int i = 0; i < 200; ++i) {
      append_texts(*other, 0, {std::to_string(i % 5), "1000"});
      append_texts(*other, 1, {std::to_string(i % 5), "-1000"});
    }
    close_database(*other);
    _exit(0);
  }
  close(go[0]);
  int rows = 0, seen = 0;
  bool released = false;
  while (view_next(e(), r) == 1) {
    const auto t = row_texts(e(), v, r.row.data(), r.row_len);
    ++seen;
    EXPECT_NE(t[1], "1000");
    EXPECT_NE(t[2], "-1000");
    if (!released && ++rows == 10) {
      ASSERT_EQ(write(go[1], "g", 1), 1);
      released = true;
      int status = 0;
      waitpid(child, &status, 0);  // every append is in the file before the read goes on
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
  }
  close(go[1]);
  close_view(e(), r);
  EXPECT_TRUE(released);
  EXPECT_EQ(seen, 5 * 10 * 10) << "the rows noted at the start, each once";
  // Every row that was there: each K joins its 10 rows of A with its 10 rows of B.
  int total = 0;
  ASSERT_EQ(reload_catalog(e()), 0);  // as the next command would
  ASSERT_EQ(open_view(e(), r, table_info_load(e(), v), nullptr), 2);
  while (view_next(e(), r) == 1) ++total;
  EXPECT_EQ(total, 5 * 50 * 50) << "a new read sees the appended rows too";
  close_view(e(), r);
}

}  // namespace
}  // namespace zent::storage_test
