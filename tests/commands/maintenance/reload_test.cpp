// RELOAD: a copy without deleted records and with at most 10 bytes of NOTE slack, the open
// database unchanged; the new files made exclusively; an interrupted or killed copy never
// leaves a database that opens.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "tests/commands/maintenance/maintenance_fixture.h"

namespace zent::storage_test {
namespace {

// Copies the open database with op_reload under another name, then checks both sides: the source
// by its raw file bytes and rows, the copy by opening it and walking its rows file. churn() first
// gives the source deleted records and an oversized one, so that a plain byte copy would fail the
// checks. The other tests stop the copy by an existing file, by a key press and by killing the
// process.
class Reload : public MaintenanceTest {
 protected:
  void reload(const std::string& n) {
    e().vm.pending_error = 0;
    op_reload(e(), ReloadOperands{Name{n, false}});
  }
  // With 200 rows, IDs 6 to 11 are deleted, which leaves the 194 that the reload must report.
  void churn(int rows) {
    fill(rows);
    op_delete_rows(e(), DeleteRowsOperands{name("T"), cond("ID > 5 AND ID < 12")});
    // A record with slack beyond 10 bytes: a note rewritten shorter keeps its capacity.
    TableInfo ti = table_info_load(e(), t);
    const TableLayout l = table_layout(e(), t);
    RowCursor c;
    scan_open(e(), c, ti);
    ASSERT_EQ(scan_next(e(), c), 1);
    uint8_t row[kMaxRowLength + kNoteSlack];
    std::memcpy(row, c.record + kRowHeaderSize, c.length);
    size_t len = row_used_length(l, row, c.length);
    // The note is made long first, so that the record gets room for 200 characters. Storing
    // "short" later uses 5 of them and leaves the rest as slack.
    row_store_chars(e(), l, 4, row, len, std::string(200, 'x'));
    AppendStream s;
    const int32_t pos = c.current;
    rewrite_row(e(), nullptr, pos, row, row_with_slack(l, row, len), ti, s);
    // The longer row may not fit its old place, so it is read again from there before the second
    // rewrite, which is given p.
    int32_t p = pos;
    uint8_t rec[kRecordBufferSize];
    ASSERT_EQ(read_row_at(e(), p, rec), 1);
    std::memcpy(row, rec + kRowHeaderSize, size_t(rec_length(rec)));
    len = row_used_length(l, row, size_t(rec_length(rec)));
    row_store_chars(e(), l, 4, row, len, "short");
    rewrite_row(e(), nullptr, p, row, row_with_slack(l, row, len), ti, s);
    // Both rewrites share this stream and ti. The stream is closed first, then ti is stored and
    // the catalog saved, so that the files read next hold the finished state.
    close_append(e(), s);
    table_info_store(e(), ti);
    save_catalog(e());
  }
  // Joins the three files of a database in order, for "DB" DB1.QDX to DB3.QDX, so that one
  // comparison covers them all.
  Bytes files(const std::string& db) {
    Bytes all;
    for (int f = 1; f <= 3; ++f) {
      const Bytes b = read_file(db + std::to_string(f) + ".QDX");
      all.insert(all.end(), b.begin(), b.end());
    }
    return all;
  }
};

TEST_F(Reload, CopiesTheLiveRowsAndLeavesTheOpenDatabaseUnchanged) {
  churn(200);
  const auto trows = scan_all(e(), t), urows = scan_all(e(), u);
  const Bytes before = files("DB");
  reload("NEW");
  ASSERT_EQ(error(), 0);
  EXPECT_TRUE(screen_has("Reloading data for T")) << screen();
  EXPECT_TRUE(screen_has("194 rows reloaded")) << screen();
  EXPECT_EQ(files("DB"), before) << "the open database's files untouched";
  EXPECT_EQ(scan_all(e(), t), trows) << "and it is still the open one";
  // Closing could still write something, so the bytes are compared once more afterwards.
  close_database(e());
  EXPECT_EQ(files("DB"), before);

  ASSERT_EQ(open_database(e(), "NEW", false), 0);
  // Table numbers belong to the database that is open, so both are looked up again in the copy.
  t = index("T");
  u = index("U");
  EXPECT_EQ(scan_all(e(), t), trows);
  EXPECT_EQ(scan_all(e(), u), urows);
  expect_keys_exact(t);
  // Every record of the new rows file is live, one after the other, with little slack.
  const Bytes rows = read_file("NEW2.QDX");
  const TableLayout l = table_layout(e(), t);
  int records = 0;
  // Each record has a 10-byte header with its signed length at offset 8. A record of length 30 at
  // 0 puts the next one at 40. The assertion on the length also keeps the walk moving forward.
  for (size_t at = 0; at + 10 <= size_t(data_end(e().storage)); ++records) {
    const int len = rd16s(&rows[at + 8]);
    ASSERT_GT(len, 0) << "at " << at;
    at += 10 + size_t(len);
  }
  int32_t live = 0;
  // A negative row count would lower the sum, so it counts as 0.
  for (int i = 0; i < table_count(e().storage); ++i) live += std::max(0, td_row_count(table_def(e().storage, i)));
  EXPECT_EQ(records, live) << "no deleted or forwarding records";
  RowCursor c;
  scan_open(e(), c, table_info_load(e(), t));
  while (scan_next(e(), c) == 1) {
    uint8_t row[kMaxRowLength + kNoteSlack];
    std::memcpy(row, c.record + kRowHeaderSize, c.length);
    // The row that churn() left with a five-character note in room for 200 would fail here if its
    // record had been copied as it stood.
    EXPECT_LE(c.length - row_used_length(l, row, c.length), size_t(kNoteSlack));
  }
}

TEST_F(Reload, TheNewFilesAreMadeExclusively) {
  fill(3);
  // Only the second of the three names is taken. The command must leave these three bytes alone
  // and also leave no first or third file behind.
  write_file("NEW2.QDX", Bytes{1, 2, 3});
  reload("NEW");
  EXPECT_EQ(error(), 500);
  EXPECT_EQ(read_file("NEW2.QDX"), (Bytes{1, 2, 3}));
  EXPECT_FALSE(exists("NEW1.QDX"));
  EXPECT_FALSE(exists("NEW3.QDX"));
  // The open database's own name is refused the same way, since its files exist.
  reload("DB");
  EXPECT_EQ(error(), 500);
  reload("BAD NAME TOO LONG");
  EXPECT_EQ(error(), 32);
  close_database(e());
  ASSERT_EQ(create_database(e(), "EMPTY"), 0);
  reload("NEW9");
  EXPECT_EQ(error(), 274);
}

TEST_F(Reload, AnInterruptionDeletesTheFilesItMade) {
  fill(100);
  keys("[Ahead]x[ESC]");
  reload("NEW");
  for (const char* f : {"NEW1.QDX", "NEW2.QDX", "NEW3.QDX"}) EXPECT_FALSE(exists(f)) << f;
  EXPECT_EQ(scan_all(e(), t).size(), 100u);
}

TEST_F(Reload, AKilledCopyNeverOpens) {
  fill(3000);
  // Saved and closed before the bytes are taken, so the child opens a finished database that the
  // parent no longer holds.
  save_catalog(e());
  close_database(e());
  const Bytes before = files("DB");
  // The fixed seed repeats the same delays on each run, though where the kill lands still depends
  // on the speed of the machine.
  std::mt19937 rng(11);
  int complete = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    // Files left by the round before would make the new copy fail at once with 500, and nothing
    // would be tested.
    for (const char* f : {"NEW1.QDX", "NEW2.QDX", "NEW3.QDX"}) std::filesystem::remove(path(f));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child builds its own engine and leaves through _exit, which skips the exit handlers and
    // buffered output inherited from the test process.
    if (child == 0) {
      auto en = make_engine(dir);
      if (!en || open_database(*en, "DB", false) != 0) _exit(2);
      op_reload(*en, ReloadOperands{Name{"NEW", false}});
      _exit(0);
    }
    // Waits 0 to 49999 microseconds, so kills can land at different stages of the copy.
    usleep(useconds_t(rng() % 50000));
    // SIGKILL cannot be caught, so the child gets no chance to delete its files. If it has already
    // ended, its process number stays reserved until waitpid, and the signal hits nothing else.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(files("DB"), before);
    // Two outcomes are accepted: the copy does not open, or it opens with all 3000 rows.
    if (open_database(e(), "NEW", false) == 0) {
      ++complete;
      EXPECT_EQ(scan_all(e(), index("T")).size(), 3000u) << "a copy that opens is whole";
      close_database(e());
    }
  }
  SUCCEED() << complete << " copies finished before the kill";
}

}  // namespace
}  // namespace zent::storage_test
