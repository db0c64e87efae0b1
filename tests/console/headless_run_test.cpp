// The real zent binary, headless: key scripts, the screen dump, the printer and the output
// file at every kind of end, the message file beside the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_helpers.h"

namespace zent::testing_console {
namespace {

// Each test works in a temporary directory of its own: assemble() builds APP from source text,
// zent() runs it as a separate process, and file() and screen_line() read what it left behind.
class HeadlessRunTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;

  void SetUp() override {
    // mkdtemp writes the real name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char tmpl[] = "/tmp/zent-headless-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void assemble(const std::string& source) {
    // The unnamed stream is destroyed at the end of this statement, so the source is complete on
    // disk before zasm starts.
    std::ofstream(dir / "APP.zas") << source;
    const Ran r = run_in(dir, {std::string(ZENT_BIN_DIR) + "/zasm", "APP.zas", "-o", "APP"});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  Ran zent(std::vector<std::string> options) {
    std::vector<std::string> argv = {std::string(ZENT_BIN_DIR) + "/zent", "--headless", "--screen", "screen.txt",
                                     "--printer", "printer.txt"};
    // The test's options go before the program name, which has to stay last.
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("APP");
    return run_in(dir, argv);
  }
  std::string file(const std::string& name) {
    // Binary mode keeps CR LF and 0x1A as they are. A file that does not exist reads as an empty
    // string.
    std::ifstream f(dir / name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // Lines count from 0, so n = 2 needs three reads.
  std::string screen_line(int n) {
    std::istringstream in(file("screen.txt"));
    std::string line;
    for (int i = 0; i <= n && std::getline(in, line); ++i) {}
    return line;
  }
};

// Asks for N, shows it, then asks for N again. A run to the end therefore needs two [Enter] keys.
const char* kAskName =
    ".module\n"
    "        LIT text \"Name: \"\n        LIT text \"N\"\n        INPUT 0\n        STEND\n"
    "        LIT text \"N\"\n        SHOWVAR 0\n        STEND\n"
    "        LIT text \"Again: \"\n        LIT text \"N\"\n        INPUT 0\n        STEND\n"
    "        EXIT\n";

TEST_F(HeadlessRunTest, KeyScriptAndScreenDump) {
  assemble(kAskName);
  // The backspace removes the o, so Ze is both echoed and stored.
  const Ran r = zent({"--keys", "Zo[Bksp]e[Enter]x[Enter]"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(screen_line(0), "Name: Ze");
  EXPECT_EQ(screen_line(1), "Ze");
  EXPECT_EQ(screen_line(2), "Again: x");
  EXPECT_EQ(r.out, "");  // the screen went to the dump file, not to stdout
}

TEST_F(HeadlessRunTest, RunningOutOfKeysEndsWithCode4AndTheDump) {
  assemble(kAskName);
  // There is no [Enter], so the first input is still waiting when the script runs out. The dump
  // must be written even so, with the half-typed line in it.
  const Ran r = zent({"--keys", "Al"});
  EXPECT_EQ(r.code, 4);
  EXPECT_NE(r.err.find("no more keys"), std::string::npos) << r.err;
  EXPECT_EQ(screen_line(0), "Name: Al");
}

TEST_F(HeadlessRunTest, KeysFileAndABadKeyName) {
  assemble(kAskName);
  // Line ends in the keys file are not keys. The first [Enter] ends Bo, and the one on its own
  // line answers the second question.
  std::ofstream(dir / "keys.txt") << "Bo[Enter]\n[Enter]\n";
  EXPECT_EQ(zent({"--keys-file", "keys.txt"}).code, 0);
  EXPECT_EQ(screen_line(1), "Bo");
  const Ran bad = zent({"--keys", "[Bogus]"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("[Bogus]"), std::string::npos) << bad.err;
}

TEST_F(HeadlessRunTest, FatalErrorShowsOnTheScreenAndClosesTheOutputFile) {
  // The program names out.txt in lower case, but the file on disk is OUT.TXT. Output goes only to
  // that file when INVALID stops the run, yet the error must reach the screen and stay out of the
  // file.
  assemble(".module\n"
           "        LIT text \"out.txt\"\n        OUTPUT 0\n        STEND\n"
           "        LIT text \"T\"\n        LIT text \"in the file\"\n        ASSIGN\n        STEND\n"
           "        LIT text \"T\"\n        SHOWVAR 0\n        STEND\n"
           "        INVALID\n");
  const Ran r = zent({"--keys", ""});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(screen_line(0), "FATAL ERROR : (30000)");
  EXPECT_EQ(file("OUT.TXT"), "in the file\r\n\x1A");
}

TEST_F(HeadlessRunTest, PrinterChannelAndTheMessageFileBesideTheProgram) {
  assemble(".module\n"
           "        LIT text \"both\"\n        OUTPUT 0\n        STEND\n"
           "        LIT text \"NOSUCH\"\n        SHOWVAR 0\n        STEND\n"
           "        EXIT\n");
  // The message file takes the program's name, APP. With it the error shows as its full text, and
  // since it is not fatal the program still ends with code 0.
  const Ran msg = run_in(dir, {std::string(ZENT_BIN_DIR) + "/zmsg",
                              std::string(ZENT_SOURCE_DIR) + "/messages/zent.msgs", "APP.MSG"});
  ASSERT_EQ(msg.code, 0) << msg.err;
  const Ran r = zent({"--keys", ""});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(screen_line(0), "Variable NOSUCH does not exist");
  EXPECT_EQ(file("printer.txt"), "Variable NOSUCH does not exist\r\n");
}

TEST_F(HeadlessRunTest, ScreenBlocksAndTheTuneRoutine) {
  assemble(".module\n"
           "        LIT text \"HELP\"\n        LIT text \"ZENT\"\n        LIT integer 3\n        SCREEN 3\n"
           "        STEND\n"
           "        LIT text \"QXSONG\"\n        LIT text \"T240L8CDE\"\n        CALLCMD 1\n        STEND\n"
           "        BEEP\n        STEND\n        EXIT\n"
           ".screen HELP\n  \"  Demo\\tscreen\"\n  \"\"\n  \"  Press any key\"\n.end\n"
           ".builtins\n");
  const Ran r = zent({"--keys", ""});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(screen_line(2), "  Demo  screen");
  EXPECT_EQ(screen_line(3), "");
  EXPECT_EQ(screen_line(4), "  Press any key");
  EXPECT_EQ(screen_line(5), "");  // the end mark and the padding show nothing
}

TEST_F(HeadlessRunTest, WithoutAScreenFileTheLastScreenIsPrinted) {
  assemble(kAskName);
  const Ran r = run_in(dir, {std::string(ZENT_BIN_DIR) + "/zent", "--headless", "--keys", "A[Enter][Enter]", "APP"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The blank after "Again:" and the empty rows below it are not printed.
  EXPECT_EQ(r.out, "Name: A\nA\nAgain:\n");
}

}  // namespace
}  // namespace zent::testing_console
