// Keys over real tables: BUILD KEY (97h) with its checks and its interruption, the upkeep of
// keys by appends, deletes and rewrites, and the rebuild of every key.
#include <algorithm>
#include <map>

#include "console/keys.h"
#include "storage/keys/keys.h"
#include "storage/keys/keys_check.h"
#include "tests/support/storage_fixture.h"
#include "vm/interp.h"

namespace zent::storage_test {
namespace {

using KeyRows = std::vector<std::pair<KeyValue, int32_t>>;

// Checks keys by comparing two independent views of the same data. expected() scans a table and
// computes the key value and position of each live row; check_key walks the key blocks and returns
// the entries found there. Both lists are sorted and must be equal, so missing, stale and doubled
// entries all show. The tests repeat this comparison after builds, interrupted builds, appends,
// deletes, rewrites, a rebuild of all keys and a reopening of the database.
class KeysOnTables : public StorageTest {
 protected:
  uint8_t code[2] = {0x97, 0};

  void build_key_op(const char* column, const char* table) {
    // Points the engine at the two-byte instruction, as if the interpreter had just reached it.
    e().vm.cur = CodeAddr{code, sizeof code, 0};
    // The column is pushed first and the table last, so the table is on top of the stack.
    push(e(), make_text(e(), column));
    push(e(), make_text(e(), table));
    // Calls the handler directly, without the loop that runs statements, so pending_error and
    // quit_request stay set until a test resets them.
    handler_table()[0x97](e(), 0x97);
  }
  void keys(const char* script) {
    std::string error;
    ASSERT_TRUE(parse_key_script(script, e().console.script.keys, error)) << error;
  }
  int column_of(int table, const char* name) {
    int c = -1;
    EXPECT_EQ(find_column(e(), name, table, &c), 1) << name;
    return c;
  }
  // A root of 0 means that the column has no key.
  int32_t root_of(int column) { return cd_key(column_def(e().storage, column)); }

  // What the key of `column` must hold: every live row's key value and position.
  KeyRows expected(int table, int column) {
    const TableLayout l = table_layout(e(), table);
    // The column must belong to the table: otherwise this stays null and is dereferenced at the
    // first row.
    const ColumnLayout* col = nullptr;
    for (const auto& c : l.columns)
      if (c.column == column) col = &c;
    KeyRows out;
    RowCursor c;
    scan_open(e(), c, table_info_load(e(), table));
    while (scan_next(e(), c) == 1) {
      KeyValue kv;
      // The column's value is looked up in the row data, which starts behind the row header.
      EXPECT_TRUE(column_key_value(*col, c.record + kRowHeaderSize, c.length, &kv));
      out.push_back({kv, c.current});
    }
    // The scan yields rows in file order. Sorting by value and then by position gives both lists
    // the same order, even among equal values.
    std::sort(out.begin(), out.end());
    return out;
  }
  // The key of `column` as the file holds it: sound, and exactly the table's live rows.
  void expect_key_matches(int table, int column) {
    EngineKeyDevice dev(e(), -1);
    // Stops here when there is no key, since check_key needs a root block to start from.
    ASSERT_GT(root_of(column), 0);
    KeyCheckReport r = check_key(dev, cd_data_type(column_def(e().storage, column)), root_of(column));
    // Reports each damage found as a failure of its own, before the contents are compared.
    for (const auto& m : r.damage) ADD_FAILURE() << m;
    std::sort(r.rows.begin(), r.rows.end());
    EXPECT_EQ(r.rows, expected(table, column));
  }
};

TEST_F(KeysOnTables, BuildKeyIndexesEveryLiveRow) {
  const int t = make_db_with(e(), {integer_col("N"), text_col("NAME", 12), typed_col("PRICE", 6)});
  std::vector<int32_t> pos;
  // The values cover nulls and many duplicates: N is empty in each seventh row and otherwise
  // repeats every 50 rows, NAME every 90 and PRICE every 13.
  for (int i = 0; i < 400; ++i)
    pos.push_back(append_texts(e(), t,
                               {i % 7 == 0 ? "" : std::to_string(i % 50), "name" + std::to_string(i % 90),
                                std::to_string(i % 13) + ".25"}));
  TableInfo info = table_info_load(e(), t);
  // Deletes each ninth row before any key exists, so the builds have to pass over deleted rows by
  // themselves.
  for (int i = 0; i < 400; i += 9) ASSERT_EQ(delete_row(e(), false, pos[size_t(i)], info), 1);
  // The deletes worked on the local info; storing it brings the table's record up to date before
  // the builds read it.
  table_info_store(e(), info);

  for (const char* name : {"N", "name", "PRICE"}) {
    build_key_op(name, "t");
    EXPECT_EQ(e().vm.pending_error, 0);
    EXPECT_FALSE(e().vm.cmd_busy);
    expect_key_matches(t, column_of(t, name));
  }
  // A column that had a key gets a new one; the old blocks stay behind unused.
  const int n = column_of(t, "N");
  const int32_t old_root = root_of(n);
  const int32_t end_before = key_end(e().storage);
  build_key_op("N", "T");
  // New blocks are taken at the key end, so the new root has a higher number than the old one.
  EXPECT_GT(root_of(n), old_root);
  EXPECT_GT(key_end(e().storage), end_before);
  expect_key_matches(t, n);

  // Reopened, the keys still match and lookups find the rows.
  close_database(e());
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  expect_key_matches(t, n);
  std::vector<int32_t> found;
  // The integer 7 as the row stores it: four bytes, lowest first.
  const uint8_t seven[4] = {7, 0, 0, 0};
  key_lookup(e(), n, key_value(seven, 1, 4), found);
  std::vector<int32_t> want;
  // Eight rows have i % 50 == 7. Of these 7 and 357 are multiples of 7 and so null, and 207 = 23 *
  // 9 was deleted, which leaves five.
  for (const auto& [kv, p] : expected(t, n))
    if (kv == 7) want.push_back(p);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, want);
  EXPECT_EQ(want.size(), 5u);  // rows 57, 107, 157, 257, 307: 7 and 357 are null, 207 deleted
}

TEST_F(KeysOnTables, BuildKeyChecks) {
  struct Case {
    const char* column;
    const char* table;
    int error;
  };
  // Runs before any database is open, which is what error 93 answers.
  build_key_op("N", "T");
  EXPECT_EQ(e().vm.pending_error, 93);
  const int t = make_db_with(e(), {integer_col("N"), note_col("M")});
  const int v = create_table(e(), "V", {integer_col("X")}, false);
  wr32(table_def(e().storage, v) + kTdRowCount, uint32_t(kViewRowCount));  // stands for a view
  // #3 shows that column numbers count within the table. T has just N and M, so 3 is refused,
  // although X of V is the third column created.
  const Case cases[] = {{"N", "NOPE", 2038}, {"X", "V", 24}, {"Q", "T", 94}, {"M", "T", 10}, {"#3", "T", 94}};
  for (const auto& c : cases) {
    e().vm.pending_error = 0;
    // The key end must not move in a refused build: the checks come before any block is taken.
    const int32_t end = key_end(e().storage);
    build_key_op(c.column, c.table);
    EXPECT_EQ(e().vm.pending_error, c.error) << c.column << " " << c.table;
    EXPECT_EQ(key_end(e().storage), end);
  }
  e().vm.pending_error = 0;
  build_key_op("#1", "t");  // the first column by number
  EXPECT_EQ(e().vm.pending_error, 0);
  EXPECT_GT(root_of(column_of(t, "N")), 0);
}

TEST_F(KeysOnTables, AnInterruptedBuildLeavesTheColumnAsItWas) {
  const int t = make_db_with(e(), {integer_col("N")});
  for (int i = 0; i < 120; ++i) append_texts(e(), t, {std::to_string(i)});
  const int n = column_of(t, "N");
  // A key waiting at the first poll, then [ESC] to the prompt.
  keys("[Ahead]x[ESC]");
  build_key_op("N", "T");
  EXPECT_TRUE(e().vm.quit_request);
  // The root is still 0, so the unfinished key was never attached to the column.
  EXPECT_EQ(root_of(n), 0);
  // Built to the end, then interrupted while rebuilding: the first key stays.
  e().vm.quit_request = false;
  // This build runs to its end and provides the key that the next, interrupted one must not
  // replace.
  build_key_op("N", "T");
  const int32_t root = root_of(n);
  ASSERT_GT(root, 0);
  keys("[Ahead]y[ESC]");
  build_key_op("N", "T");
  EXPECT_EQ(root_of(n), root);
  // No row changed in between, so the old key must still match the table exactly.
  expect_key_matches(t, n);
  close_database(e());
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  // After the reopening the root comes from the file, so the interrupted build did not alter it
  // there either.
  EXPECT_EQ(root_of(n), root);
}

TEST_F(KeysOnTables, AppendsDeletesAndRewritesKeepEveryKeyCurrent) {
  ASSERT_EQ(create_database(e(), "DB"), 0);
  // Two tables whose rows interleave in the file; keyed columns of several types.
  std::vector<ColumnSpec> cols = {integer_col("N"), text_col("S", 6), note_col("M"), typed_col("D", 7)};
  // M is left without a key, as a NOTE cannot have one.
  cols[0].key = cols[1].key = cols[3].key = true;
  const int a = create_table(e(), "A", cols, false);
  const int b = create_table(e(), "B", {integer_col("K")}, false);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // The keys exist as soon as the table does, before its first row; the appends below then add to
  // them.
  for (const char* c : {"N", "S", "D"}) EXPECT_GT(root_of(column_of(a, c)), 0) << c;

  std::vector<int32_t> rows_a;
  for (int i = 0; i < 300; ++i) {
    rows_a.push_back(append_texts(
        e(), a,
        {std::to_string(i % 60), i % 11 ? "s" + std::to_string(i % 37) : "", "m", std::to_string(i) + ".5"}));
    // Appending to B after each row of A makes the rows of the two tables alternate in the file,
    // so A's key must hold no position that belongs to B.
    append_texts(e(), b, {std::to_string(i)});
  }
  for (const char* c : {"N", "S", "D"}) expect_key_matches(a, column_of(a, c));

  TableInfo info = table_info_load(e(), a);
  // Each delete has to remove the row's entry from three keys, among them entries that share a
  // value with rows that stay.
  for (size_t i = 0; i < rows_a.size(); i += 4) ASSERT_EQ(delete_row(e(), false, rows_a[i], info), 1);
  table_info_store(e(), info);
  for (const char* c : {"N", "S", "D"}) expect_key_matches(a, column_of(a, c));

  // Rewrites: new values in place, and notes that grow so that rows move.
  info = table_info_load(e(), a);
  const TableLayout l = table_layout(e(), a);
  RowCursor c;
  scan_open(e(), c, info);
  AppendStream s;
  // The append stream stays open during the loop because rewrite_row needs it for rows that move.
  open_append(e(), s, info);
  int k = 0;
  while (scan_next(e(), c) == 1) {
    uint8_t row[kMaxRowLength];
    // Works on a copy, so the edits do not change the record that the cursor still holds.
    std::memcpy(row, c.record + kRowHeaderSize, c.length);
    size_t len = row_used_length(l, row, c.length);
    ++k;
    if (k % 2) {
      // make_text takes temporary space; going back to the mark in each round keeps it from piling
      // up over the loop.
      const TempMark mark = temp_mark(e());
      // Odd rounds put N into the range 1000 to 1004, for example 1002 for k = 7. These values are
      // new to the key and shared by many rows.
      ASSERT_TRUE(row_store_value(e(), l, 0, row, len, make_text(e(), std::to_string(1000 + k % 5))));
      temp_reset(e(), mark);
    }
    // Each third round gives the note 40 to 59 characters, 46 for k = 6, in place of the single
    // "m". Rounds such as k = 3 change both columns, the others one or none.
    if (k % 3 == 0) row_store_chars(e(), l, 2, row, len, std::string(size_t(40 + k % 20), 'n'));
    ASSERT_EQ(rewrite_row(e(), &c, c.current, row, len, info, s), 1);
  }
  close_append(e(), s);
  table_info_store(e(), info);
  for (const char* col : {"N", "S", "D"}) expect_key_matches(a, column_of(a, col));

  // PACK and RELOAD rebuild every key from the key end 0.
  const int32_t end_before = key_end(e().storage);
  rebuild_all_keys(e());
  // Starting over from key end 0 drops the blocks that no rebuilt key needs, so the file's end
  // must come out lower than before.
  EXPECT_LT(key_end(e().storage), end_before);
  {
    EngineKeyDevice dev(e(), -1);
    // N is the first keyed column of the first table, so its rebuilt key must start in block 1.
    EXPECT_EQ(check_key(dev, 1, root_of(column_of(a, "N"))).blocks.front(), 1);  // the first key rebuilt
  }
  for (const char* col : {"N", "S", "D"}) expect_key_matches(a, column_of(a, col));
  close_database(e());
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  for (const char* col : {"N", "S", "D"}) expect_key_matches(a, column_of(a, col));
}

}  // namespace
}  // namespace zent::storage_test

namespace zent::testing {
// Declared here by hand, so namespace, name and parameters must agree with the definition or the
// program will not link.
void write_full_four_level_key(KeyDevice& d, int32_t first);
}

namespace zent::storage_test {
namespace {

TEST_F(KeysOnTables, AFullKeyStopsTheProgramBeforeItChanges) {
  std::vector<ColumnSpec> cols = {integer_col("N")};
  cols[0].key = true;
  const int t = make_db_with(e(), cols);
  const int n = column_of(t, "N");
  EngineKeyDevice dev(e(), -1);
  // Reserves the blocks through the device first, so that the key written into them lies inside
  // the key end.
  const int32_t first = dev.allocate_blocks(7);
  testing::write_full_four_level_key(dev, first);
  // Replaces the column's empty key by the full one; the append below then has to add its entry to
  // that.
  set_column_key(e(), n, first);
  save_catalog(e());
  // Taken after the full key is in place, so the comparison at the end covers exactly what the
  // append did.
  const Bytes before = read_file("DB3.QDX");

  ::testing::internal::CaptureStderr();
  // Stays -1 when the append returns normally, so a missing ProgramEnd fails the check for 3.
  int code = -1;
  try {
    append_texts(e(), t, {"6000"});
  } catch (const ProgramEnd& end) {
    code = end.exit_code;
  }
  // Fetched after the try block on either path, because this call also ends the capture.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 3);
  EXPECT_NE(err.find("Assertion failed: 0, file bbi, line 62\n"), std::string::npos) << err;
  EXPECT_EQ(e().vm.pending_error, -3);
  // The key file is the same byte for byte, so the lack of room was noticed before a first block
  // was written.
  EXPECT_EQ(read_file("DB3.QDX"), before);
}

}  // namespace
}  // namespace zent::storage_test
