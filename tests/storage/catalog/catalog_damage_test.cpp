// Damaged first files are refused with error 7 and leave no database open; damaged row
// chains end a walk instead of looping or leaving the file.
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

// Writes damaged copies of the two database files and checks that opening refuses a bad catalog
// and that scans survive bad row chains. SetUp builds one sound database, closes it and keeps both
// files in memory. Each case then changes a fresh copy, writes it to disk and opens the database,
// so damage never adds up from case to case. Catalog cases expect the open to fail with error 7,
// while chain cases expect it to succeed and the scan to find a known number of rows.
class CatalogDamage : public StorageTest {
 protected:
  Bytes f1, f2;
  // A sound database: T (INTEGER, TEXT 10, NOTE) with three rows, then U (INTEGER).
  void SetUp() override {
    StorageTest::SetUp();
    const int t = make_db_with(e(), {integer_col("N"), text_col("S", 10), note_col("M")});
    ASSERT_GE(create_table(e(), "U", {integer_col("X")}, false), 0);
    for (int i = 0; i < 3; ++i) append_texts(e(), t, {std::to_string(i), "text", "a note"});
    // The files are read after the close, so the copies include whatever closing the database
    // writes.
    close_database(e());
    f1 = read_file("DB1.QDX");
    f2 = read_file("DB2.QDX");
  }
};

constexpr size_t kT = 1217;            // table_def of T
constexpr size_t kU = 1217 + 42;       // table_def of U
// Table entries are 42 bytes each and the column entries follow them directly, so this offset
// holds only for a database of exactly two tables. A column entry is 18 bytes, which puts S at kC
// + 18.
constexpr size_t kC = 1217 + 84;       // column_defs (T: 0..2, U: 3)

TEST_F(CatalogDamage, EveryCorruptionIsErrorSeven) {
  struct Corruption {
    const char* what;
    std::function<void(Bytes&)> apply;
  };
  // These helpers return the change to be made later, so the offset and value are captured by
  // copy. Negative values are stored in two's complement.
  auto w16 = [](size_t at, int v) { return [=](Bytes& b) { wr16(b.data() + at, uint16_t(int16_t(v))); }; };
  auto w32 = [](size_t at, int32_t v) { return [=](Bytes& b) { wr32(b.data() + at, uint32_t(v)); }; };
  // Some values are chosen just past a limit. S at place 2 overlaps N, which fills words 1 and 2.
  // S at place 2046 starts at byte 4090 and, being 10 long, ends at 4100, beyond 4096. A count or
  // first column of 5 exceeds the four columns there are.
  const Corruption cases[] = {
      {"81 tables", w16(50, 81)},
      {"negative table count", w16(50, -1)},
      {"801 columns", w16(52, 801)},
      {"negative column count", w16(52, -3)},
      {"table directory position", w16(14, 1217)},
      {"negative data end", w32(42, -5)},
      {"negative key end", w32(46, -512)},
      {"key end not whole blocks", w32(46, 100)},
      {"more tables than the file holds", w16(50, 30)},
      {"more columns than the file holds", w16(52, 400)},
      {"column count past the directory", w16(kT + 26, 5)},
      {"negative column count of a table", w16(kT + 26, -1)},
      {"first column 0", w16(kT + 40, 0)},
      {"first column past the directory", w16(kU + 40, 5)},
      {"negative row size", w16(kT + 24, -2)},
      {"row size past every limit", w16(kT + 24, 9000)},
      {"fixed row size with a NOTE column", w16(kT + 24, 100)},
      {"column past the fixed row", w16(kU + 24, 1)},
      {"type 0", w16(kC + 10, 0)},
      {"type 9", w16(kC + 10, 9)},
      {"TEXT of length 0", w16(kC + 18 + 12, 0)},
      {"TEXT of length 1501", w16(kC + 18 + 12, 1501)},
      {"place 0", w16(kC + 8, 0)},
      {"two columns sharing bytes", w16(kC + 18 + 8, 2)},
      {"place past 4096 bytes", w16(kC + 18 + 8, 2046)},
      {"key root past key end", w32(kC + 14, 1)},
      {"negative key root", w32(kC + 14, -4)},
      {"row count -2", w32(kT + 28, -2)},
      {"first row after last row", w32(kT + 32, 200)},
      {"first row 0, last row set", w32(kT + 32, 0)},
      {"last row 0, first row set", w32(kT + 36, 0)},
      {"negative first row", w32(kT + 32, -1)},
      {"last row past data end", w32(kT + 36, 100000)},
      {"data end past the rows file", [](Bytes& b) {
         // The last row of T is raised together with the data end and stays below it, so the
         // catalog agrees with itself. Only the real length of the rows file shows the damage.
         wr32(b.data() + 42, 1 << 30);
         wr32(b.data() + kT + 36, 1 << 29);
       }},
      {"file cut in the fixed part", [](Bytes& b) { b.resize(1000); }},
      {"file cut in the column directory", [](Bytes& b) { b.resize(kC + 20); }},
  };
  for (const Corruption& c : cases) {
    Bytes bad = f1;
    c.apply(bad);
    write_file("DB1.QDX", bad);
    write_file("DB2.QDX", f2);
    // Cleared for each case, so that a 7 left by the previous one cannot pass for this one.
    e().vm.pending_error = 0;
    EXPECT_EQ(open_database(e(), "DB", false), -1) << c.what;
    EXPECT_EQ(e().vm.pending_error, 7) << c.what;
    EXPECT_FALSE(e().storage.open) << c.what;
  }
  // The pristine files still open.
  write_file("DB1.QDX", f1);
  EXPECT_EQ(open_database(e(), "DB", false), 0);
  EXPECT_EQ(scan_all(e(), 0).size(), 3u);
}

// Chains that point backwards, at themselves or out of the file end the walk.
TEST_F(CatalogDamage, DamagedChainsEndTheWalk) {
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  // The first row is at the very start of the file, and its first four bytes are the link to the
  // next. Positions count from 1, so the row at position p begins at byte p - 1.
  const int32_t second = rd32s(f2.data());  // next of the first row
  close_database(e());

  // In a record the link is at byte 0, the length at byte 8 and the row from byte 10. A bad link
  // in the second row ends the walk after two rows, one in the first row after a single row. A bad
  // length loses just that row, as its link still leads on.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> apply;
    size_t rows;  // rows a scan still finds
  } cases[] = {
      {"next points at itself", [&](Bytes& b) { wr32(b.data() + second - 1, uint32_t(second)); }, 2},
      {"next points backwards", [&](Bytes& b) { wr32(b.data() + second - 1, 1); }, 2},
      {"next points past the file", [&](Bytes& b) { wr32(b.data(), 1 << 30); }, 1},
      {"length above 4096", [&](Bytes& b) { wr16(b.data() + 8, 5000); }, 2},
      {"note descriptor outside the row", [&](Bytes& b) { wr16(b.data() + 10 + 16, 3000); }, 3},
  };
  for (const Case& c : cases) {
    Bytes bad = f2;
    c.apply(bad);
    write_file("DB2.QDX", bad);
    ASSERT_EQ(open_database(e(), "DB", false), 0) << c.what;
    EXPECT_EQ(scan_all(e(), 0).size(), c.rows) << c.what;
    close_database(e());
  }

  // A forwarding record that points backwards or at itself is no row.
  Bytes bad = f2;
  wr16(bad.data() + second - 1 + 8, 0);
  // A length of 0 makes the record a forwarding one, with the target position at byte 10. Here the
  // target is the record itself, so following it would never end.
  wr32(bad.data() + second - 1 + 10, uint32_t(second));
  write_file("DB2.QDX", bad);
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  uint8_t buf[kRecordBufferSize];
  int32_t pos = second;
  EXPECT_EQ(read_row_at(e(), pos, buf), kRecordDeleted);
  // The link of the second record is intact, so the walk passes over it and still finds the first
  // and third rows.
  EXPECT_EQ(scan_all(e(), 0).size(), 2u);
}

}  // namespace
}  // namespace zent::storage_test
