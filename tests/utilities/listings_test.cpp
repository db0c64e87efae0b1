// The directory listing, the disk-and-memory lines and the databases listing, against the
// files and file system facts the test makes.
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "utilities/disk_listings.h"
#include "utilities_fixture.h"

namespace zent::utilities_test {
namespace {

using Listings = UtilitiesTest;

// Checks the text that the listing operations leave on the in-memory screen. Each test makes files
// in the fixture's temporary directory, runs an operation on the engine, then reads back
// screen_lines() or screen() together with e.vm.pending_error. Both outlast a call, so
// fresh_screen() has to stand between two operations of one test. Free space can move while a test
// runs, so this helper samples it around the call, as blocks open to unprivileged users times the
// fragment size.
uint64_t free_bytes(const std::string& dir) {
  struct statvfs vs;
  EXPECT_EQ(statvfs(dir.c_str(), &vs), 0);
  return uint64_t(vs.f_bavail) * vs.f_frsize;
}

TEST_F(Listings, DirectoryListingShowsEveryEntryInItsColumns) {
  put("REPORT.TXT", std::string(1234, 'x'));
  stamp("REPORT.TXT", 2024, 3, 7, 12, 30);  // noon and after: less 12, "p"
  // Sorted ahead of HUGE although 'a' follows 'H' in byte order: the listing orders names without
  // regard to case but shows them as stored.
  put("a.b", "12");
  stamp("a.b", 1999, 12, 31, 9, 5);
  // Name and extension both overrun their 8 and 3 columns; they are shown whole and push the rest
  // of the line to the right.
  put("LONGERNAME.DATA", "");
  stamp("LONGERNAME.DATA", 2031, 1, 2, 23, 59);
  put("NOEXT");
  stamp("NOEXT", 2000, 10, 10, 0, 0);
  {
    // A size wider than its field (sparse, so it costs no disk).
    FILE* f = std::fopen(path("HUGE.BIN").c_str(), "w");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), 1234567890), 0);
    std::fclose(f);
  }
  // Stamped only after the resize and close, because changing the size would itself set the
  // modification time.
  stamp("HUGE.BIN", 2010, 6, 15, 11, 59);
  std::filesystem::create_directory(path("SUB"));
  stamp("SUB", 2020, 2, 29, 13, 1);
  put(".hidden", "not listed");

  const uint64_t before = free_bytes(dir);
  op_directory_listing(e, DirectoryListingOperands{});
  const uint64_t after = free_bytes(dir);
  EXPECT_EQ(e.vm.pending_error, 0);
  std::vector<std::string> lines = screen_lines();
  ASSERT_EQ(lines.size(), 12u) << screen();
  // The volume label: the drive's directory name, upper-cased, in 11 characters.
  std::string label;
  // The cast matters: toupper is undefined for a negative char.
  for (char c : dir.substr(dir.find_last_of('/') + 1)) label += char(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<std::string> want = {
      "",
      " Volume in drive C is " + label.substr(0, 11),
      " Directory of C:\\",
      "",
      "",
      "a        b          2  12-31-99   9:05a",
      "HUGE     BIN1234567890   6-15-10  11:59a",
      "LONGERNAME DATA        0   1-02-31  11:59p",
      "NOEXT               0  10-10-00   0:00a",
      "REPORT   TXT     1234   3-07-24   0:30p",
      "SUB          <DIR>      2-29-20   1:01p",
  };
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i], want[i]) << "line " << i << "\n" << screen();
  // The count and the free space of the drive's file system.
  std::smatch m;
  // SUB is counted as one of the 6 although it is a directory; .hidden is not.
  ASSERT_TRUE(std::regex_match(lines[11], m, std::regex("        6 File\\(s\\) +([0-9]+) bytes free"))) << lines[11];
  const uint64_t shown = std::stoull(m[1]);
  EXPECT_LE(shown, std::max(before, after) + (64u << 20));
  // The 64 MiB allowance is added to the left side instead of subtracted from the right, where an
  // unsigned value would wrap on a nearly full disk.
  EXPECT_GE(shown + (64u << 20), std::min(before, after));
}

TEST_F(Listings, SubdirectoryListingHasDotEntriesAndItsOwnDirectory) {
  put("SUB/INNER.TXT", "abc");
  stamp("SUB/INNER.TXT", 2022, 8, 9, 10, 11);
  // D: is mapped to a directory inside C:, so the same file can be listed once as part of a
  // subdirectory and once as part of a root.
  map_drives({{'C', dir}, {'D', path("SUB")}});
  op_directory_listing(e, DirectoryListingOperands{name("SUB\\")});
  std::vector<std::string> lines = screen_lines();
  ASSERT_GE(lines.size(), 9u) << screen();
  EXPECT_EQ(lines[2], " Directory of C:\\SUB");
  // Only the first 23 characters are compared, since the dot entries carry times this test does
  // not set.
  EXPECT_EQ(lines[5].substr(0, 23), ".            <DIR>     ");
  EXPECT_EQ(lines[6].substr(0, 23), "..           <DIR>     ");
  EXPECT_EQ(lines[7], "INNER    TXT        3   8-09-22  10:11a");

  // A drive's own root: no dot entries, its label from its directory's name.
  fresh_screen();
  op_directory_listing(e, DirectoryListingOperands{name("D:*.TXT")});
  lines = screen_lines();
  ASSERT_GE(lines.size(), 7u) << screen();
  EXPECT_EQ(lines[1], " Volume in drive D is SUB");
  EXPECT_EQ(lines[2], " Directory of D:\\");
  EXPECT_EQ(lines[5], "INNER    TXT        3   8-09-22  10:11a");
  EXPECT_EQ(lines[6].substr(0, 18), "        1 File(s) ");
}

TEST_F(Listings, DirectoryListingRefusals) {
  put("A.TXT");
  // `cut` goes into the second field of Name. The fixture's name() sets that to false, so the loop
  // builds its Name directly.
  struct Case {
    std::string pattern;
    bool cut;
    int error;
  } cases[] = {
      {"*.ZZZ", false, 2077},         // nothing matches
      {"NOSUCH\\*.*", false, 2077},   // no such directory
      {"..\\*.*", false, 2077},       // above the drive's root
      {"Q:*.*", false, 2073},         // a drive not mapped
      {std::string(70, 'A'), true, 32},  // longer than 70 characters
  };
  for (const Case& c : cases) {
    fresh_screen();
    op_directory_listing(e, DirectoryListingOperands{Name{c.pattern, c.cut}});
    EXPECT_EQ(e.vm.pending_error, c.error) << c.pattern;
    EXPECT_EQ(screen(), "") << c.pattern << ": no heading";
  }
  // Still the pattern of the third row: the two rows after it end in other errors and leave
  // message argument 1 alone. Reordering the rows can change this value.
  EXPECT_EQ(arg(1), "..\\*.*");
}

TEST_F(Listings, DirectoryListingPagesAndStopsAtEsc) {
  for (char c = 'A'; c <= 'E'; ++c) put(std::string(1, c) + ".TXT");
  // Only entries count towards a page, not the heading: with 2 per page the prompts come after B
  // and after D. The x continues past the first, ESC ends the listing at the second, so E and the
  // count line are missing.
  e.console.page_lines = 2;
  keys("x[ESC]");
  op_directory_listing(e, DirectoryListingOperands{name("*.TXT")});
  const std::string s = screen();
  EXPECT_FALSE(keys_left());
  EXPECT_NE(s.find("D        TXT"), std::string::npos) << s;
  EXPECT_EQ(s.find("E        TXT"), std::string::npos) << s;
  EXPECT_EQ(s.find("File(s)"), std::string::npos) << s;
  size_t prompts = 0;
  // Each search starts one character past the previous hit, otherwise it would find the same
  // prompt forever.
  for (size_t at = s.find("More output follows"); at != std::string::npos; at = s.find("More output follows", at + 1))
    ++prompts;
  EXPECT_EQ(prompts, 2u) << s;
}

TEST_F(Listings, DiskAndMemoryLines) {
  op_disk_space(e, DiskSpaceOperands{});
  const std::vector<std::string> lines = screen_lines();
  ASSERT_EQ(lines.size(), 5u) << screen();
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(" *[0-9]{1,} bytes total disk space"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(" *[0-9]{1,} bytes available on disk"))) << lines[1];
  EXPECT_EQ(lines[2], "");
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(" *[1-9][0-9]* bytes total memory"))) << lines[3];
  EXPECT_TRUE(std::regex_match(lines[4], std::regex(" *[0-9]+ bytes free"))) << lines[4];
  // The number is right-aligned in a field of at least 10 characters.
  EXPECT_GE(lines[0].find(" bytes"), 10u);
  struct statvfs vs;
  ASSERT_EQ(statvfs(dir.c_str(), &vs), 0);
  // stoull skips the leading blanks and stops at " bytes". The total can be compared exactly,
  // while the free figures are only matched by form.
  EXPECT_EQ(std::stoull(lines[0]), uint64_t(vs.f_blocks) * vs.f_frsize);

  fresh_screen();
  op_disk_space(e, DiskSpaceOperands{name("Q:")});
  EXPECT_EQ(e.vm.pending_error, 2073);
  EXPECT_EQ(screen(), "");
}

TEST_F(Listings, DatabasesOfTheCurrentDirectory) {
  list_databases(e);
  EXPECT_EQ(screen(), "No databases have been defined in the current directory\n");

  // A database shows up through files with a name, a digit and .QDX. The two SHOP files give one
  // entry; NOTADB has no digit, 1.QDX has no name before it and X1.TXT has the wrong extension.
  // Names are sorted in 10-character columns, six to a row.
  for (const char* n : {"shop1.qdx", "SHOP2.QDX", "ACCOUNTS1.QDX", "A1.QDX", "B1.QDX", "C1.QDX", "D1.QDX", "E1.QDX",
                        "F1.QDX", "G1.QDX", "NOTADB.QDX", "1.QDX", "X1.TXT"})
    put(n);
  fresh_screen();
  list_databases(e);
  const std::vector<std::string> lines = screen_lines();
  const std::vector<std::string> want = {
      "     Databases in current directory",
      "",
      "",
      "     A         ACCOUNTS  B         C         D         E",
      "     F         G         SHOP",
  };
  EXPECT_EQ(lines, want) << screen();
}

}  // namespace
}  // namespace zent::utilities_test
