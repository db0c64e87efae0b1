// Find first / next: matching, order, attribute mask, entry fields, volume label.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/dir_search.h"
#include "platform/file.h"
#include "temp_dir.h"

namespace zent {
namespace {

// The drive root is a directory inside the temporary one, which leaves room for a file beside it
// that lies outside the drive.
class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string r = t.mkdir("My.Drive_1");
    t.put("My.Drive_1/b.txt", "0123456789");
    t.put("My.Drive_1/A.TXT");
    t.put("My.Drive_1/c.dat");
    t.put("My.Drive_1/NOEXT");
    t.put("My.Drive_1/.hidden");
    t.put("My.Drive_1/longfilename.text");
    // Without write permission the file must be listed with the read-only attribute.
    chmod(t.put("My.Drive_1/ro.txt").c_str(), 0444);
    t.put("My.Drive_1/SUB/x.txt");
    t.put("secret.txt", "outside the drive");
    // Two links with opposite outcomes: escape.txt leads out of the drive and must not be listed,
    // while alias.txt stays inside and is listed like a file.
    symlink((t / "secret.txt").c_str(), (r + "/escape.txt").c_str());
    symlink("b.txt", (r + "/alias.txt").c_str());
    // A pipe is neither a file nor a directory, so it must not appear in a listing.
    mkfifo((r + "/pipe.txt").c_str(), 0600);
    ASSERT_EQ(os_init(os, {{'C', r}}), "");
  }

  // A failed start comes back as a single "error N" entry, so that the tests can compare failures
  // and listings in the same way.
  std::vector<std::string> names(std::string_view pattern, uint8_t mask) {
    std::vector<std::string> out;
    DirSearch s;
    if (!s.start(os, pattern, mask)) return {"error " + std::to_string(s.error())};
    while (auto e = s.next()) out.push_back(e->name);
    return out;
  }

  test::TempDir t;
  Os os;
};

using Names = std::vector<std::string>;

TEST_F(Search, PatternsAndAttributeMasks) {
  // Names are sorted without regard to case. With mask 0, hidden entries and directories are left
  // out.
  EXPECT_EQ(names("*.*", 0), (Names{"A.TXT", "alias.txt", "b.txt", "c.dat", "longfilename.text", "NOEXT", "ro.txt"}));
  EXPECT_EQ(names("*.TXT", 0), (Names{"A.TXT", "alias.txt", "b.txt", "ro.txt"}));
  // A pattern without a dot asks for an empty extension, so "*" matches NOEXT but not b.txt.
  EXPECT_EQ(names("*", 0), (Names{"NOEXT"}));
  // The mask adds directories to the ordinary files instead of selecting them alone. The root has
  // no "." and ".." entries; the subdirectory below has.
  EXPECT_EQ(names("C:\\*", attr::Directory), (Names{"NOEXT", "SUB"}));
  EXPECT_EQ(names("*.*", attr::Hidden), (Names{".hidden", "A.TXT", "alias.txt", "b.txt", "c.dat",
                                               "longfilename.text", "NOEXT", "ro.txt"}));
  EXPECT_EQ(names("sub\\*.*", attr::Directory), (Names{".", "..", "x.txt"}));
  EXPECT_EQ(names("SUB/*.*", 0), (Names{"x.txt"}));
  EXPECT_EQ(names("?.TXT", 0), (Names{"A.TXT", "b.txt"}));

  // Finding no match is already an error of start, not an empty listing.
  EXPECT_EQ(names("*.zz", 0), (Names{"error " + std::to_string(ENOENT)}));
  EXPECT_EQ(names("nodir\\*.*", 0), (Names{"error " + std::to_string(ENOENT)}));
  EXPECT_EQ(names("b.txt\\*.*", 0), (Names{"error " + std::to_string(ENOTDIR)}));
  EXPECT_EQ(names("Q:*.*", 0), (Names{"error " + std::to_string(ENODEV)}));

  // Patterns without a path now search SUB, and "..\\" leads back to the root.
  ASSERT_TRUE(os_change_dir(os, "sub"));
  EXPECT_EQ(names("*.*", 0), (Names{"x.txt"}));
  EXPECT_EQ(names("..\\*.", attr::Directory), (Names{"NOEXT", "SUB"}));
}

TEST_F(Search, EntriesCarrySizeStampAndAttributes) {
  // The second is even because DOS times count in steps of two; an odd one would not come back
  // unchanged.
  DosStamp stamp = dos_stamp_pack(1994, 6, 30, 17, 5, 8);
  File f;
  ASSERT_TRUE(f.open(t / "My.Drive_1/b.txt", Access::ReadWrite, Share::DenyNone));
  ASSERT_TRUE(f.set_time(stamp));
  f.close();

  DirSearch s;
  ASSERT_TRUE(s.start(os, "*.TXT", attr::Directory));
  std::map<std::string, DirEntry> seen;
  while (auto e = s.next()) seen[e->name] = *e;
  // Indexing the map creates an empty entry for a name that was not listed, so a missing file
  // shows up as a wrong size instead of a crash.
  EXPECT_EQ(seen["b.txt"].size, 10u);
  EXPECT_EQ(seen["b.txt"].date, stamp.date);
  EXPECT_EQ(seen["b.txt"].time, stamp.time);
  EXPECT_EQ(seen["b.txt"].attr, attr::Archive);
  EXPECT_EQ(seen["ro.txt"].attr, attr::Archive | attr::ReadOnly);
  EXPECT_EQ(seen["alias.txt"].size, 10u);  // a link within the drive is its target

  // Restarting the same object drops the finished search.
  ASSERT_TRUE(s.start(os, "S*", attr::Directory));
  auto sub = s.next();
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->name, "SUB");
  EXPECT_EQ(sub->attr, attr::Directory);
  EXPECT_EQ(sub->size, 0u);
  EXPECT_FALSE(s.next());
}

TEST_F(Search, VolumeLabelComesFromTheDrivesDirectoryName) {
  DirSearch s;
  ASSERT_TRUE(s.start(os, "C:*.*", attr::Volume));
  auto e = s.next();
  ASSERT_TRUE(e);
  // The label is the root directory's name, upper-cased and without its dot: My.Drive_1 becomes
  // MYDRIVE_1.
  EXPECT_EQ(e->name, "MYDRIVE_1");
  EXPECT_EQ(e->attr, attr::Volume);
  // Unlike the directory bit, the volume bit yields the label alone and no files.
  EXPECT_FALSE(s.next());

  Os root_os;
  ASSERT_EQ(os_init(root_os, {{'C', "/"}}), "");
  EXPECT_FALSE(s.start(root_os, "*.*", attr::Volume));  // "/" has no name: no label
  EXPECT_EQ(s.error(), ENOENT);
}

}  // namespace
}  // namespace zent
