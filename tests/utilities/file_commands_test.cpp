// Deleting, renaming and copying files: patterns, templates, the prompts, and the files
// that must never be touched (the open database's, by any name that reaches them).
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utilities/file_patterns.h"
#include "utilities_fixture.h"

namespace zent::utilities_test {
namespace {

using FileCommands = UtilitiesTest;

constexpr const char* kAskAll = "Press [ENTER] to erase all files, Press [ESC] to stop the command";

TEST(FilePatterns, WhichNamePartsMatchEveryName) {
  for (const char* every : {"*.*", "*", "????????.???", "?*.*", "*.???", "????????", "???????????.????", "**.*", "*.*A"})
    EXPECT_TRUE(matches_every_name(every)) << every;
  for (const char* some : {"*.", "*.TXT", "A*.*", "???.*", "*.??", "???????.???", "", "A", "A.*"})
    EXPECT_FALSE(matches_every_name(some)) << some;
}

TEST_F(FileCommands, DeleteAsksWheneverThePatternTakesEveryName) {
  std::filesystem::create_directories(path("SUB"));
  struct Case {
    const char* pattern;
    const char* left;  // the file that must still be there after the answer [ESC]
  } cases[] = {
      {"*.*", "A.TXT"}, {"*", "NOEXT"}, {"C:*.*", "A.TXT"}, {"????????.???", "A.TXT"}, {"SUB\\*.*", "SUB/IN.TXT"},
  };
  for (const Case& c : cases) {
    put("A.TXT");
    put("NOEXT");
    put("SUB/IN.TXT");
    fresh_screen();
    keys("x[ESC]");  // other keys are not an answer
    op_delete_files(e, DeleteFilesOperands{name(c.pattern)});
    EXPECT_TRUE(exists(c.left)) << c.pattern;
    EXPECT_NE(screen().find(kAskAll), std::string::npos) << c.pattern;
    EXPECT_EQ(screen().find("Deleting"), std::string::npos) << c.pattern;

    fresh_screen();
    keys("[Enter]");
    op_delete_files(e, DeleteFilesOperands{name(c.pattern)});
    EXPECT_FALSE(exists(c.left)) << c.pattern;
    EXPECT_FALSE(keys_left()) << c.pattern;
    EXPECT_EQ(e.vm.pending_error, 0) << c.pattern;
  }

  // A pattern that takes some names deletes without asking, in name order.
  put("B.TXT");
  put("A.TXT");
  put("C.DAT");
  fresh_screen();
  keys("");
  op_delete_files(e, DeleteFilesOperands{name("*.TXT")});
  EXPECT_EQ(screen(), "Deleting file A.TXT\nDeleting file B.TXT\n");
  EXPECT_TRUE(exists("C.DAT"));
}

TEST_F(FileCommands, DeleteStopsAtTheOpenDatabaseByAnyName) {
  open_shop();
  ASSERT_EQ(link(path("SHOP2.QDX").c_str(), path("LINKED.QDX").c_str()), 0);
  std::filesystem::create_directories(path("OTHER"));
  map_drives({{'C', dir}, {'D', dir}});  // a second letter for the same directory
  ASSERT_EQ(open_database(e, "SHOP", false), 0);

  struct Case {
    const char* pattern;
    const char* refused;  // as the message names it
  } cases[] = {
      {"SHOP1.QDX", "SHOP1.QDX"},        // its name
      {"D:SHOP3.QDX", "D:SHOP3.QDX"},    // through another drive letter
      {"\\OTHER\\..\\SHOP*.QDX", "\\OTHER\\..\\SHOP1.QDX"},  // another spelling
      {"LINKED.QDX", "LINKED.QDX"},      // a hard link of the rows file
  };
  for (const Case& c : cases) {
    e.vm.pending_error = 0;
    op_delete_files(e, DeleteFilesOperands{name(c.pattern)});
    EXPECT_EQ(e.vm.pending_error, 2262) << c.pattern;
    EXPECT_EQ(arg(1), c.refused) << c.pattern;
  }
  for (const char* f : {"SHOP1.QDX", "SHOP2.QDX", "SHOP3.QDX", "LINKED.QDX"}) EXPECT_TRUE(exists(f)) << f;

  // Files found before the database's are deleted; the command ends at the first refused.
  put("AAA.QDX");
  put("ZZZ.QDX");
  e.vm.pending_error = 0;
  op_delete_files(e, DeleteFilesOperands{name("*.QDX")});
  EXPECT_EQ(e.vm.pending_error, 2262);
  EXPECT_EQ(arg(1), "LINKED.QDX");
  EXPECT_FALSE(exists("AAA.QDX"));
  EXPECT_TRUE(exists("ZZZ.QDX"));
}

TEST_F(FileCommands, PatternRefusals) {
  put("A.TXT");
  struct Case {
    Name pattern;
    int error;
  } cases[] = {
      {name("*.ZZZ"), 2077},
      {name("..\\*.*"), 2077},      // above the drive's root
      {name("\\..\\A.TXT"), 2077},
      {name("Q:*.*"), 2077},
      {Name{"A.TXT", true}, 32},
  };
  for (const Case& c : cases) {
    e.vm.pending_error = 0;
    op_delete_files(e, DeleteFilesOperands{c.pattern});
    EXPECT_EQ(e.vm.pending_error, c.error) << c.pattern.text;
    e.vm.pending_error = 0;
    op_copy_files(e, CopyFilesOperands{c.pattern, name("B.TXT")});
    EXPECT_EQ(e.vm.pending_error, c.error) << c.pattern.text;
    e.vm.pending_error = 0;
    op_rename_files(e, RenameFilesOperands{c.pattern, name("B.TXT")});
    EXPECT_EQ(e.vm.pending_error, c.error) << c.pattern.text;
  }
  EXPECT_TRUE(exists("A.TXT"));
  EXPECT_FALSE(exists("B.TXT"));

  // 500 matches are too many; 499 are not.
  for (int i = 0; i < 499; ++i) put("F" + std::to_string(i) + ".LOT");
  e.vm.pending_error = 0;
  EXPECT_TRUE(collect_files(e, "*.LOT"));
  put("LAST.LOT");
  EXPECT_FALSE(collect_files(e, "*.LOT"));
  EXPECT_EQ(e.vm.pending_error, 2077);
}

TEST_F(FileCommands, AKeyBetweenFilesOffersToStop) {
  for (const char* f : {"A.TMP", "B.TMP", "C.TMP"}) put(f);
  keys("[Ahead]x[ESC]");
  op_delete_files(e, DeleteFilesOperands{name("*.TMP")});
  EXPECT_FALSE(exists("A.TMP"));
  EXPECT_TRUE(exists("B.TMP"));
  EXPECT_NE(screen().find("Press [ESC] to abort, any key else to continue"), std::string::npos) << screen();
  EXPECT_TRUE(e.vm.quit_request);
}

TEST_F(FileCommands, RenameByTemplateNeverReplaces) {
  put("REPORT.TXT", "report");
  put("NOTES.TXT", "notes");
  put("notes.bak", "older notes");  // the new name exists in another letter case
  op_rename_files(e, RenameFilesOperands{name("*.TXT"), name("*.BAK")});
  EXPECT_EQ(e.vm.pending_error, 2263);
  EXPECT_EQ(arg(1), "NOTES.TXT");
  EXPECT_EQ(arg(2), "NOTES.BAK");
  EXPECT_EQ(read("notes.bak"), "older notes");
  EXPECT_EQ(read("NOTES.TXT"), "notes");
  EXPECT_EQ(read("REPORT.TXT"), "report") << "REPORT.TXT comes after NOTES.TXT";

  fresh_screen();
  op_rename_files(e, RenameFilesOperands{name("R*.TXT"), name("?X*.OLD")});
  EXPECT_EQ(e.vm.pending_error, 0);
  EXPECT_EQ(screen(), "Renaming REPORT.TXT To RXPORT.OLD\n");
  EXPECT_EQ(read("RXPORT.OLD"), "report");

  // A new name with a drive or directory does nothing and says nothing.
  fresh_screen();
  for (const char* to : {"SUB\\X.TXT", "C:X.TXT", "SUB/X.TXT"}) {
    op_rename_files(e, RenameFilesOperands{name("NOTES.TXT"), name(to)});
    EXPECT_EQ(e.vm.pending_error, 0) << to;
  }
  EXPECT_EQ(screen(), "");
  EXPECT_TRUE(exists("NOTES.TXT"));
}

TEST_F(FileCommands, RenameLeavesTheOpenDatabaseAlone) {
  open_shop();
  ASSERT_EQ(link(path("SHOP1.QDX").c_str(), path("HEADER.LNK").c_str()), 0);
  ASSERT_EQ(unlink(path("SHOP3.QDX").c_str()), 0);  // not there yet, still the database's
  put("SPARE.DAT");
  struct Case {
    const char* from;
    const char* to;
  } cases[] = {
      {"SHOP2.QDX", "ROWS.QDX"},   // a file of the database
      {"HEADER.LNK", "X.LNK"},     // a hard link of one
      {"SPARE.DAT", "SHOP3.QDX"},  // onto the name of one
  };
  for (const Case& c : cases) {
    e.vm.pending_error = 0;
    op_rename_files(e, RenameFilesOperands{name(c.from), name(c.to)});
    EXPECT_EQ(e.vm.pending_error, 2263) << c.from;
    EXPECT_TRUE(exists(c.from)) << c.from;
    EXPECT_FALSE(exists(c.to)) << c.to;
  }
}

std::string bytes_of(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 7919 + i / 4096) & 0xFF);
  return s;
}

struct timespec mtime_of(const std::string& p) {
  struct stat st;
  EXPECT_EQ(stat(p.c_str(), &st), 0);
  return st.st_mtim;
}

TEST_F(FileCommands, CopyKeepsBytesAndTime) {
  const std::string data = bytes_of(3 * 4096 + 17);
  put("DATA.BIN", data);
  put("SMALL.TXT", "");
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1500000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, path("DATA.BIN").c_str(), times, 0), 0);
  put("SUB/OLD.BAK", "to be replaced");

  op_copy_files(e, CopyFilesOperands{name("*.*"), name("SUB\\*.BAK")});
  EXPECT_EQ(e.vm.pending_error, 0);
  EXPECT_EQ(screen(), "Copying : DATA.BIN To SUB\\DATA.BAK\nCopying : SMALL.TXT To SUB\\SMALL.BAK\n");
  EXPECT_EQ(read("SUB/DATA.BAK"), data);
  EXPECT_EQ(read("SUB/SMALL.BAK"), "");
  const struct timespec copied = mtime_of(path("SUB/DATA.BAK"));
  EXPECT_EQ(copied.tv_sec, 1500000000);
  EXPECT_EQ(copied.tv_nsec, 123456789);

  // Into a directory, keeping the names; an existing copy is replaced.
  put("SUB/SMALL.TXT", "stale");
  op_copy_files(e, CopyFilesOperands{name("*.*"), name("SUB")});
  EXPECT_EQ(read("SUB/DATA.BIN"), data);
  EXPECT_EQ(read("SUB/SMALL.TXT"), "");

  // One name: into the current directory.
  ASSERT_TRUE(os_change_dir(e.os, "SUB"));
  put("SUB/DATA.BIN", "");
  fresh_screen();
  op_copy_files(e, CopyFilesOperands{name("\\DATA.BIN"), std::nullopt});
  EXPECT_EQ(e.vm.pending_error, 0);
  EXPECT_EQ(screen(), "Copying : \\DATA.BIN To DATA.BIN\n");
  EXPECT_EQ(read("SUB/DATA.BIN"), data);
}

TEST_F(FileCommands, CopyNeverOntoItsSourceOrTheDatabase) {
  open_shop();
  put("A.TXT", "source");
  ASSERT_EQ(link(path("A.TXT").c_str(), path("HARD.TXT").c_str()), 0);
  ASSERT_EQ(symlink("A.TXT", path("SOFT.TXT").c_str()), 0);
  std::filesystem::create_directories(path("SUB"));
  map_drives({{'C', dir}, {'D', dir}});
  ASSERT_EQ(open_database(e, "SHOP", false), 0);
  ASSERT_EQ(unlink(path("SHOP3.QDX").c_str()), 0);  // gone, still the database's name
  const std::string header = read("SHOP1.QDX");

  for (const char* to : {"", "A.TXT", "a.txt", "D:A.TXT", "SUB\\..\\A.TXT", "HARD.TXT", "SOFT.TXT", "C:\\",
                         "SHOP1.QDX", "D:SHOP2.QDX", "SHOP3.QDX"}) {
    e.vm.pending_error = 0;
    fresh_screen();
    op_copy_files(e, CopyFilesOperands{name("A.TXT"), name(to)});
    EXPECT_EQ(e.vm.pending_error, 2088) << to;
    EXPECT_EQ(screen(), "") << to;
  }
  EXPECT_EQ(read("A.TXT"), "source");
  EXPECT_EQ(read("SHOP1.QDX"), header);
  EXPECT_FALSE(exists("SHOP3.QDX"));

  // Only a regular file is written: a pipe is refused, never opened.
  ASSERT_EQ(mkfifo(path("PIPE").c_str(), 0600), 0);
  e.vm.pending_error = 0;
  op_copy_files(e, CopyFilesOperands{name("A.TXT"), name("PIPE")});
  EXPECT_EQ(e.vm.pending_error, 2086);
  EXPECT_EQ(arg(1), "PIPE");
}

TEST_F(FileCommands, EscDuringACopyLeavesWhatWasCopied) {
  const std::string data = bytes_of(5 * 4096);
  put("BIG.BIN", data);
  put("NEXT.BIN", "next");
  keys("[Ahead]x[ESC]");
  op_copy_files(e, CopyFilesOperands{name("*.BIN"), name("*.CPY")});
  EXPECT_EQ(read("BIG.CPY"), data.substr(0, 4096));
  EXPECT_FALSE(exists("NEXT.CPY"));
  EXPECT_FALSE(keys_left());
}

TEST_F(FileCommands, AFailedWriteIsFatal) {
  put("BIG.BIN", bytes_of(3 * 4096));
  // A file size limit makes the second block's write fail (EFBIG instead of the signal).
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 6000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int exit_code = -1;
  try {
    op_copy_files(e, CopyFilesOperands{name("BIG.BIN"), name("COPY.BIN")});
  } catch (const ProgramEnd& end) {
    exit_code = end.exit_code;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(exit_code, 1);
  EXPECT_NE(screen().find("30056"), std::string::npos) << screen();
}

}  // namespace
}  // namespace zent::utilities_test
