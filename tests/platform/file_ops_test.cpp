// Rename without replacing, delete, same file, directories, disk space.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_names.h"
#include "platform/file_ops.h"
#include "temp_dir.h"

namespace zent {
namespace {

// Runs renaming, deleting, directory handling and disk space against real files, with a fresh
// temporary directory for each test. A result tests true on success and otherwise carries an errno
// value in error, which most refusals here compare exactly. The last two tests first map a DOS
// drive letter onto the temporary directory with os_init, because remove_dir and disk_space answer
// from that state.
TEST(FileOps, RenameNeverReplacesATarget) {
  test::TempDir t;
  t.put("a", "A");
  t.put("b", "B");
  EXPECT_EQ(rename_file(t / "a", t / "b").error, EEXIST);
  EXPECT_EQ(t.read("a"), "A");
  EXPECT_EQ(t.read("b"), "B");
  EXPECT_TRUE(rename_file(t / "a", t / "c"));
  EXPECT_FALSE(t.exists("a"));
  EXPECT_EQ(t.read("c"), "A");
  EXPECT_EQ(rename_file(t / "a", t / "d").error, ENOENT);
}

TEST(FileOps, DeleteRefusesDirectoriesAndReadOnlyFiles) {
  test::TempDir t;
  t.put("gone");
  EXPECT_TRUE(delete_file(t / "gone"));
  EXPECT_FALSE(t.exists("gone"));
  EXPECT_EQ(delete_file(t / "gone").error, ENOENT);
  EXPECT_EQ(delete_file(t.mkdir("dir")).error, EISDIR);
  std::string ro = t.put("ro");
  chmod(ro.c_str(), 0444);
  // POSIX unlink looks at the directory's permissions, not the file's, so EACCES must come from a
  // check of the file itself.
  EXPECT_EQ(delete_file(ro).error, EACCES);
  EXPECT_TRUE(t.exists("ro"));
}

TEST(FileOps, SameFileComparesDeviceAndInode) {
  test::TempDir t;
  std::string a = t.put("a", "x");
  t.put("b", "x");
  ASSERT_EQ(link(a.c_str(), (t / "hard").c_str()), 0);
  EXPECT_TRUE(same_file(a, t / "hard"));
  EXPECT_TRUE(same_file(a, t.path() + "/./a"));
  EXPECT_FALSE(same_file(a, t / "b"));
  EXPECT_FALSE(same_file(a, t / "missing"));
}

TEST(FileOps, DirectoriesInUseAreNotRemoved) {
  test::TempDir t;
  Os os;
  ASSERT_EQ(os_init(os, {{'C', t.path()}}), "");
  std::string sub = dos_to_host(os, "sub", NameUse::Create).value_or("");
  ASSERT_EQ(sub, os_drive(os, 'C')->root + "/SUB");
  ASSERT_TRUE(make_dir(sub));
  EXPECT_EQ(make_dir(sub).error, EEXIST);
  ASSERT_TRUE(os_change_dir(os, "SUB"));
  // SUB is the current directory here, so it is refused as busy although it is empty.
  EXPECT_EQ(remove_dir(os, sub).error, EBUSY);
  EXPECT_EQ(remove_dir(os, t.path()).error, EBUSY);
  // Leaving SUB first makes the next refusal depend on its contents alone.
  ASSERT_TRUE(os_change_dir(os, ".."));
  t.put("SUB/f");
  EXPECT_EQ(remove_dir(os, sub).error, ENOTEMPTY);
  unlink((sub + "/f").c_str());
  EXPECT_TRUE(remove_dir(os, sub));
  EXPECT_FALSE(t.exists("SUB"));
}

TEST(FileOps, DiskSpaceOfAMappedDrive) {
  test::TempDir t;
  Os os;
  ASSERT_EQ(os_init(os, {{'D', t.path()}}), "");
  auto space = disk_space(os);
  ASSERT_TRUE(space);
  EXPECT_GT(space->total_bytes, 0u);
  EXPECT_LE(space->free_bytes, space->total_bytes);
  // Only D was mapped, so C has no space to report.
  EXPECT_FALSE(disk_space(os, 'C'));
}

}  // namespace
}  // namespace zent
