// Temporary names: the sequence of the template, the state kept from call to call, names
// that exist (stale files, symbolic links) passed over, and the directory of the database.
#include <gtest/gtest.h>
#include <unistd.h>

#include "selection/temp_name.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

// Checks how temporary names are formed, stepped and claimed. Each engine keeps a template and a
// counter: temp_name shows the current name, temp_name_advance moves to the next, and temp_create
// advances until it can create a new file. The setting temp_beside_db decides whether the
// database's directory is put in front of the name.
class TempNames : public StorageTest {};

TEST_F(TempNames, TheTemplateAdvancesPlaceByPlaceThenSwitches) {
  struct Step {
    int advances;  // from the start
    const char* name;
  };
  // The first letter stops at Z after 25 steps; the next three run on to [, 26 steps each, which
  // makes 103. The fifth reaches V 21 steps later, at 124, and step 125 turns ! into @ and starts
  // the letters again.
  const Step steps[] = {
      {0, "_Q!AAAAA.$$$"}, {1, "_Q!BAAAA.$$$"}, {25, "_Q!ZAAAA.$$$"}, {26, "_Q!ZBAAA.$$$"},
      {51, "_Q!Z[AAA.$$$"}, {52, "_Q!Z[BAA.$$$"}, {124, "_Q!Z[[[V.$$$"}, {125, "_Q@AAAAA.$$$"},
      {126, "_Q@BAAAA.$$$"},
  };
  int done = 0;
  e().values.settings.temp_beside_db = false;
  for (const Step& s : steps) {
    // The count carries over from step to step, so the table must be in ascending order.
    while (done < s.advances) {
      temp_name_advance(e());
      ++done;
    }
    EXPECT_EQ(temp_name(e()), s.name) << s.advances;
  }
}

TEST_F(TempNames, NamesInTheWayArePassedOverAndTheStateIsKept) {
  write_file("_Q!AAAAA.$$$", {1, 2, 3});                                   // a stale file
  // A check that follows the link would report the name as free, and creating through it would
  // make the file at the link's target.
  ASSERT_EQ(symlink("/tmp/zent-elsewhere", path("_Q!BAAAA.$$$").c_str()), 0);  // a dangling link
  TempFile a = temp_create(e());
  EXPECT_EQ(a.name(), "_Q!CAAAA.$$$");
  EXPECT_EQ(read_file("_Q!AAAAA.$$$"), (Bytes{1, 2, 3})) << "an existing file is never opened";
  EXPECT_FALSE(std::filesystem::exists("/tmp/zent-elsewhere"));
  TempFile b = temp_create(e());
  EXPECT_EQ(b.name(), "_Q!DAAAA.$$$") << "the next call goes on from the template";
  EXPECT_EQ(std::filesystem::status(a.host_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  a.remove();
  EXPECT_FALSE(exists("_Q!CAAAA.$$$"));
  EXPECT_TRUE(exists("_Q!DAAAA.$$$"));
}

TEST_F(TempNames, TwoEnginesInOneDirectoryGetTwoFiles) {
  std::unique_ptr<Engine> other = make_engine(dir);
  ASSERT_TRUE(other);
  // Both engines start from the same template, so the second meets the first one's file and has to
  // move on.
  TempFile a = temp_create(e());
  TempFile b = temp_create(*other);
  EXPECT_NE(a.host_path(), b.host_path());
  EXPECT_TRUE(a.write_at(0, "a", 1));
  EXPECT_TRUE(b.write_at(0, "b", 1));
  EXPECT_EQ(read_file(a.name()), (Bytes{'a'}));
}

TEST_F(TempNames, FilesGoBesideTheDatabaseWhenTheSettingSaysSo) {
  std::filesystem::create_directory(path("DATA"));
  ASSERT_EQ(create_database(e(), "DATA\\SHOP"), 0);
  e().values.settings.temp_beside_db = true;
  EXPECT_EQ(temp_name(e()), "DATA\\_Q!AAAAA.$$$");
  TempFile f = temp_create(e());
  EXPECT_TRUE(exists("DATA/_Q!AAAAA.$$$"));
  e().values.settings.temp_beside_db = false;
  // The template still stands on the name just taken; a later temp_create would step past it on
  // finding the file.
  EXPECT_EQ(temp_name(e()), "_Q!AAAAA.$$$");
}

TEST_F(TempNames, NoFreeNameAfter125TriesIsFatal) {
  e().values.settings.temp_beside_db = false;
  // Every name of the 125 tries from here exists.
  for (int i = 0; i < 125; ++i) {
    write_file(temp_name(e()), {0});
    temp_name_advance(e());
  }
  // The loop left the template 125 names further on. Template and counter go back together, so
  // that the tries run over exactly the names written.
  e().select.temp_template = {'_', 'Q', '!', 'A', 'A', 'A', 'A', 'A', '.', '$', '$', '$', 0};
  e().select.temp_counter = 0;
  expect_fatal(56, [&] { TempFile f = temp_create(e()); });
}

}  // namespace
}  // namespace zent::storage_test
