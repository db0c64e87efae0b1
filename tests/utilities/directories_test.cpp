// The current directory and drive: shown, changed, and refused.
#include "utilities_fixture.h"

namespace zent::utilities_test {
namespace {

using Directories = UtilitiesTest;

// Runs the commands that show and change the current directory and drive, and checks them by the
// screen text and the pending error. A refused change must leave the current place as it was, so
// the tests look at it again after the refusals. The pending error is set to 0 before each refused
// case; otherwise the number left by the case before would hide a change that was wrongly
// accepted.
TEST_F(Directories, ShowAndChangeTheDirectory) {
  std::filesystem::create_directories(path("DATA/YEAR"));
  op_show_directory(e, ShowDirectoryOperands{});
  op_change_directory(e, ChangeDirectoryOperands{name("DATA\\YEAR")});
  EXPECT_EQ(e.vm.pending_error, 0);
  op_show_directory(e, ShowDirectoryOperands{});
  op_change_directory(e, ChangeDirectoryOperands{name("..")});
  op_show_directory(e, ShowDirectoryOperands{});
  EXPECT_EQ(screen(), "C:\\\nC:\\DATA\\YEAR\nC:\\DATA\n");

  // DATA exists, so the last case can be refused only for its cut mark.
  struct Case {
    Name directory;
    const char* why;
  } refused[] = {
      {name("NOSUCH"), "missing"},
      {name("\\..\\.."), "above the drive's root"},
      {name("Q:\\"), "a drive not mapped"},
      {Name{"DATA", true}, "cut at 70 characters"},
  };
  put("DATA/FILE.TXT");
  for (const Case& c : refused) {
    e.vm.pending_error = 0;
    op_change_directory(e, ChangeDirectoryOperands{c.directory});
    EXPECT_EQ(e.vm.pending_error, 2065) << c.why;
  }
  e.vm.pending_error = 0;
  op_change_directory(e, ChangeDirectoryOperands{name("\\DATA\\FILE.TXT")});
  EXPECT_EQ(e.vm.pending_error, 2065) << "a file";
  fresh_screen();
  op_show_directory(e, ShowDirectoryOperands{});
  EXPECT_EQ(screen(), "C:\\DATA\n");
}

TEST_F(Directories, ShowAndSelectTheDrive) {
  std::filesystem::create_directories(path("OTHER"));
  map_drives({{'C', dir}, {'D', path("OTHER")}});
  op_show_drive(e, ShowDriveOperands{});
  op_select_drive(e, SelectDriveOperands{name("D:")});
  EXPECT_EQ(e.vm.pending_error, 0);
  op_show_drive(e, ShowDriveOperands{});
  EXPECT_EQ(screen(), "C:\nD:\n");
  // Only a mapped letter followed by a colon is taken: "D" lacks the colon and "D:\" has a
  // character too many.
  for (const char* bad : {"Q:", "D", "D:\\", "1:", ""}) {
    e.vm.pending_error = 0;
    op_select_drive(e, SelectDriveOperands{name(bad)});
    EXPECT_EQ(e.vm.pending_error, 2073) << bad;
    EXPECT_EQ(os_current_drive(e.os), 'D') << bad;
  }
}

}  // namespace
}  // namespace zent::utilities_test
