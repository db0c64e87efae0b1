// zdb check on sound databases, on traces of interrupted commands (notes), and on files
// damaged byte by byte (each damage reported, exit 1, never a crash or a hang).
#include <random>

#include "storage/keys/keys_layout.h"
#include "tests/tools/zdb/zdb_fixture.h"

namespace zent::zdb_test {
namespace {

// Table T (N INTEGER keyed with duplicates, S TEXT 6 keyed and split, M NOTE) and table U
// (A INTEGER keyed, B TEXT 4) with interleaved rows, a deleted row in each, a row that moved
// and one rewritten in place.
struct Sample {
  // File positions, not row numbers. After the erase in make_sample the index no longer equals the
  // loop count: from index 5 on, t_rows[k] is the row made with i = k + 1.
  std::vector<int32_t> t_rows, u_rows;  // live rows
  int32_t t_deleted = 0, u_deleted = 0;
  int32_t moved_from = 0, moved_to = 0;
};

// Builds the sample through the engine, then works on the three closed files as plain bytes, so
// each case can damage a copy and put the sound files back.
class Check : public ZdbTest {
 protected:
  // The offsets and counts in the tests below rest on this exact sequence. T ends with 59 live
  // rows and U with 19; adding, dropping or reordering a row changes the expected totals and which
  // row an index names.
  Sample make_sample() {
    Sample s;
    const int t = make_db_with(e(), {keyed(integer_col("N")), keyed(text_col("S", 6)), note_col("M")});
    const int u = create_table(e(), "U", {keyed(integer_col("A")), text_col("B", 4)}, false);
    // The tables must be numbers 0 and 1, since td() and cd() compute their offsets from that.
    EXPECT_EQ(u, 1);
    for (int i = 0; i < 60; ++i) {
      // N takes 25 values over 60 rows, so 0 to 9 occur three times and 10 to 24 twice, which
      // gives its key duplicates. The 60 different S values do not fit the 42 entries of one
      // block, so that key splits.
      s.t_rows.push_back(put_row(e(), t, {std::to_string(i % 25), "s" + std::to_string(i), std::string(size_t(i % 7), 'm')}));
      // A row of U follows every third row of T, 20 in all, so the two chains cross in the rows
      // file.
      if (i % 3 == 0) s.u_rows.push_back(put_row(e(), u, {std::to_string(i), "u"}));
    }
    s.t_deleted = s.t_rows[5];
    drop_row(e(), t, s.t_deleted);
    s.t_rows.erase(s.t_rows.begin() + 5);
    s.moved_from = s.t_rows[9];
    // Index 9 is the row "s10" after the erase. Its note grows from 3 letters (10 % 7) to 40,
    // which no longer fits the old place, so the row moves and leaves a forwarding record.
    s.moved_to = change_row(e(), t, s.moved_from, {"9", "s10", std::string(40, 'g')});
    EXPECT_NE(s.moved_to, s.moved_from);
    s.t_rows[9] = s.moved_to;
    // Row "s11" loses its 4 letter note; a row that does not grow keeps its position.
    EXPECT_EQ(change_row(e(), t, s.t_rows[10], {"11", "s11", ""}), s.t_rows[10]);
    s.u_deleted = s.u_rows[2];
    drop_row(e(), u, s.u_deleted);
    s.u_rows.erase(s.u_rows.begin() + 2);
    // The tests read the files directly afterwards, so the engine has to be done with them first.
    close_database(e());
    return s;
  }

  struct Files {
    Bytes f1, f2, f3;
  };
  Files load() { return {read_file("DB1.QDX"), read_file("DB2.QDX"), read_file("DB3.QDX")}; }
  // Writes all three files even when a case changed one, so no damage is carried into the next
  // case.
  void store(const Files& f) {
    write_file("DB1.QDX", f.f1);
    write_file("DB2.QDX", f.f2);
    write_file("DB3.QDX", f.f3);
  }
};

// Offsets in file 1 of the sample (2 tables, 5 columns: T.N T.S T.M U.A U.B).
constexpr size_t td(int t) { return 1217 + 42 * size_t(t); }
// The column directory follows the two 42-byte table entries: column 4, U.B, is at 1217 + 84 + 72
// = 1373. With another number of tables the offset would be wrong.
constexpr size_t cd(int c) { return 1217 + 42 * 2 + 18 * size_t(c); }
// Row positions count from 1, so position 1 is byte 0 of file 2.
constexpr size_t rec(int32_t pos) { return size_t(pos) - 1; }
// Blocks count from 1 too: block 3 starts at byte 1024 of file 3.
inline size_t block(int32_t b) { return size_t(b - 1) * 512; }
inline int32_t key_root(const Bytes& f1, int c) { return rd32s(f1.data() + cd(c) + 14); }
// The first leaf of a key (the root when it is a leaf).
inline int32_t first_leaf(const Bytes& f1, const Bytes& f3, int c) {
  // Follows the first entry of each block down from the root. Its link, 4 bytes into the entry, is
  // negative when it leads to a child block, whose number is the link with its sign changed; any
  // other link means that a leaf is reached.
  int32_t b = key_root(f1, c);
  while (rd32s(f3.data() + block(b) + 4) < 0) b = -rd32s(f3.data() + block(b) + 4);
  return b;
}

// The totals follow from the sample: 59 + 19 = 78 live rows, and 59 entries each for N and S plus
// 19 for A make 137. The space the moved row left belongs to no chain and is reported without
// making the database unsound.
TEST_F(Check, ASoundDatabaseIsSoundWithItsMovedRowsSpaceAsANote) {
  make_sample();
  const ZdbRun r = zdb("check");
  EXPECT_EQ(r.status, 0) << said(r);
  EXPECT_TRUE(contains(r.out, "\nsound (")) << said(r);
  EXPECT_FALSE(contains(r.out, "damage:")) << said(r);
  EXPECT_TRUE(contains(r.out, "2 tables, 0 views, 78 live rows (2 deleted, 1 moved), 3 keys with 137 entries")) << said(r);
  EXPECT_TRUE(contains(r.out, "belong to no table's chain")) << said(r);
}

TEST_F(Check, NewAndEmptyDatabasesAreSound) {
  ASSERT_EQ(create_database(e(), "DB"), 0);
  close_database(e());
  ZdbRun r = zdb("check");
  EXPECT_EQ(r.status, 0) << said(r);
  EXPECT_TRUE(contains(r.out, "sound (0 notes)")) << said(r);
  // Without any rows the data end claims nothing, so a missing rows file is accepted here; the end
  // of the damage test removes the same file from a database that has rows.
  std::filesystem::remove(path("DB2.QDX"));
  r = zdb("check");
  EXPECT_EQ(r.status, 0) << said(r);
  EXPECT_TRUE(contains(r.out, "file 2 (rows) is missing; the engine makes it again")) << said(r);
}

// One change to the files and a piece of the message that zdb must print for it. `reported` is
// looked for anywhere in the output, so it has to be particular to the case.
struct Damage {
  const char* what;
  std::function<void(Bytes& f1, Bytes& f2, Bytes& f3, const Sample& s)> apply;
  const char* reported;
};

// Each change is made to a fresh copy of the sound files, so one message cannot be owed to an
// earlier case. Exit code, a damage line with the expected text and the closing DAMAGED line are
// checked separately.
TEST_F(Check, EveryDamageIsReportedAndExitsOne) {
  const Sample sample = make_sample();
  const Files sound = load();
  // The key end is a byte count, so key_end / 512 is the number of the last block, and 5 more lies
  // outside.
  const int32_t key_end = rd32s(sound.f1.data() + 46);
  // In file 1 the cases write the table directory position at 14, the data end at 42, the key end
  // at 46, the table count at 50 and the column count at 52. In a record the next position is at
  // 0, the length at 8 and the column data at 10.
  const std::vector<Damage> damages = {
      {"table count 81", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr16(f1.data() + 50, 81); },
       "table count 81 is outside 0..80"},
      {"key end not a block multiple", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr32(f1.data() + 46, rd32(f1.data() + 46) + 1); },
       "is not a non-negative multiple of 512"},
      {"table directory position", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr16(f1.data() + 14, 1219); },
       "table directory position 1219"},
      {"directories cut off", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { f1.erase(f1.begin() + long(td(2) + 10), f1.end()); },
       "too short for its 2 tables and 5 columns"},
      {"data end below the rows", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr32(f1.data() + 42, 20); },
       "reaches beyond the data end 20"},
      {"row count too low", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr32(f1.data() + td(0) + 28, 1); },
       "table T: row count 1, but the chain holds 59 live rows"},
      {"first row inside a record", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr32(f1.data() + td(0) + 32, 3); },
       "table T"},
      {"last row early", [](Bytes& f1, Bytes&, Bytes&, const Sample& s) { wr32(f1.data() + td(0) + 36, uint32_t(s.t_rows[1])); },
       "which is no row of the table"},
      {"column place", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr16(f1.data() + cd(1) + 8, 4); },
       "column S: place 4, but the columns before it end at place 3"},
      {"column type", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr16(f1.data() + cd(4) + 10, 9); },
       "column B: type code 9 is no data type"},
      {"TEXT length 0", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr16(f1.data() + cd(4) + 12, 0); },
       "TEXT length 0 is outside 1..1500"},
      {"key root past the key end", [key_end](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr32(f1.data() + cd(0) + 14, uint32_t(key_end / 512 + 5)); },
       "lies beyond the key end"},
      {"next goes back", [](Bytes&, Bytes& f2, Bytes&, const Sample& s) { wr32(f2.data() + rec(s.t_rows[2]), uint32_t(s.t_rows[0])); },
       "which does not lie after it"},
      {"chain cut", [](Bytes&, Bytes& f2, Bytes&, const Sample& s) { wr32(f2.data() + rec(s.t_rows[2]), 0); },
       "the chain ends at"},
      {"fixed row length", [](Bytes&, Bytes& f2, Bytes&, const Sample& s) { wr16(f2.data() + rec(s.u_rows[1]) + 8, 10); },
       "length 10, but every row of the table is 8 bytes"},
      {"NOTE descriptor place", [](Bytes&, Bytes& f2, Bytes&, const Sample& s) {
         // The descriptor follows the 10-byte header, 4 bytes of N and 6 of S. Its first word is
         // the place and its second the length, which the next case changes.
         uint8_t* d = f2.data() + rec(s.t_rows[3]) + 10 + 10;
         wr16(d, uint16_t(rd16(d) + 1));
       }, "the NOTE descriptor of column M"},
      {"NOTE length", [](Bytes&, Bytes& f2, Bytes&, const Sample& s) { wr16(f2.data() + rec(s.t_rows[3]) + 10 + 12, 3000); },
       "the NOTE descriptor of column M"},
      {"forwarding target", [](Bytes&, Bytes& f2, Bytes&, const Sample& s) { wr32(f2.data() + rec(s.moved_from) + 10, uint32_t(s.moved_to + 2)); },
       "which is no record of the table"},
      {"row longer than 4096", [](Bytes&, Bytes& f2, Bytes&, const Sample& s) { wr16(f2.data() + rec(s.t_rows[4]) + 8, 5000); },
       "length 5000 is above 4096"},
      {"keyed value changed", [](Bytes&, Bytes& f2, Bytes&, const Sample& s) { wr32(f2.data() + rec(s.t_rows[3]) + 10, 99); },
       "but the row (N = 99) has key value"},
      {"key entries out of order", [](Bytes& f1, Bytes&, Bytes& f3, const Sample&) {
         // Swaps the first two 12-byte entries whole, so each is still valid by itself and only
         // their order is wrong.
         uint8_t* b = f3.data() + block(first_leaf(f1, f3, 0));
         uint8_t tmp[12];
         std::memcpy(tmp, b, 12);
         std::memcpy(b, b + 12, 12);
         std::memcpy(b + 12, tmp, 12);
       }, "out of order"},
      {"key leaf zeroed", [](Bytes& f1, Bytes&, Bytes& f3, const Sample&) { std::memset(f3.data() + block(first_leaf(f1, f3, 1)), 0, 512); },
       "no entry ends it"},
      {"duplicate link into a node", [](Bytes& f1, Bytes&, Bytes& f3, const Sample&) {
         // N has repeated values, so its leaf holds links to duplicate chains. The first one is
         // pointed back at the leaf itself, a real block but a node and not a block of duplicates.
         uint8_t* b = f3.data() + block(first_leaf(f1, f3, 0));
         for (int i = 0; i < 42; ++i)
           if (link_is_chain(entry_link(b, i))) {
             set_entry_link(b, i, make_dup_link(first_leaf(f1, f3, 0), 1));
             break;
           }
       }, "duplicate link into node block"},
      {"sentinel lost", [](Bytes& f1, Bytes&, Bytes& f3, const Sample&) {
         // Only the sentinel's key value is replaced; its link and its place in the block stay.
         // The 19 entries of U.A fit one block, so the root is searched directly.
         uint8_t* b = f3.data() + block(key_root(f1, 3));
         for (int i = 0; i < 42; ++i)
           if (entry_key(b, i) == kKeySentinel) wr32(b + 12 * i, 0x7FFFFFF0u);
       }, "lacks its sentinel"},
      {"two keys share blocks", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr32(f1.data() + cd(3) + 14, uint32_t(key_root(f1, 0))); },
       "is used by the key of T.N too"},
      {"rows file cut", [](Bytes&, Bytes& f2, Bytes&, const Sample&) { f2.erase(f2.begin() + long(f2.size() / 2), f2.end()); },
       "the rows file"},
      {"key file cut", [](Bytes&, Bytes&, Bytes& f3, const Sample&) { f3.erase(f3.end() - 512, f3.end()); },
       "beyond the end of the key file"},
      {"date sequence", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr16(f1.data() + 1097 + 58, 5); },
       "DATE SEQUENCE places do not form a sequence"},
      {"duplicate table name", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { std::memcpy(f1.data() + td(1), "T       ", 8); },
       "the name is used by an earlier table too"},
      {"first column outside", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr16(f1.data() + td(0) + 40, 900); },
       "are not inside the column directory"},
      {"deleted row length", [](Bytes&, Bytes& f2, Bytes&, const Sample& s) { wr16(f2.data() + rec(s.u_deleted) + 8, uint16_t(-6)); },
       "deleted row of length 6"},
      {"records overlap", [](Bytes&, Bytes& f2, Bytes&, const Sample& s) {
         // The first row of U was appended right after this record, so 40 more bytes of length
         // reach into it.
         uint8_t* r = f2.data() + rec(s.t_rows[0]) + 8;
         wr16(r, uint16_t(rd16(r) + 40));
       }, "overlaps the record at"},
      {"NOTE column keyed", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr32(f1.data() + cd(2) + 14, uint32_t(key_root(f1, 0))); },
       "a NOTE column has a key"},
      {"row size", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr16(f1.data() + td(1) + 24, 5); },
       "row size 5 words, but its columns take 8 bytes"},
      {"column count", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr16(f1.data() + 52, 4); },
       "are not inside the column directory"},
      {"key entry stray", [](Bytes& f1, Bytes&, Bytes& f3, const Sample&) { wr32(f3.data() + block(first_leaf(f1, f3, 3)) + 4, 7); },
       "holds position 7"},
  };
  for (const Damage& d : damages) {
    Files f = sound;
    d.apply(f.f1, f.f2, f.f3, sample);
    store(f);
    const ZdbRun r = zdb("check");
    EXPECT_EQ(r.status, 1) << d.what << "\n" << said(r);
    EXPECT_TRUE(contains(r.out, "damage: ") && contains(r.out, d.reported)) << d.what << ": " << d.reported << "\n" << said(r);
    EXPECT_TRUE(contains(r.out, "\nDAMAGED: ")) << d.what << "\n" << said(r);
  }
  // The last damage is undone first, so that the missing file is the only fault. The data end
  // still counts rows, which makes the absence damage here.
  store(sound);
  std::filesystem::remove(path("DB2.QDX"));
  const ZdbRun r = zdb("check");
  EXPECT_EQ(r.status, 1) << said(r);
  EXPECT_TRUE(contains(r.out, "file 2 (rows) is missing, but the data end is")) << said(r);
}

// Unlike the damage cases, these leave the live rows reachable: space or blocks taken too early,
// or a count that is too high. They must give a note and exit code 0; a row count of 60 for 59
// rows passes, while the count of 1 in the test before does not.
TEST_F(Check, TracesOfInterruptedCommandsAreNotesNotDamage) {
  const Sample sample = make_sample();
  const Files sound = load();
  // The key end grows by 1024 bytes, two blocks, hence "2 of the " in the message.
  const std::vector<Damage> traces = {
      {"space reserved, never written", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr32(f1.data() + 42, rd32(f1.data() + 42) + 100); },
       "lies beyond the end of the rows file"},
      {"key blocks taken, never used", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr32(f1.data() + 46, rd32(f1.data() + 46) + 1024); },
       "2 of the "},
      {"a run linked before the table was written back", [](Bytes&, Bytes& f2, Bytes&, const Sample& s) {
         // Positions count from 1, so size + 1 is the first one past the end of the file.
         wr32(f2.data() + rec(s.u_rows.back()), uint32_t(f2.size() + 1));
       }, "has next"},
      {"a delete cut before its keys and count", [](Bytes&, Bytes& f2, Bytes&, const Sample& s) {
         // A negative length marks a deleted record: 8 becomes -8. The key entries and the row
         // count are left as they were, as if the delete had stopped right after this step.
         uint8_t* r = f2.data() + rec(s.u_rows[0]) + 8;
         wr16(r, uint16_t(-int16_t(rd16(r))));
       }, "entries name deleted rows"},
      {"a count left too high", [](Bytes& f1, Bytes&, Bytes&, const Sample&) { wr32(f1.data() + td(0) + 28, 60); },
       "the count is only too high"},
  };
  for (const Damage& d : traces) {
    Files f = sound;
    d.apply(f.f1, f.f2, f.f3, sample);
    store(f);
    const ZdbRun r = zdb("check");
    EXPECT_EQ(r.status, 0) << d.what << "\n" << said(r);
    EXPECT_TRUE(contains(r.out, "note: ") && contains(r.out, d.reported)) << d.what << ": " << d.reported << "\n" << said(r);
  }
}

// Random bytes changed anywhere: zdb ends with 0 or 1, never a signal or a hang, and the
// listings too.
TEST_F(Check, RandomDamageNeverCrashesOrHangs) {
  make_sample();
  const Files sound = load();
  // The fixed seed makes the same changes on each run, so the round number in a failure message is
  // enough to find the case again.
  std::mt19937 rng(4242);
  for (int round = 0; round < 150; ++round) {
    Files f = sound;
    const int changes = 1 + int(rng() % 4);
    for (int k = 0; k < changes; ++k) {
      // One third of the changes go to each file: a third of the draws pick file 1, and the rest
      // are split evenly between the other two.
      Bytes& b = rng() % 3 == 0 ? f.f1 : (rng() % 2 ? f.f2 : f.f3);
      // The XOR value runs from 1 to 255 and is never 0, so each change alters its byte.
      b[rng() % b.size()] ^= uint8_t(1 + rng() % 255);
    }
    store(f);
    // Every fifth round lists the catalog instead of checking, so that the listing reads damaged
    // directories as well.
    const ZdbRun r = zdb(round % 5 == 0 ? "catalog" : "check");
    ASSERT_FALSE(r.hung) << "round " << round;
    ASSERT_EQ(r.signal, 0) << "round " << round << "\n" << said(r);
    ASSERT_FALSE(contains(r.err, "Sanitizer")) << "round " << round << "\n" << said(r);
    // Both codes are accepted, as a random change may hit a byte that does not matter to the
    // command.
    ASSERT_TRUE(r.status == 0 || r.status == 1) << "round " << round << "\n" << said(r);
    // The row and key listings follow chains and links of their own, so they get damaged files
    // too. Their exit status is left open; only a signal or a sanitizer report fails the test.
    if (round % 7 == 0) {
      const ZdbRun rows = zdb("rows", {"T"});
      ASSERT_TRUE(rows.signal == 0 && !contains(rows.err, "Sanitizer")) << "round " << round << "\n" << said(rows);
      const ZdbRun key = zdb("key", {"T", "S"});
      ASSERT_TRUE(key.signal == 0 && !contains(key.err, "Sanitizer")) << "round " << round << "\n" << said(key);
    }
  }
}

}  // namespace
}  // namespace zent::zdb_test
