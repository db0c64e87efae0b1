// The file utilities run from compiled code by the real zent: directory, listing, copy,
// rename and delete with its question, as the user sees them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/harness.h"

namespace zent::e2e {
namespace {

const std::string kEnd = "        STEND\n";
std::string lit(const std::string& text) { return "        LIT text \"" + text + "\"\n"; }
// Operands pushed by lit go before the instruction and STEND closes the statement, so lit + lit +
// op makes one whole statement.
std::string op(const std::string& line) { return "        " + line + "\n" + kEnd; }

TEST(FileUtilities, AWorkingSessionInASubdirectory) {
  Scratch s;
  ::mkdir(s.path("WORK").c_str(), 0777);
  s.write("WORK/ORDERS.TXT", "1,2,3\r\n");
  s.write("WORK/STOCK.TXT", "4,5\r\n");
  // Each step works on what the last one left: the copy makes ORDERS.BAK and STOCK.BAK, the second
  // becomes OLDSTOCK.BAK, the *.TXT originals go, and the two kept files are copied onto one name
  // in the parent directory. Four backslashes here put two into the assembler source.
  assemble(s, ".module\n" + lit("WORK") + op("CHDIR 1") + op("CHDIR 0") +
                  lit("*.TXT") + lit("*.BAK") + op("COPYFILE 1") +
                  lit("STOCK.BAK") + lit("OLDSTOCK.BAK") + op("RENFILE") +
                  lit("*.TXT") + op("DELFILES") +      // some names: no question
                  lit("*.*") + op("DELFILES") +        // every name: [ESC] keeps them
                  lit("*.*") + lit("..\\\\X.BAK") + op("COPYFILE 1") +
                  op("DIR 0") + "        RET\n");
  // One key is enough because only the *.* delete asks; if *.TXT asked too, it would take the
  // [ESC] first.
  const RunResult r = run_zent(s, "APP", {"--keys", "[ESC]"});
  ASSERT_EQ(r.exit_code, 0) << r.err << r.screen;
  EXPECT_NE(r.screen.find("C:\\WORK\n"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Copying : ORDERS.TXT To ORDERS.BAK\nCopying : STOCK.TXT To STOCK.BAK\n"),
            std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Renaming STOCK.BAK To OLDSTOCK.BAK\n"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Deleting file ORDERS.TXT\nDeleting file STOCK.TXT\n"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Press [ENTER] to erase all files, Press [ESC] to stop the command"), std::string::npos)
      << r.screen;
  EXPECT_NE(r.screen.find(" Directory of C:\\WORK\n"), std::string::npos) << r.screen;
  // 5 is the size of STOCK.TXT's contents, "4,5" and its CR LF, carried through copy and rename.
  EXPECT_NE(r.screen.find("OLDSTOCK BAK        5"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("        4 File(s) "), std::string::npos) << r.screen;  // ".", "..", two files
  // Also shows that [ESC] really kept the file, with its line end unchanged.
  EXPECT_EQ(s.read("WORK/ORDERS.BAK"), "1,2,3\r\n");
  EXPECT_EQ(s.read("X.BAK"), "1,2,3\r\n") << "OLDSTOCK.BAK, then ORDERS.BAK onto the one name";
}

}  // namespace
}  // namespace zent::e2e
