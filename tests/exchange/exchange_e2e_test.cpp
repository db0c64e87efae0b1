// LOAD, BACKUP and the restore run from compiled code by the real zent: a database defined and
// filled from a data file, dumped to a file, restored in another directory and dumped again.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/harness.h"

namespace zent::e2e {
namespace {

// Builds small assembler modules out of text and runs them as whole programs, so the checks see
// just exit codes, screen text and files. Operands are written as LIT lines ahead of the operation
// that takes them, and op() closes each operation with kEnd. Only the bytes of the first dump
// reach the second directory, so table, rows and key there must come from the restore. An
// identical second dump shows that nothing was lost, and zdb then checks the restored database
// itself.
const std::string kEnd = "        STEND\n";
std::string lit(const std::string& text) { return "        LIT text \"" + text + "\"\n"; }
std::string op(const std::string& line) { return "        " + line + "\n" + kEnd; }
std::string define(int w) { return op("DEFINE " + std::to_string(w)); }
std::string column(const std::string& name, int type, int length = 0, bool key = false) {
  std::string s = lit(name);
  if (length) s += "        LIT integer " + std::to_string(length) + "\n";
  // The length literal and the 0x10 bit depend on the same test, so they appear together or not at
  // all. NO (type 1, key) gives 0x2101, written as 8449; NAME (type 3, length 20) gives 0x2310,
  // written as 8976 after its LIT integer 20.
  return s + define(0x2000 | (type << 8) | (length ? 0x10 : 0) | (key ? 1 : 0));
}
// Output to a file, BACKUP of everything, output back to the screen.
std::string backup_into(const std::string& file) {
  return lit(file) + op("OUTPUT 0") + op("BACKUP 0, 0, none") + lit("SCREEN") + op("OUTPUT 0");
}

TEST(ExchangeRun, LoadBackupAndRestoreThroughTheProgram) {
  Scratch s;
  // The quoted "E" is a memo value and must load, while the bare E ends the data, so row 9 must
  // not reach the dump.
  s.write("DATA.TXT", "1,\"Ann\",12.50,\"a memo\"\r\n2,\"O\"\"Hara\",-3,\"E\"\r\nE\r\n9,\"after the end\",0,x\r\n");
  assemble(s, ".module\n" + lit("SHOP") + define(0x0001) + column("NO", 1, 0, true) + column("NAME", 3, 20) +
                  column("AMT", 6) + column("MEMO", 8) + lit("CUSTOMER") + lit("NO") + lit("NAME") + lit("AMT") +
                  lit("MEMO") + define(0x4000 | 4) + define(0x8000) + lit("DATA.TXT") + lit("CUSTOMER") +
                  op("LOAD 0") + backup_into("DUMP.TXT") + op("CLOSEDB") + "        RET\n");
  const RunResult made = run_zent(s, "APP", {});
  ASSERT_EQ(made.exit_code, 0) << made.err << made.screen;
  EXPECT_NE(made.screen.find("End TORVEX Data Loading"), std::string::npos) << made.screen;
  const std::string dump = s.read("DUMP.TXT");
  for (const char* line : {"DEFINE SHOP\r\n", "LOAD  CUSTOMER\r\n", "1,\"Ann\",12.50,\"a memo\"\r\n",
                           "2,\"O\"\"Hara\",-3.00,\"E\"\r\n", "BUILD KEY FOR NO       IN CUSTOMER\r\n"})
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
  EXPECT_EQ(dump.find("after the end"), std::string::npos) << "the bare E ends the data file";
  // Calling back() on an empty string is undefined, so an empty dump has to stop the test here.
  ASSERT_FALSE(dump.empty());
  EXPECT_EQ(dump.back(), '\x1a');

  Scratch there;
  there.write("DUMP.TXT", dump);
  assemble(there, ".module\n" + lit("DUMP.TXT") + op("RESTORE") + backup_into("AGAIN.TXT") + op("CLOSEDB") +
                      "        RET\n");
  const RunResult restored = run_zent(there, "APP", {"--keys", "[Enter]E[Enter]"});
  ASSERT_EQ(restored.exit_code, 0) << restored.err << restored.screen;
  EXPECT_NE(restored.screen.find(" Switch input back to keyboard"), std::string::npos) << restored.screen;
  EXPECT_EQ(there.read("AGAIN.TXT"), dump);
  const RunResult check = run_command({std::string(ZENT_BIN_DIR) + "/zdb", "check", there.path("SHOP")});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

}  // namespace
}  // namespace zent::e2e
