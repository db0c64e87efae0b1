// DOS names -> host paths: drives, separators, case, creation, confinement to the drive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dos_names.h"
#include "platform/os.h"
#include "temp_dir.h"

namespace zent {
namespace {

// abc and ABC exist side by side, so these tests need a host file system that tells case apart.
class DosNames : public ::testing::Test {
 protected:
  void SetUp() override {
    c.put("Data/Sub/file.TXT", "x");
    c.put("abc", "lower");
    c.put("ABC", "upper");
    c.put("plain", "p");
    d.put("foo", "on d");
    // The lower-case drive letter is deliberate: it must end up as drive C.
    ASSERT_EQ(os_init(os, {{'c', c.path()}, {'D', d.path()}}), "");
    // Expected paths start from the root held in the drive map, not from c.path(), so they match
    // the form that os_init stored.
    root = os_drive(os, 'C')->root;
  }
  test::TempDir c, d, outside;
  Os os;
  std::string root;
};

// The host path, or "(none)", so a failing check cannot dereference nothing.
std::string host_or_none(const Os& os, std::string_view name, NameUse use) {
  auto h = dos_to_host(os, name, use);
  return h ? *h : "(none)";
}

// err is compared just when host is nullptr.
struct NameCase {
  const char* dos;
  NameUse use;
  const char* host;  // relative to C:'s root ("" = the root); nullptr = fails
  int err;
};

TEST_F(DosNames, MapsNamesThroughTheDriveMap) {
  // Names are matched part by part against what is on disk. For "Abc" no exact name exists, and of
  // the two that match without case, ABC comes first because 'A' is 65 and 'a' is 97. The drive is
  // split off before the rest is checked: "a:b:c" fails on the unmapped drive a, while "c:b:c"
  // passes that step and fails on the second colon.
  const NameCase cases[] = {
      {"data\\sub\\FILE.txt", NameUse::Existing, "Data/Sub/file.TXT", 0},
      {"C:/DATA/SUB/file.txt", NameUse::Existing, "Data/Sub/file.TXT", 0},
      {"c:\\Data\\Sub\\", NameUse::Existing, "Data/Sub", 0},
      {"abc", NameUse::Existing, "abc", 0},          // exact name first
      {"ABC", NameUse::Existing, "ABC", 0},
      {"Abc", NameUse::Existing, "ABC", 0},          // else the first match in byte order
      {"plain.", NameUse::Existing, "plain", 0},     // "NAME." names NAME
      {"\\.\\data\\..\\plain", NameUse::Existing, "plain", 0},
      {"C:", NameUse::Existing, "", 0},
      {"\\", NameUse::Existing, "", 0},
      {"new.dat", NameUse::Create, "NEW.DAT", 0},   // a new name is upper-cased
      {"data\\sub\\new", NameUse::Create, "Data/Sub/NEW", 0},
      {"Data\\Sub\\FILE.TXT", NameUse::Create, "Data/Sub/file.TXT", 0},  // an existing one is kept
      {"fresh.", NameUse::Create, "FRESH", 0},
      {"missing", NameUse::Existing, nullptr, ENOENT},
      {"nosuch\\new.dat", NameUse::Create, nullptr, ENOENT},
      {"plain\\x", NameUse::Existing, nullptr, ENOTDIR},
      {"..", NameUse::Existing, nullptr, EINVAL},    // never above the root
      {"\\..\\abc", NameUse::Existing, nullptr, EINVAL},
      {"data\\..\\..\\x", NameUse::Create, nullptr, EINVAL},
      {"E:abc", NameUse::Existing, nullptr, ENODEV},
      {"a:b:c", NameUse::Existing, nullptr, ENODEV},
      {"c:b:c", NameUse::Create, nullptr, EINVAL},
      {"bad*.txt", NameUse::Create, nullptr, EINVAL},
      {"bad?", NameUse::Create, nullptr, EINVAL},
      {"...", NameUse::Create, nullptr, EINVAL},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.dos);
    // Cleared so that an error left by the previous case cannot pass for this one's.
    errno = 0;
    auto host = dos_to_host(os, k.dos, k.use);
    if (k.host) {
      ASSERT_TRUE(host.has_value()) << "errno " << errno;
      // An empty host stands for the root itself, which is expected without a trailing slash.
      EXPECT_EQ(*host, *k.host ? root + "/" + k.host : root);
    } else {
      EXPECT_FALSE(host.has_value()) << *host;
      EXPECT_EQ(errno, k.err);
    }
  }
}

TEST_F(DosNames, NulInsideANameIsRefused) {
  // The explicit length of 15 (3 + 1 + 11) keeps the NUL and what follows. Since abc exists, code
  // that stopped at the NUL would find a file and wrongly succeed.
  std::string name("abc\0/etc/passwd", 15);
  EXPECT_FALSE(dos_to_host(os, name, NameUse::Existing));
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(DosNames, RelativeNamesFollowEachDrivesCurrentDirectory) {
  ASSERT_TRUE(os_change_dir(os, "data\\SUB"));
  EXPECT_EQ(os_current_dir(os), "\\Data\\Sub");  // as stored on disk
  EXPECT_EQ(host_or_none(os, "file.txt", NameUse::Existing), root + "/Data/Sub/file.TXT");
  // Two levels up from \\Data\\Sub is exactly the root; the three levels tried further down go
  // past it and fail.
  EXPECT_EQ(host_or_none(os, "..\\..\\abc", NameUse::Existing), root + "/abc");
  EXPECT_EQ(host_or_none(os, "\\abc", NameUse::Existing), root + "/abc");
  EXPECT_EQ(host_or_none(os, "C:new", NameUse::Create), root + "/Data/Sub/NEW");
  EXPECT_FALSE(dos_to_host(os, "..\\..\\..\\abc", NameUse::Existing));

  // Another drive keeps its own current directory; CD D:\X does not change the current drive.
  std::string droot = os_drive(os, 'D')->root;
  EXPECT_EQ(host_or_none(os, "d:foo", NameUse::Existing), droot + "/foo");
  d.mkdir("Work");
  // Changing the directory on D: is remembered for D: alone, and C: stays current with its own
  // directory.
  ASSERT_TRUE(os_change_dir(os, "D:\\work"));
  EXPECT_EQ(os_current_drive(os), 'C');
  EXPECT_EQ(os_current_dir(os, 'D'), "\\Work");
  EXPECT_EQ(os_current_dir(os, 'C'), "\\Data\\Sub");
  EXPECT_EQ(host_or_none(os, "D:new", NameUse::Create), droot + "/Work/NEW");

  ASSERT_TRUE(os_set_drive(os, 'd'));
  EXPECT_EQ(os_current_drive(os), 'D');
  // With D: current, ".." starts from \\Work and not from the directory of C:.
  EXPECT_EQ(host_or_none(os, "..\\foo", NameUse::Existing), droot + "/foo");
  EXPECT_FALSE(os_set_drive(os, 'Q'));
  EXPECT_EQ(os_current_drive(os), 'D');

  // A failed change reports its error in the result and leaves the current directory as it was.
  EXPECT_EQ(os_change_dir(os, "C:\\plain").error, ENOTDIR);
  EXPECT_EQ(os_change_dir(os, "C:\\nothing").error, ENOENT);
  EXPECT_EQ(os_current_dir(os, 'C'), "\\Data\\Sub");
  ASSERT_TRUE(os_change_dir(os, "C:\\"));
  EXPECT_EQ(os_current_dir(os, 'C'), "\\");
  // An unmapped drive gives an empty string, which differs from the "\\" of a root.
  EXPECT_EQ(os_current_dir(os, 'Q'), "");
}

TEST_F(DosNames, SymbolicLinksDoNotLeaveTheDrive) {
  outside.put("secret", "s");
  // Four links: a directory and a file outside the drive, a target that does not exist, and a
  // relative one that stays inside.
  ASSERT_EQ(symlink(outside.path().c_str(), (c / "out").c_str()), 0);
  ASSERT_EQ(symlink((outside / "secret").c_str(), (c / "outfile").c_str()), 0);
  ASSERT_EQ(symlink("/nonexistent/zent", (c / "dangling").c_str()), 0);
  ASSERT_EQ(symlink("Data/Sub", (c / "inside").c_str()), 0);

  EXPECT_FALSE(dos_to_host(os, "out\\secret", NameUse::Existing));
  // EACCES tells a link that leaves the drive from a name that does not exist, which gives ENOENT.
  EXPECT_EQ(errno, EACCES);
  EXPECT_FALSE(dos_to_host(os, "out\\new", NameUse::Create));
  EXPECT_FALSE(dos_to_host(os, "outfile", NameUse::Existing));
  // The search without case finds the existing link outfile, so this must fail instead of creating
  // a new OUTFILE.
  EXPECT_FALSE(dos_to_host(os, "OUTFILE", NameUse::Create));
  // Creating through this link would put the new file at the link's target, outside the drive.
  EXPECT_FALSE(dos_to_host(os, "dangling", NameUse::Create));
  EXPECT_FALSE(os_change_dir(os, "out"));
  // The result keeps the link's own name instead of replacing it with Data/Sub.
  EXPECT_EQ(host_or_none(os, "inside\\file.txt", NameUse::Existing), root + "/inside/file.TXT");
}

TEST(OsInit, DefaultsAndBadDrives) {
  Os os;
  // With no drives given, C: is the directory the program runs in.
  ASSERT_EQ(os_init(os, {}), "");
  // realpath allocates the string, which is why it is freed below; the root is compared with the
  // resolved path.
  char* here = realpath(".", nullptr);
  ASSERT_TRUE(os_drive_mapped(os, 'C'));
  EXPECT_EQ(os_drive(os, 'C')->root, here);
  std::free(here);
  EXPECT_EQ(os_current_drive(os), 'C');
  EXPECT_EQ(os_current_dir(os), "\\");
  EXPECT_FALSE(os_drive_mapped(os, 'D'));

  test::TempDir e;
  // A second os_init replaces the whole map, so C: disappears. The bad F: is reported in the
  // returned text, yet E: is still mapped.
  std::string problem = os_init(os, {{'E', e.path()}, {'F', "/nonexistent/zent"}, {'1', e.path()}});
  EXPECT_NE(problem.find("F:"), std::string::npos) << problem;
  EXPECT_TRUE(os_drive_mapped(os, 'E'));
  EXPECT_FALSE(os_drive_mapped(os, 'F'));
  EXPECT_FALSE(os_drive_mapped(os, 'C'));
  EXPECT_EQ(os_current_drive(os), 'E');  // no C: mapped: the lowest mapped drive
}

}  // namespace
}  // namespace zent
