// The bytes of created database files against their layouts, opening, saving and closing.
#include "storage/catalog/catalog_hooks.h"
#include "storage/db_files.h"
#include "tests/support/storage_fixture.h"
#include "values/settings.h"

namespace zent::storage_test {
namespace {

using CatalogFiles = StorageTest;

// Takes n bytes as text, including blanks and NULs, so that padding is compared too. The range
// from at to at + n must lie within b, since nothing is checked here.
std::string chars(const Bytes& b, size_t at, size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}

TEST_F(CatalogFiles, CreationWritesTheWholeFixedPartAtOnce) {
  ASSERT_EQ(create_database(e(), "DB"), 0);
  // Nothing else is written: the database must open as it is.
  const Bytes f1 = read_file("DB1.QDX");
  // The settings block is the last part: it starts at one-based position 1098 and has 120 bytes,
  // so it ends at byte 1217.
  ASSERT_EQ(f1.size(), 1217u);
  EXPECT_EQ(read_file("DB2.QDX").size(), 0u);
  EXPECT_EQ(read_file("DB3.QDX").size(), 0u);

  EXPECT_EQ(f1[0], 0x37);
  EXPECT_EQ(f1[1], 0xFF);
  // Positions are one-based and each belongs to the size with the same index. The blocks adjoin:
  // 138 + 960 = 1098 and 1098 + 120 = 1218. The last two are the table and column directories,
  // both empty and thus both placed just behind the end of the file.
  const int positions[8] = {1, 138, 1098, 0, 0, 0, 1218, 1218};
  const int sizes[8] = {56, 960, 120, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(rd16(f1.data() + 2 + 2 * i), positions[i]) << i;
    EXPECT_EQ(rd16(f1.data() + 18 + 2 * i), sizes[i]) << i;
  }
  uint8_t empty[8];
  password_stored_form(e(), "NONE", empty);
  EXPECT_EQ(std::memcmp(f1.data() + 34, empty, 8), 0);
  // This range includes the data end at 42 and the table and column counts at 50 and 52, where
  // zero means an empty database.
  for (size_t i = 42; i < 1097; ++i) ASSERT_EQ(f1[i], 0) << "byte " << i;

  // The settings block with its defaults.
  const uint8_t* s = f1.data() + 1097;
  EXPECT_EQ(rd16(s + 0), 0);    // CASE
  EXPECT_EQ(rd16(s + 2), 1);    // BELL
  EXPECT_EQ(rd16(s + 4), 0);    // AUTOSKIP
  EXPECT_EQ(rd16(s + 6), 1);    // REVERSE
  EXPECT_EQ(rdf32(s + 8), 0.0f);
  EXPECT_EQ(rd16(s + 12), ' ');
  EXPECT_EQ(rd16(s + 14), ',');
  EXPECT_EQ(rd16(s + 16), '$');
  EXPECT_EQ(rd16(s + 18), ';');
  EXPECT_EQ(rd16(s + 20), '"');
  EXPECT_EQ(rd16(s + 22), '+');
  // The text checks use offsets in the file, the number checks offsets in the block: 1121 is s +
  // 24 and 1125 is s + 28. The 30 bytes of the date picture then lead to s + 58.
  EXPECT_EQ(chars(f1, 1121, 4), "-0- ");
  EXPECT_EQ(chars(f1, 1125, 30), "MM/DD/YY" + std::string(22, ' '));
  EXPECT_EQ(rd16(s + 58), 2);
  EXPECT_EQ(rd16(s + 60), 1);
  EXPECT_EQ(rd16(s + 62), 3);
  EXPECT_EQ(chars(f1, 1161, 20), "HH:MM:SS" + std::string(12, ' '));
  EXPECT_EQ(rd16(s + 84), 1);
  EXPECT_EQ(rd16(s + 86), 2);
  EXPECT_EQ(rd16(s + 88), 3);
  EXPECT_EQ(chars(f1, 1187, 4), "$   ");
  EXPECT_EQ(rd16(s + 94), 2);
  EXPECT_EQ(rd16(s + 96), 1);
  EXPECT_EQ(rd16(s + 98), 0);
  EXPECT_EQ(rd16(s + 100), 2);
  EXPECT_EQ(rd16(s + 102), 0);

  // Killed here, before any save (a copy of the files as they are): it opens.
  for (const char* n : {"1", "2", "3"}) write_file(std::string("KB") + n + ".QDX", read_file(std::string("DB") + n + ".QDX"));
  // The copy KB is opened, not DB, because the first engine still holds DB in single-user mode and
  // a second opener would be refused.
  auto other = make_engine(dir);
  EXPECT_EQ(open_database(*other, "KB", false), 0);
  EXPECT_EQ(table_count(other->storage), 0);
}

TEST_F(CatalogFiles, ADatabaseCreatedInMultiUserModeOpensForOthersAtOnce) {
  // The mode has to be set before the database is created, since creation and opening take it over
  // into the storage state.
  e().values.settings.multi_user = true;
  ASSERT_EQ(create_database(e(), "DB"), 0);
  EXPECT_TRUE(e().storage.multi_user);
  auto other = make_engine(dir);
  other->values.settings.multi_user = true;
  ASSERT_EQ(open_database(*other, "DB", false), 0);
  ASSERT_GE(create_table(e(), "T", {integer_col("N")}, false), 0);  // written at once
  // The other engine works on its own catalog in memory, read before T existed. It has to reload
  // to see the table.
  ASSERT_EQ(reload_catalog(*other), 0);
  EXPECT_EQ(find_table(*other, "T", nullptr), kTableFound);
}

TEST_F(CatalogFiles, SavedDirectoriesAndTheThreeRowChain) {
  const int t = make_db_with(e(), {text_col("NAME", 8), integer_col("N"), integer_col("M"),
                                   integer_col("K")});
  ASSERT_EQ(t, 0);
  // 8 + 4 + 4 + 4 = 20 bytes: row size 10 words.
  for (int i = 0; i < 3; ++i) append_texts(e(), t, {"ROW" + std::to_string(i), "1", "2", "3"});
  // A stored row takes 30 bytes, a header of 10 and 20 of data. Row positions are one-based, so
  // the three rows start at 1, 31 and 61.
  const TableInfo info = table_info_load(e(), t);
  EXPECT_EQ(info.first_row, 1);
  EXPECT_EQ(info.last_row, 61);
  EXPECT_EQ(info.row_count, 3);
  close_database(e());

  const Bytes f1 = read_file("DB1.QDX");
  // The directories follow the fixed part: one table entry of 42 bytes, then four column entries
  // of 18.
  ASSERT_EQ(f1.size(), 1217u + 42 + 4 * 18);
  EXPECT_EQ(rd32(f1.data() + 42), 90u);  // data end
  EXPECT_EQ(rd16(f1.data() + 50), 1);
  EXPECT_EQ(rd16(f1.data() + 52), 4);
  // Offsets 14 and 16 are the last two positions of the header and 30 and 32 their sizes. The
  // table directory keeps its place at 1218, and the column directory moves behind its 42 bytes.
  EXPECT_EQ(rd16(f1.data() + 14), 1218);
  EXPECT_EQ(rd16(f1.data() + 16), 1218 + 42);
  EXPECT_EQ(rd16(f1.data() + 30), 42);
  EXPECT_EQ(rd16(f1.data() + 32), 72);

  const uint8_t* td = f1.data() + 1217;
  EXPECT_EQ(chars(f1, 1217, 8), "T       ");
  EXPECT_EQ(rd16(td + 24), 10);  // row size in words
  EXPECT_EQ(rd16(td + 26), 4);
  EXPECT_EQ(rd32(td + 28), 3u);
  EXPECT_EQ(rd32(td + 32), 1u);
  EXPECT_EQ(rd32(td + 36), 61u);
  // The table's first column, counted from one over the whole column directory.
  EXPECT_EQ(rd16(td + 40), 1);
  // Places are one-based words: NAME fills words 1 to 4 and each integer two more, hence 5, 7 and
  // 9.
  struct Col {
    const char* name;
    int place, type, length;
  } cols[] = {{"NAME    ", 1, 3, 8}, {"N       ", 5, 1, 1}, {"M       ", 7, 1, 1}, {"K       ", 9, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    const size_t at = 1217 + 42 + 18 * size_t(i);
    EXPECT_EQ(chars(f1, at, 8), cols[i].name);
    EXPECT_EQ(rd16(f1.data() + at + 8), cols[i].place) << i;
    EXPECT_EQ(rd16(f1.data() + at + 10), cols[i].type) << i;
    EXPECT_EQ(rd16(f1.data() + at + 12), cols[i].length) << i;
    EXPECT_EQ(rd32(f1.data() + at + 14), 0u) << i;
  }

  const Bytes f2 = read_file("DB2.QDX");
  ASSERT_EQ(f2.size(), 90u);
  // The rows form a chain in both directions. Links are one-based positions, so 0 is free to mark
  // either end.
  const uint32_t next[3] = {31, 61, 0}, prev[3] = {0, 1, 31};
  for (int i = 0; i < 3; ++i) {
    const uint8_t* rec = f2.data() + 30 * i;
    EXPECT_EQ(rd32(rec), next[i]) << i;
    EXPECT_EQ(rd32(rec + 4), prev[i]) << i;
    // The stored length covers the data alone, without the 10 header bytes.
    EXPECT_EQ(rd16(rec + 8), 20) << i;
    EXPECT_EQ(chars(f2, 30 * size_t(i) + 10, 8), "ROW" + std::to_string(i) + "    ");
    // Column N follows the 10 header bytes and the 8 bytes of NAME.
    EXPECT_EQ(rd32(rec + 18), 1u);
  }
}

TEST_F(CatalogFiles, OpenChecksTheNameAndFindsFilesCaseInsensitively) {
  // Error 32 refuses the name itself, error 7 reports files that cannot be opened. The file names
  // add a digit to the database name, as in DB1.QDX, so eight characters leave no room for it.
  struct Case {
    const char* name;
    int error;
  } cases[] = {
      {"", 32},
      {"ABCDEFGH", 32},         // the name proper has 8 characters
      {"C:\\DIR\\", 32},        // no name after the last separator
      {"MISSING", 7},
  };
  for (const Case& c : cases) {
    e().vm.pending_error = 0;
    EXPECT_EQ(open_database(e(), c.name, false), -1) << c.name;
    EXPECT_EQ(e().vm.pending_error, c.error) << c.name;
    // A refused open must not leave the storage marked as open.
    EXPECT_FALSE(e().storage.open);
  }
  EXPECT_EQ(open_database(e(), std::string(74, 'A'), false), -1);
  EXPECT_EQ(e().vm.pending_error, 32);

  // Files stored in lower case are found.
  ASSERT_EQ(create_database(e(), "DB"), 0);
  close_database(e());
  std::filesystem::rename(path("DB1.QDX"), path("db1.qdx"));
  std::filesystem::rename(path("DB2.QDX"), path("Db2.Qdx"));
  EXPECT_EQ(open_database(e(), "db", false), 0);
  // The path keeps the name as it was typed, in lower case, and not the spelling found on the
  // disk.
  EXPECT_EQ(e().storage.path, "C:\\db");
  EXPECT_NE(screen().find(" Database exists"), std::string::npos);
  close_database(e());

  // A name with a drive is used as given; one with a leading backslash is below the root.
  EXPECT_EQ(open_database(e(), "C:DB", false), 0);
  EXPECT_EQ(e().storage.path, "C:DB");
  // There is no close before this call: a database can be opened while the engine still has one
  // open.
  EXPECT_EQ(open_database(e(), "\\DB", false), 0);
  EXPECT_EQ(e().storage.path, "C:\\DB");
}

TEST_F(CatalogFiles, MissingRowAndKeyFilesAreMadeAgainOnlyWhileTheirCountersAreZero) {
  const int t = make_db_with(e(), {integer_col("N")});
  close_database(e());
  std::filesystem::remove(path("DB2.QDX"));
  std::filesystem::remove(path("DB3.QDX"));
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  EXPECT_TRUE(exists("DB2.QDX"));
  EXPECT_TRUE(exists("DB3.QDX"));
  // The table index from before closing is still right, because tables keep their order in the
  // file. This row makes the counters of the row file nonzero.
  append_texts(e(), t, {"5"});
  close_database(e());

  std::filesystem::remove(path("DB2.QDX"));
  e().vm.pending_error = 0;
  EXPECT_EQ(open_database(e(), "DB", false), -1);
  EXPECT_EQ(e().vm.pending_error, 7);
  // The catalog now records a row, so an empty replacement would contradict it. The failed open
  // must not leave a new file behind either.
  EXPECT_FALSE(exists("DB2.QDX"));
}

TEST_F(CatalogFiles, SettingsTravelWithTheDatabase) {
  ASSERT_EQ(create_database(e(), "DB"), 0);
  e().values.fmt.date_picture = "DD.MM.YYYY";
  // The picture is assigned directly, so the test has to set the flag that marks it as changed for
  // the save on closing.
  e().values.settings.changed |= kStoredDateFormat;
  close_database(e());
  auto other = make_engine(dir);
  // The new engine starts with the default picture, which proves that the later value comes from
  // the file.
  EXPECT_EQ(other->values.fmt.date_picture, "MM/DD/YY");
  ASSERT_EQ(open_database(*other, "DB", false), 0);
  EXPECT_EQ(other->values.fmt.date_picture, "DD.MM.YYYY");
}

TEST_F(CatalogFiles, CommandEndSavesTheCatalogWhenFlushIsOn) {
  ASSERT_EQ(create_database(e(), "DB"), 0);
  ASSERT_GE(create_table(e(), "T", {integer_col("N")}, false), 0);
  // A save needs both the true argument and the catalog_flush setting. The first two calls lack
  // one of them each, so T stays in memory and the file keeps its 1217 bytes. The third call adds
  // 42 bytes for the table and 18 for its column.
  storage_command_end(e(), false);
  EXPECT_EQ(read_file("DB1.QDX").size(), 1217u);
  e().values.settings.catalog_flush = false;
  storage_command_end(e(), true);
  EXPECT_EQ(read_file("DB1.QDX").size(), 1217u);
  e().values.settings.catalog_flush = true;
  storage_command_end(e(), true);
  EXPECT_EQ(read_file("DB1.QDX").size(), 1217u + 42 + 18);
}

TEST_F(CatalogFiles, ReadOnlyRefusesEveryWriteAndSavesNothing) {
  const int t = make_db_with(e(), {integer_col("N")});
  append_texts(e(), t, {"1"});
  close_database(e());
  // Both files are kept as they are before the read-only session, for a comparison byte by byte at
  // the end.
  const Bytes f1 = read_file("DB1.QDX"), f2 = read_file("DB2.QDX");

  ASSERT_EQ(open_database(e(), "DB", true), 0);
  EXPECT_TRUE(e().vm.db_readonly);
  ASSERT_GE(add_table(e(), "OTHER", false), 0);  // in memory only
  // With all settings marked as changed and a new table in memory, closing has something to save
  // and must still leave it out.
  e().values.settings.changed = kStoredAll;
  expect_fatal(56, [&] { append_texts(e(), t, {"2"}); });
  EXPECT_NE(screen().find("-WARNING- The database is opened read-only"), std::string::npos);
  close_database(e());
  // The flag belongs to the open database and must not carry over to the next one.
  EXPECT_FALSE(e().vm.db_readonly);
  EXPECT_EQ(read_file("DB1.QDX"), f1);
  EXPECT_EQ(read_file("DB2.QDX"), f2);
}

TEST_F(CatalogFiles, SingleUserOpenersExcludeEachOther) {
  ASSERT_EQ(create_database(e(), "DB"), 0);
  auto other = make_engine(dir);
  EXPECT_EQ(open_database(*other, "DB", false), -1);
  // A database held by someone else gives the same error 7 as a missing one.
  EXPECT_EQ(other->vm.pending_error, 7);
  close_database(e());
  EXPECT_EQ(open_database(*other, "DB", false), 0);
}

}  // namespace
}  // namespace zent::storage_test
