// PACK: the rows file laid out as the in-place compaction lays it (a model of it on the same
// fixture), keys rebuilt, views reported; a kill or a failed write at any moment leaves the
// old database or the packed one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "tests/commands/maintenance/maintenance_fixture.h"
#include "tests/support/harness.h"

namespace zent::storage_test {
namespace {

// The in-place compaction on a copy of the rows file: records move to the new data end as
// the chains are followed through a 32768-byte buffer filled from the smallest pending row.
Bytes model_pack(Bytes f, std::vector<int32_t> pending, int32_t end) {
  // Positions are 1-based file offsets with 0 for none. pending[t] is the next old record of table
  // t to visit, last[t] the new position of its latest copied record.
  const size_t tables = pending.size();
  std::vector<int32_t> last(tables, 0);
  int32_t new_end = 0;
  auto all_done = [&] {
    for (int32_t p : pending)
      if (p > 0) return false;
    return true;
  };
  while (!all_done()) {
    int32_t lowest = INT32_MAX;
    for (int32_t p : pending)
      if (p > 0) lowest = std::min(lowest, p);
    // The buffer is a copy, so records written into f during this pass cannot disturb the ones
    // still to be read from it.
    const Bytes buf(f.begin() + (lowest - 1), f.begin() + std::min<int32_t>(lowest - 1 + 32768, end));
    // The order of this loop shapes the file: within one buffer, all the records a table can reach
    // are placed before those of the next table.
    for (size_t t = 0; t < tables; ++t) {
      while (pending[t] > 0) {
        const size_t at = size_t(pending[t] - lowest);
        // A record that is not wholly in the buffer stays pending, and a later pass starts a
        // buffer at the lowest such position.
        if (at + 10 > buf.size()) break;
        const int len = rd16s(&buf[at + 8]);
        // A record is a 10-byte header (next, previous, length) and its data. A negative length
        // still takes up that many bytes, so -24 means 34 in all, and a zero length is followed by
        // four bytes. Only positive lengths are copied.
        const size_t size = 10 + size_t(len > 0 ? len : len < 0 ? -len : 4);
        if (at + size > buf.size()) break;
        if (len > 0) {
          const int32_t p = new_end + 1;
          Bytes rec(buf.begin() + at, buf.begin() + at + size);
          wr32(&rec[0], 0);
          wr32(&rec[4], uint32_t(last[t]));
          std::copy(rec.begin(), rec.end(), f.begin() + (p - 1));
          // The next link was written as 0 when the previous record was copied, as its successor
          // had no position yet; it is filled in now.
          if (last[t]) wr32(&f[size_t(last[t] - 1)], uint32_t(p));
          last[t] = p;
          new_end += int32_t(size);
        }
        // The old link must come from the buffer, since the place in f may already be overwritten.
        // It is followed for skipped records too, because the chain runs through them.
        pending[t] = rd32s(&buf[at]);
      }
    }
  }
  // Without a live row the file still keeps one byte.
  f.resize(size_t(std::max(new_end, 1)));
  return f;
}

class Pack : public MaintenanceTest {
 protected:
  void pack() {
    e().vm.pending_error = 0;
    op_pack(e(), PackOperands{});
  }
  // Deleted rows, and rows moved by a longer note (leaving forwarding records).
  void churn(int rows) {
    fill(rows);
    TableInfo ti = table_info_load(e(), t), ui = table_info_load(e(), u);
    // The positions are collected before anything changes, so that deleting and moving rows does
    // not interfere with the scans.
    RowCursor c;
    std::vector<int32_t> tpos, upos;
    scan_open(e(), c, ti);
    while (scan_next(e(), c) == 1) tpos.push_back(c.current);
    scan_open(e(), c, ui);
    while (scan_next(e(), c) == 1) upos.push_back(c.current);
    // Every fourth row of T goes, starting with the first: 400 rows leave 300, the number the pack
    // test looks for on the screen.
    for (size_t i = 0; i < tpos.size(); i += 4) delete_row(e(), false, tpos[i], ti);
    for (size_t i = 1; i < upos.size(); i += 3) delete_row(e(), false, upos[i], ui);
    const TableLayout l = table_layout(e(), t);
    AppendStream s;
    for (size_t i = 2; i < tpos.size(); i += 5) {
      uint8_t rec[kRecordBufferSize];
      int32_t p = tpos[i];
      // The two step sizes meet, for instance at index 12, where the row has just been deleted;
      // whatever does not read back as a row is passed over.
      if (read_row_at(e(), p, rec) != 1) continue;
      uint8_t row[kMaxRowLength + kNoteSlack];
      size_t len = row_used_length(l, rec + kRowHeaderSize, size_t(rec_length(rec)));
      std::memcpy(row, rec + kRowHeaderSize, len);
      row_store_chars(e(), l, 4, row, len, std::string(300, 'm'));
      rewrite_row(e(), nullptr, p, row, row_with_slack(l, row, len), ti, s);
    }
    // The changes to the chains and counts are in ti and ui until they are stored, and
    // first_rows() reads them from the table definitions, so the model depends on these steps.
    close_append(e(), s);
    table_info_store(e(), ti);
    table_info_store(e(), ui);
    save_catalog(e());
  }
  // Covers every table in the catalog, not just T and U, because all of them share the rows file.
  // A table without live rows gives 0 and is left out of the model.
  std::vector<int32_t> first_rows() {
    std::vector<int32_t> out;
    for (int i = 0; i < table_count(e().storage); ++i) {
      const uint8_t* td = table_def(e().storage, i);
      out.push_back(td_row_count(td) > 0 ? td_first_row(td) : 0);
    }
    return out;
  }
  // The check runs as a separate program, which sees the files and not this engine's memory.
  bool zdb_sound() {
    const auto r = e2e::run_command({std::string(ZENT_BIN_DIR) + "/zdb", "check", path("DB")});
    return r.exit_code == 0;
  }
};

TEST_F(Pack, LaysTheRowsOutAsTheInPlaceCompactionAndRebuildsTheKeys) {
  churn(400);
  ASSERT_EQ(define_view(e(), "V", {"ID", "N"}, {"U"}, std::nullopt), 0);
  save_catalog(e());
  const auto trows = scan_all(e(), t), urows = scan_all(e(), u);
  // Must be taken before pack(), which replaces both the file and the first-row positions the
  // model starts from.
  const Bytes want = model_pack(read_file("DB2.QDX"), first_rows(), data_end(e().storage));
  pack();
  ASSERT_EQ(error(), 0);
  EXPECT_TRUE(screen_has("T        packed,        300 rows")) << screen();
  EXPECT_TRUE(screen_has("V        packed,     N/A    rows")) << screen();
  close_database(e());
  EXPECT_EQ(read_file("DB2.QDX"), want);
  for (int f = 1; f <= 3; ++f) EXPECT_FALSE(exists("DB1.QDX.pack-" + std::to_string(f)));
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  t = index("T");
  u = index("U");
  EXPECT_EQ(scan_all(e(), t), trows);
  EXPECT_EQ(scan_all(e(), u), urows);
  EXPECT_EQ(data_end(e().storage), int32_t(want.size()));
  expect_keys_exact(t);
  EXPECT_TRUE(zdb_sound());
}

// Over a megabyte of rows: the packed file is written in pieces, and a record whose table's
// previous record was already written is linked to it in the file.
TEST_F(Pack, ALargeFileIsLaidOutTheSame) {
  churn(12000);
  const auto trows = scan_all(e(), t), urows = scan_all(e(), u);
  const Bytes want = model_pack(read_file("DB2.QDX"), first_rows(), data_end(e().storage));
  // Makes sure the data is large enough for what this test is about; a smaller fixture would pass
  // without reaching it.
  ASSERT_GT(want.size(), size_t(1) << 20);
  pack();
  ASSERT_EQ(error(), 0);
  close_database(e());
  // Compared as a bool so that a failure does not print megabytes of bytes.
  EXPECT_TRUE(read_file("DB2.QDX") == want);
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  t = index("T");
  u = index("U");
  EXPECT_EQ(scan_all(e(), t), trows);
  EXPECT_EQ(scan_all(e(), u), urows);
  expect_keys_exact(t);
}

TEST_F(Pack, OnlyDeletedRowsLeaveAOneByteRowsFile) {
  close_database(e());
  // A separate database with the single table P: the fixture's own has other tables, whose live
  // rows would keep the file from shrinking to one byte.
  ASSERT_EQ(create_database(e(), "PLAIN"), 0);
  t = create_table(e(), "P", {ColumnSpec{"K", "", 1, 1, true}}, false);
  for (int i = 0; i < 10; ++i) append_texts(e(), t, {std::to_string(i)});
  op_delete_rows(e(), DeleteRowsOperands{name("P"), cond("")});
  pack();
  ASSERT_EQ(error(), 0);
  EXPECT_TRUE(screen_has("P        packed,          0 rows")) << screen();
  close_database(e());
  EXPECT_EQ(read_file("PLAIN2.QDX").size(), 1u);
  ASSERT_EQ(open_database(e(), "PLAIN", false), 0);
  EXPECT_EQ(table_info_load(e(), 0).row_count, 0);
  // The single byte is not data: the data end is 0 although the file size is 1.
  EXPECT_EQ(data_end(e().storage), 0);
  close_database(e());
  const auto r = e2e::run_command({std::string(ZENT_BIN_DIR) + "/zdb", "check", path("PLAIN")});
  EXPECT_EQ(r.exit_code, 0) << r.out;
}

TEST_F(Pack, RefusedWithoutTablesAndWhileShared) {
  close_database(e());
  ASSERT_EQ(create_database(e(), "EMPTY"), 0);
  pack();
  EXPECT_EQ(error(), 274);
  close_database(e());
  pack();
  EXPECT_EQ(error(), 93);
  e().values.settings.multi_user = true;
  // No database is open at this point, so naming DB gets the command past error 93 and on to the
  // refusal for sharing.
  op_pack(e(), PackOperands{Name{"DB", false}});
  EXPECT_EQ(error(), 342);
  EXPECT_TRUE(e().storage.open) << "the named database is opened first";
}

// In a child: opens the database and packs it (never returns).
[[noreturn]] void pack_in_child(const std::string& dir, rlim_t file_limit) {
  auto en = make_engine(dir);
  if (!en || open_database(*en, "DB", false) != 0) _exit(2);
  if (file_limit) {
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with an error instead, which is the case the odd rounds need.
    signal(SIGXFSZ, SIG_IGN);
    // Set only after the database is open, so the limit acts on the pack alone. It lies between
    // one eighth and about the whole size of the old rows file.
    rlimit r{file_limit, file_limit};
    setrlimit(RLIMIT_FSIZE, &r);
  }
  try {
    op_pack(*en, PackOperands{});
  } catch (...) {
    // _exit ends the child without running the exit handlers and test teardown it inherited from
    // the parent through fork.
    _exit(4);
  }
  _exit(0);
}

TEST_F(Pack, AKillOrAFailedWriteAtAnyMomentLeavesTheOldDatabaseOrThePackedOne) {
  churn(3000);
  const auto trows = scan_all(e(), t), urows = scan_all(e(), u);
  close_database(e());
  const Bytes files[3] = {read_file("DB1.QDX"), read_file("DB2.QDX"), read_file("DB3.QDX")};
  std::mt19937 rng(7);
  int packed = 0, old = 0;
  for (int round = 0; round < 14; ++round) {
    SCOPED_TRACE(round);
    // Every round starts from the same old files, whatever the round before left behind.
    for (int f = 0; f < 3; ++f) write_file("DB" + std::to_string(f + 1) + ".QDX", files[f]);
    // Even rounds are killed; odd ones run out of file space at some size.
    const rlim_t limit = round % 2 ? rlim_t(files[1].size() / 8 * (1 + rng() % 8)) : 0;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) pack_in_child(dir, limit);
    if (!limit) {
      // The delay of up to 60 ms may end before the pack has begun or after it is done; both are
      // valid outcomes and are counted below.
      usleep(useconds_t(rng() % 60000));
      kill(child, SIGKILL);
    }
    int status = 0;
    // The child must be gone before the database is opened here, or two processes would work on
    // the same files.
    waitpid(child, &status, 0);
    ASSERT_EQ(open_database(e(), "DB", false), 0);
    // Looked at only after opening, so working files left by an interrupted pack may exist until
    // then but not beyond.
    for (int f = 1; f <= 3; ++f) EXPECT_FALSE(exists("DB1.QDX.pack-" + std::to_string(f)));
    EXPECT_FALSE(exists("DB1.QDX.pack-switch"));
    t = index("T");
    u = index("U");
    EXPECT_EQ(scan_all(e(), t), trows);
    EXPECT_EQ(scan_all(e(), u), urows);
    expect_keys_exact(t);
    (read_file("DB2.QDX").size() < files[1].size() ? packed : old) += 1;
    close_database(e());
    EXPECT_TRUE(zdb_sound());
  }
  // Both outcomes must have occurred, otherwise the rounds would not have tested both sides of the
  // switch. A round counts as packed when its rows file is smaller than the old one.
  EXPECT_GT(old, 0) << packed;
  EXPECT_GT(packed, 0) << old;
}

}  // namespace
}  // namespace zent::storage_test
