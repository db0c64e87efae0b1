// Row records: building, appending, reading, deleting, rewriting, scanning.
#include <cstring>

#include "storage/db_files.h"
#include "tests/support/storage_fixture.h"
#include "values/constants.h"

namespace zent::storage_test {
namespace {

using Rows = StorageTest;

TEST_F(Rows, ValueEncodingsNullFormsAndNoteArea) {
  const int t = make_db_with(e(), {text_col("S", 10), integer_col("N"), note_col("A"), note_col("B"),
                                   typed_col("D", 7)});
  const TableLayout l = table_layout(e(), t);
  ASSERT_EQ(l.fixed_size, 10u + 4 + 4 + 4 + 8);
  uint8_t row[kMaxRowLength];
  size_t len = row_init(l, row);
  EXPECT_EQ(len, 30u + 8);  // two null texts of 4 bytes
  // A null TEXT of width 10: the marker, then six zero bytes.
  const uint8_t null_text[10] = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(row, null_text, 10), 0);
  EXPECT_EQ(rd32(row + 10), 0x7FFFFFFFu);
  // NOTE descriptors: word places of the texts, length 4; the texts are the marker.
  EXPECT_EQ(rd16(row + 14), 30 / 2 + 1);
  EXPECT_EQ(rd16(row + 16), 4);
  EXPECT_EQ(rd16(row + 18), 34 / 2 + 1);
  EXPECT_EQ(rd32(row + 30), 0x7FFFFFFFu);
  EXPECT_EQ(rd32(row + 34), 0x7FFFFFFFu);
  // DOUBLE null: marker then zeros.
  EXPECT_EQ(rd32(row + 22), 0x7FFFFFFFu);
  EXPECT_EQ(rd32(row + 26), 0u);

  // A text of 5 characters in A: room 6; B moves by 2 bytes and its place by one word.
  row_store_chars(e(), l, 0, row, len, "HELLO WORLD");  // cut to the column's length
  EXPECT_EQ(std::string(reinterpret_cast<char*>(row), 10), "HELLO WORL");
  row_store_chars(e(), l, 2, row, len, "abcde");
  EXPECT_EQ(len, 30u + 6 + 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(row + 30), 6), "abcde ");
  EXPECT_EQ(rd16(row + 16), 5);
  EXPECT_EQ(rd16(row + 18), 36 / 2 + 1);
  EXPECT_EQ(rd32(row + 36), 0x7FFFFFFFu);
  // Back to a short text: the later note moves down again.
  row_store_chars(e(), l, 2, row, len, "ab");
  EXPECT_EQ(len, 30u + 4 + 4);
  EXPECT_EQ(rd16(row + 18), 34 / 2 + 1);
  // Values through the assignment conversions.
  ValueRef seven = make_integer(e(), 7);
  EXPECT_TRUE(row_store_value(e(), l, 4, row, len, seven));
  EXPECT_EQ(rdf64(row + 22), 7.0);
  ValueRef text = make_text(e(), "42");
  EXPECT_TRUE(row_store_value(e(), l, 1, row, len, text));
  EXPECT_EQ(rd32s(row + 10), 42);
  ValueRef bad = make_text(e(), "abc");
  EXPECT_FALSE(row_store_value(e(), l, 1, row, len, bad));
  EXPECT_EQ(rd32s(row + 10), 42);
  EXPECT_TRUE(row_store_value(e(), l, 1, row, len, null_of(e(), T_INTEGER)));
  EXPECT_EQ(rd32(row + 10), 0x7FFFFFFFu);
  EXPECT_TRUE(is_null(row_value(e(), l, 1, row, len)));
  EXPECT_EQ(text_view(row_value(e(), l, 2, row, len)), "ab");
  std::memset(row + len, 0xEE, 10);  // stale bytes of an earlier row
  EXPECT_EQ(row_with_slack(l, row, len), len + 10);
  for (size_t i = len; i < len + 10; ++i) EXPECT_EQ(row[i], 0) << "slack byte " << i;
  EXPECT_EQ(row_with_slack(l, row, 4090), 4096u);
}

TEST_F(Rows, AnOverlongNoteIsCutWithAWarning) {
  const int t = make_db_with(e(), {text_col("S", 1000), note_col("M")});
  const TableLayout l = table_layout(e(), t);
  uint8_t row[kMaxRowLength];
  size_t len = row_init(l, row);
  row_store_chars(e(), l, 1, row, len, std::string(5000, 'x'));
  EXPECT_EQ(len, 4096u);
  EXPECT_EQ(rd16(row + 1002), 4096 - 1004);
  EXPECT_NE(screen().find("-WARNING- Column M will be truncated"), std::string::npos);
  EXPECT_EQ(row_with_slack(l, row, len), 4096u);
}

TEST_F(Rows, AppendingAfterAnotherTablesRowsPatchesTheLastRow) {
  const int a = make_db_with(e(), {integer_col("N")}, "A");
  const int b = create_table(e(), "B", {integer_col("N")}, false);
  const int32_t a1 = append_texts(e(), a, {"1"});
  const int32_t b1 = append_texts(e(), b, {"2"});
  const int32_t a2 = append_texts(e(), a, {"3"});
  EXPECT_EQ(a1, 1);
  EXPECT_EQ(b1, 15);
  EXPECT_EQ(a2, 29);
  const Bytes f2 = read_file("DB2.QDX");
  EXPECT_EQ(rd32(f2.data() + a1 - 1), uint32_t(a2));  // patched
  EXPECT_EQ(rd32(f2.data() + a2 - 1 + 4), uint32_t(a1));
  EXPECT_EQ(rd32(f2.data() + b1 - 1), 0u);
  EXPECT_EQ(scan_all(e(), a), (std::vector<std::vector<std::string>>{{"1"}, {"3"}}));
  EXPECT_EQ(scan_all(e(), b), (std::vector<std::vector<std::string>>{{"2"}}));

  // Reads of a fixed byte count, and the walk along the chain past a deleted row.
  uint8_t buf[kRecordBufferSize];
  EXPECT_EQ(read_row(e(), a1, 14, buf), kRecordLive);
  TableInfo ta = table_info_load(e(), a);
  ASSERT_EQ(delete_row(e(), false, a1, ta), 1);
  EXPECT_EQ(read_row(e(), a1, 14, buf), kRecordDeleted);
  int32_t pos = a1;
  ASSERT_EQ(next_live_row(e(), ta, pos, buf), 1);
  EXPECT_EQ(pos, a2);
  pos = a2 + 14;  // past the table's last row
  EXPECT_EQ(next_live_row(e(), ta, pos, buf), -1);
}

TEST_F(Rows, BatchesAreWrittenInRunsAndReadBackWhileBuffered) {
  const int t = make_db_with(e(), {integer_col("N"), text_col("S", 100)});
  TableInfo info = table_info_load(e(), t);
  const TableLayout l = table_layout(e(), t);
  AppendStream s;
  open_append(e(), s, info);
  std::vector<int32_t> pos;
  for (int i = 0; i < 100; ++i) {  // 114 bytes a record: 44 to a run
    uint8_t row[kMaxRowLength];
    size_t len = row_init(l, row);
    wr32(row, uint32_t(i));
    row_store_chars(e(), l, 1, row, len, "row " + std::to_string(i));
    pos.push_back(insert_row(e(), info, s, row, len));
    // Still buffered or not, a record reads as what was appended.
    uint8_t buf[kRecordBufferSize];
    ASSERT_EQ(read_row(e(), pos.back(), kRecordBufferSize, buf), kRecordLive);
    ASSERT_EQ(rd32s(buf + kRowHeaderSize), i);
  }
  EXPECT_LT(read_file("DB2.QDX").size(), 100u * 114);  // the last run is still buffered
  EXPECT_EQ(close_append(e(), s), 100);
  table_info_store(e(), info);
  const Bytes f2 = read_file("DB2.QDX");
  ASSERT_EQ(f2.size(), 100u * 114);
  for (int i = 0; i < 100; ++i) {
    const uint8_t* rec = f2.data() + pos[size_t(i)] - 1;
    EXPECT_EQ(rd32s(rec), i == 99 ? 0 : pos[size_t(i) + 1]) << i;
    EXPECT_EQ(rd32s(rec + 4), i == 0 ? 0 : pos[size_t(i) - 1]) << i;
  }
  // A scan crosses many windows and gives every row once, in order.
  const auto rows = scan_all(e(), t);
  ASSERT_EQ(rows.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(rows[size_t(i)][1], "row " + std::to_string(i));
}

TEST_F(Rows, DeletingMarksTheRecordAndKeepsTheCountsOnDisk) {
  const int t = make_db_with(e(), {integer_col("N")});
  const int32_t p1 = append_texts(e(), t, {"1"});
  const int32_t p2 = append_texts(e(), t, {"2"});
  save_catalog(e());
  TableInfo info = table_info_load(e(), t);
  EXPECT_EQ(delete_row(e(), false, p1, info), 1);
  EXPECT_EQ(delete_row(e(), false, p1, info), 0);  // deleted already
  EXPECT_EQ(info.row_count, 1);
  EXPECT_EQ(info.first_row, p1);  // the record stays in the chain
  EXPECT_EQ(first_row(e(), info), p2);
  Bytes f2 = read_file("DB2.QDX");
  EXPECT_EQ(rd16s(f2.data() + p1 - 1 + 8), -4);
  // The table_def reached the file at once.
  Bytes f1 = read_file("DB1.QDX");
  EXPECT_EQ(rd32(f1.data() + 1217 + 28), 1u);

  EXPECT_EQ(delete_row(e(), false, p2, info), 1);
  EXPECT_EQ(info.row_count, 0);
  EXPECT_EQ(info.first_row, 0);
  EXPECT_EQ(info.last_row, 0);
  EXPECT_EQ(first_row(e(), info), 0);
  EXPECT_TRUE(scan_all(e(), t).empty());

  // A row found live while the count says 0: deleted with the warning.
  const int32_t p3 = append_texts(e(), t, {"3"});
  info = table_info_load(e(), t);
  info.row_count = 0;
  EXPECT_EQ(delete_row(e(), false, p3, info), 1);
  EXPECT_NE(screen().find("-WARNING- Row-number of the table may be inconsistent"), std::string::npos);
  f2 = read_file("DB2.QDX");
  EXPECT_EQ(rd16s(f2.data() + p3 - 1 + 8), -4);
}

class Rewrite : public StorageTest {
 protected:
  int t = -1;
  void SetUp() override {
    StorageTest::SetUp();
    t = make_db_with(e(), {integer_col("N"), note_col("M")});
    for (int i = 0; i < 3; ++i) append_texts(e(), t, {std::to_string(i), "note " + std::to_string(i)});
  }
  // Sets every row's note through a scan, as CHANGE does: the rows seen, in order.
  std::vector<int32_t> change_all(const std::function<std::string(int32_t)>& note) {
    TableInfo info = table_info_load(e(), t);
    const TableLayout l = table_layout(e(), t);
    RowCursor c;
    scan_open(e(), c, info);
    AppendStream s;
    open_append(e(), s, info);
    std::vector<int32_t> seen;
    while (scan_next(e(), c) == 1) {
      seen.push_back(c.current);
      uint8_t row[kMaxRowLength];
      std::memcpy(row, c.record + kRowHeaderSize, c.length);
      size_t len = row_used_length(l, row, c.length);
      row_store_chars(e(), l, 1, row, len, note(c.current));
      EXPECT_EQ(rewrite_row(e(), &c, c.current, row, len, info, s), 1);
    }
    close_append(e(), s);
    table_info_store(e(), info);
    return seen;
  }
};

TEST_F(Rewrite, AShorterNoteKeepsTheRecordAndItsLength) {
  const Bytes before = read_file("DB2.QDX");
  const auto seen = change_all([](int32_t) { return "n"; });
  ASSERT_EQ(seen.size(), 3u);
  const Bytes after = read_file("DB2.QDX");
  ASSERT_EQ(after.size(), before.size());
  for (int32_t p : seen) {
    EXPECT_EQ(rd16(after.data() + p - 1 + 8), rd16(before.data() + p - 1 + 8));
    EXPECT_EQ(rd32(after.data() + p - 1), rd32(before.data() + p - 1));  // links untouched
  }
  EXPECT_EQ(scan_all(e(), t), (std::vector<std::vector<std::string>>{{"0", "n"}, {"1", "n"}, {"2", "n"}}));
}

TEST_F(Rewrite, ALongerNoteMovesTheRowOnceAndLeavesAForwardingRecord) {
  const TableInfo before = table_info_load(e(), t);
  const auto seen = change_all([](int32_t p) { return "a much longer note for row at " + std::to_string(p); });
  // The scan ends at the last row as it was: moved rows are not visited again.
  ASSERT_EQ(seen.size(), 3u);
  const TableInfo info = table_info_load(e(), t);
  EXPECT_EQ(info.row_count, 3);
  EXPECT_GT(info.last_row, before.last_row);
  const Bytes f2 = read_file("DB2.QDX");
  for (int32_t p : seen) {
    EXPECT_EQ(rd16(f2.data() + p - 1 + 8), 0);  // forwarding
    int32_t at = p;
    uint8_t buf[kRecordBufferSize];
    ASSERT_EQ(read_row_at(e(), at, buf), kRecordLive);
    EXPECT_GT(at, before.last_row);
    const auto texts = row_texts(e(), t, buf + kRowHeaderSize, size_t(rec_length(buf)));
    EXPECT_EQ(texts[1], "a much longer note for row at " + std::to_string(p));
  }
  // A scan returns each row once, in the order they were moved.
  const auto rows = scan_all(e(), t);
  ASSERT_EQ(rows.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[size_t(i)][0], std::to_string(i));
  // The moved rows carry their slack: room for a little growth in place.
  int32_t first = first_row(e(), info);
  uint8_t buf[kRecordBufferSize];
  ASSERT_EQ(read_row(e(), first, kRecordBufferSize, buf), kRecordLive);
  const TableLayout l = table_layout(e(), t);
  EXPECT_EQ(size_t(rec_length(buf)), row_used_length(l, buf + kRowHeaderSize, size_t(rec_length(buf))) + 10);
  // The catalog on disk already knows the moved rows.
  close_database(e());
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  EXPECT_EQ(scan_all(e(), t).size(), 3u);
}

TEST_F(Rewrite, ARewriteWritesOnlyItsOwnRecord) {
  // Another table's row sits between the rows of T, inside the same window.
  const int u = create_table(e(), "U", {integer_col("X")}, false);
  const int32_t other = append_texts(e(), u, {"77"});
  const int32_t moved_after = append_texts(e(), t, {"3", "x"});
  (void)moved_after;
  // Change the other row on disk behind the scan's back: the rewrite must not undo it.
  TableInfo info = table_info_load(e(), t);
  RowCursor c;
  scan_open(e(), c, info);
  ASSERT_EQ(scan_next(e(), c), 1);  // the window now holds every record
  uint8_t word[4];
  wr32(word, 99);
  db_write(e(), DbFile::Rows, uint32_t(other - 1 + kRowHeaderSize), word, 4);
  AppendStream s;
  open_append(e(), s, info);
  const TableLayout l = table_layout(e(), t);
  while (true) {
    uint8_t row[kMaxRowLength];
    std::memcpy(row, c.record + kRowHeaderSize, c.length);
    size_t len = row_used_length(l, row, c.length);
    row_store_chars(e(), l, 1, row, len, "y");
    ASSERT_EQ(rewrite_row(e(), &c, c.current, row, len, info, s), 1);
    if (scan_next(e(), c) != 1) break;
  }
  close_append(e(), s);
  table_info_store(e(), info);
  EXPECT_EQ(scan_all(e(), u), (std::vector<std::vector<std::string>>{{"99"}}));
  EXPECT_EQ(scan_all(e(), t).size(), 4u);
}

TEST_F(Rows, ScanWindowsStartAtTheirBoundaryAndTestTheCondition) {
  const int t = make_db_with(e(), {integer_col("N"), text_col("S", 300)});
  for (int i = 0; i < 40; ++i) append_texts(e(), t, {std::to_string(i), "x"});
  // 314-byte records: a record crosses window ends and 512-byte boundaries.
  struct Ctx {
    int calls = 0;
  } ctx;
  RowTest even = [](Engine&, void* p, const TableInfo&, int32_t, const uint8_t* row, size_t) {
    static_cast<Ctx*>(p)->calls++;
    return rd32s(row) % 2 == 0 ? 1 : 0;
  };
  RowCursor c;
  scan_open(e(), c, table_info_load(e(), t), even, &ctx);
  int n = 0;
  while (scan_next(e(), c) == 1) {
    EXPECT_EQ(rd32s(c.record + kRowHeaderSize), 2 * n);
    EXPECT_EQ(c.window.first % 512, 1);
    ++n;
  }
  EXPECT_EQ(n, 20);
  EXPECT_EQ(ctx.calls, 40);
  EXPECT_EQ(scan_next(e(), c), -1);
}

TEST_F(Rows, ReadBufferSizes) {
  EXPECT_EQ(read_buffer_size(4, 1 << 20, false), 4096u);
  EXPECT_EQ(read_buffer_size(4, 1 << 20, true), 512u);
  EXPECT_EQ(read_buffer_size(4, 18432 + 4 * 2048 + 1, false), 2048u);
  EXPECT_EQ(read_buffer_size(4, 18432 + 100, false), 512u);
  EXPECT_EQ(read_buffer_size(4, 1000, false), 512u);
}

TEST_F(Rows, AWrongRowLengthIsFatal) {
  const int t = make_db_with(e(), {integer_col("N")});
  TableInfo info = table_info_load(e(), t);
  AppendStream s;
  open_append(e(), s, info);
  int32_t pos = 0;
  expect_fatal(55, [&] { append_row(e(), 4097, info, s, &pos); });
  expect_fatal(55, [&] { append_row(e(), 0, info, s, &pos); });
}

TEST_F(Rows, ASecondStreamOfATableIsRefused) {
  // Both would link their runs after the same last row: one run would fall off the chain.
  const int t = make_db_with(e(), {integer_col("N")});
  TableInfo info = table_info_load(e(), t);
  AppendStream a, b;
  open_append(e(), a, info);
  EXPECT_THROW(open_append(e(), b, info), ProgramEnd);
}

}  // namespace
}  // namespace zent::storage_test
