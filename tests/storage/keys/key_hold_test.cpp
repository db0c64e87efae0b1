// Keys held open across many row operations: the files end exactly as with a key opened
// per row, reads see what the held keys changed, and a database closed under a hold is
// left alone.
#include <filesystem>

#include "storage/keys/keys.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

class KeyHolds : public StorageTest {
 protected:
  int table = -1;

  static std::vector<ColumnSpec> columns() {
    std::vector<ColumnSpec> cols = {integer_col("N"), text_col("S", 6), note_col("M")};
    cols[0].key = cols[1].key = true;
    return cols;
  }

  // Appends, deletes and rewrites (notes growing so that rows move), each phase under a
  // hold of the table's keys when `hold`.
  static void work(Engine& en, int t, bool hold) {
    auto phase = [&](auto&& body) {
      if (hold) {
        KeyHold h(en, t);
        body();
      } else {
        body();
      }
    };
    const TableLayout l = table_layout(en, t);
    std::vector<int32_t> rows;
    phase([&] {
      if (hold) {
        ASSERT_NE(held_key(en, l.columns[0].column), nullptr);
      }
      TableInfo info = table_info_load(en, t);
      AppendStream s;
      open_append(en, s, info);
      for (int i = 0; i < 1500; ++i) {
        uint8_t row[kMaxRowLength];
        size_t len = row_init(l, row);
        wr32(row + l.columns[0].offset, uint32_t(i % 97));
        row_store_chars(en, l, 1, row, len, "s" + std::to_string(i % 53));
        row_store_chars(en, l, 2, row, len, "m");
        rows.push_back(insert_row(en, info, s, row, row_with_slack(l, row, len)));
      }
      close_append(en, s);
      table_info_store(en, info);
    });
    phase([&] {
      TableInfo info = table_info_load(en, t);
      for (size_t i = 0; i < rows.size(); i += 5) ASSERT_EQ(delete_row(en, hold, rows[i], info), 1);
      table_info_store(en, info);
    });
    phase([&] {
      TableInfo info = table_info_load(en, t);
      RowCursor c;
      scan_open(en, c, info);
      AppendStream s;
      open_append(en, s, info);
      int k = 0;
      while (scan_next(en, c) == 1) {
        uint8_t row[kMaxRowLength];
        std::memcpy(row, c.record + kRowHeaderSize, c.length);
        size_t len = row_used_length(l, row, c.length);
        ++k;
        if (k % 2) wr32(row + l.columns[0].offset, uint32_t(500 + k % 31));
        if (k % 3 == 0) row_store_chars(en, l, 2, row, len, std::string(size_t(30 + k % 25), 'n'));
        ASSERT_EQ(rewrite_row(en, &c, c.current, row, len, info, s), 1);
      }
      close_append(en, s);
      table_info_store(en, info);
    });
  }
};

TEST_F(KeyHolds, HeldKeysLeaveTheFilesAsKeysOpenedPerRowDo) {
  char tmpl[] = "/tmp/zent-keyhold-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string other_dir = tmpl;
  auto other = make_engine(other_dir);
  ASSERT_TRUE(other);

  for (Engine* en : {&e(), other.get()}) {
    ASSERT_EQ(create_database(*en, "DB"), 0);
    const int t = create_table(*en, "A", columns(), false);
    ASSERT_GE(t, 0);
    work(*en, t, en == &e());
    close_database(*en);
  }
  for (const char* name : {"DB1.QDX", "DB2.QDX", "DB3.QDX"}) {
    std::ifstream a(path(name), std::ios::binary), b(other_dir + "/" + name, std::ios::binary);
    const Bytes held((std::istreambuf_iterator<char>(a)), {}), single((std::istreambuf_iterator<char>(b)), {});
    ASSERT_FALSE(held.empty()) << name;
    EXPECT_TRUE(held == single) << name << " differs";
  }
  other.reset();
  std::filesystem::remove_all(other_dir);
}

TEST_F(KeyHolds, ReadsByKeySeeWhatAHoldChanged) {
  ASSERT_EQ(create_database(e(), "DB"), 0);
  const int t = create_table(e(), "A", columns(), false);
  int n = -1;
  ASSERT_EQ(find_column(e(), "N", t, &n), 1);
  KeyHold hold(e(), t);
  EXPECT_EQ(hold.size(), 2u);
  KeyHold again(e(), t);  // the keys are held already: a second hold takes none
  EXPECT_EQ(again.size(), 0u);
  const int32_t pos = append_texts(e(), t, {"7", "x", "m"});
  std::vector<int32_t> found;
  uint8_t seven[4];
  wr32(seven, 7);
  EXPECT_EQ(key_lookup(e(), n, key_value(seven, 1, 4), found), 1u);
  EXPECT_EQ(found, std::vector<int32_t>{pos});
  auto scan = key_scan_open(e(), n, false, kKeySentinel, kKeySentinel, true, true);
  ASSERT_TRUE(scan);
  int32_t p = 0;
  EXPECT_EQ(key_scan_next(*scan, &p), 1);
  EXPECT_EQ(p, pos);
}

TEST_F(KeyHolds, ADatabaseClosedUnderAHoldIsNotWrittenByIt) {
  ASSERT_EQ(create_database(e(), "DB"), 0);
  const int t = create_table(e(), "A", columns(), false);
  {
    KeyHold hold(e(), t);
    append_texts(e(), t, {"1", "a", "m"});
    close_database(e());
    EXPECT_TRUE(e().storage.held_keys.empty());
  }  // the hold ends after the close: nothing is written, nothing breaks
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  EXPECT_EQ(table_info_load(e(), t).row_count, 1);
}

// A table with a keyed INTEGER and a NOTE, and rows built for it.
class KeyHoldOrder : public StorageTest {
 protected:
  int t = -1, n = -1;
  TableLayout l;
  void SetUp() override {
    StorageTest::SetUp();
    std::vector<ColumnSpec> cols = {integer_col("N"), note_col("M")};
    cols[0].key = true;
    t = make_db_with(e(), cols);
    ASSERT_EQ(find_column(e(), "N", t, &n), 1);
    l = table_layout(e(), t);
  }
  size_t build(int value, const std::string& note, uint8_t* row) {
    size_t len = row_init(l, row);
    wr32(row + l.columns[0].offset, uint32_t(value));
    row_store_chars(e(), l, 1, row, len, note);
    return row_with_slack(l, row, len);
  }
  // The table's entry as file 1 holds it.
  TableInfo on_disk() {
    const Bytes f = read_file("DB1.QDX");
    const uint8_t* td = f.data() + kTableDirOffset + size_t(t) * kTableDefSize;
    TableInfo i;
    i.row_count = td_row_count(td);
    i.first_row = td_first_row(td);
    i.last_row = td_last_row(td);
    return i;
  }
};

TEST_F(KeyHoldOrder, KeysWrittenLaterNeverPutOlderTableCountsBack) {
  const int32_t first = append_texts(e(), t, {"1", "a"});
  uint8_t row[kMaxRowLength];
  KeyHold hold(e(), t);
  TableInfo info = table_info_load(e(), t);
  AppendStream s;
  open_append(e(), s, info);
  const int32_t added = insert_row(e(), info, s, row, build(2, "b", row));
  // The older row grows and moves after the new one; then one more row comes and goes.
  ASSERT_EQ(rewrite_row(e(), nullptr, first, row, build(1, std::string(200, 'x'), row), info, s), 1);
  const int32_t moved = info.last_row;
  ASSERT_GT(moved, added);
  const int32_t gone = insert_row(e(), info, s, row, build(3, "c", row));
  ASSERT_EQ(delete_row(e(), true, gone, info), 1);
  hold.flush();  // the keys' blocks reach the file: the counts there must be the newest
  EXPECT_EQ(on_disk().last_row, gone);
  EXPECT_EQ(on_disk().row_count, 2);
  EXPECT_EQ(table_info_load(e(), t).last_row, gone);
  EXPECT_EQ(table_info_load(e(), t).row_count, 2);
  EXPECT_EQ(scan_all(e(), t).size(), 2u);
  close_append(e(), s);
  table_info_store(e(), info);
}

TEST_F(KeyHoldOrder, AStreamDroppedUnderAHoldLeavesItsRowsReachable) {
  uint8_t row[kMaxRowLength];
  int32_t pos = 0;
  {
    KeyHold hold(e(), t);
    TableInfo info = table_info_load(e(), t);
    AppendStream s;
    open_append(e(), s, info);
    pos = insert_row(e(), info, s, row, build(2, "b", row));
  }  // the command ended early: the stream was never closed, the hold writes the key
  std::vector<int32_t> found;
  uint8_t two[4];
  wr32(two, 2);
  EXPECT_EQ(key_lookup(e(), n, key_value(two, 1, 4), found), 1u);
  EXPECT_EQ(on_disk().last_row, pos) << "the key names a row the table's entry in the file does not reach";
  EXPECT_EQ(on_disk().row_count, 1);
}

TEST_F(KeyHoldOrder, AFatalErrorWhileAHoldWritesEndsTheProgramInOrder) {
  close_database(e());
  ASSERT_EQ(open_database(e(), "DB", true), 0);  // read-only: the first write is fatal error 56
  uint8_t row[kMaxRowLength];
  bool ended = false;
  try {
    KeyHold hold(e(), t);
    TableInfo info = table_info_load(e(), t);
    AppendStream s;
    open_append(e(), s, info);
    insert_row(e(), info, s, row, build(2, "b", row));
  } catch (const ProgramEnd&) {
    ended = true;
  }
  EXPECT_TRUE(ended) << "the error passes out of the hold instead of stopping the process";
}

}  // namespace
}  // namespace zent::storage_test
