// What every program says alike: --help, --version, a one-line hint with status 2 on bad
// usage; and the sources zasm and zmsg check, with every problem at its FILE:LINE.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/support/harness.h"

namespace zent::e2e {
namespace {

std::string bin(const std::string& program) { return std::string(ZENT_BIN_DIR) + "/" + program; }

// Counts line ends, so a last line without one is not counted.
size_t lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

TEST(ToolsAlike, HelpVersionAndBadUsage) {
  const struct {
    const char* program;
    std::vector<std::string> bad;  // a bad command line
  } cases[] = {
      {"zent", {"--bogus", "APP"}}, {"zent", {}},           {"zasm", {"--bogus", "x.zas"}}, {"zasm", {}},
      {"zasm", {"a", "b"}},         {"zdis", {"--bogus"}},  {"zdis", {}},                  {"zmsg", {"one"}},
      {"zmsg", {"--bogus", "a", "b"}}, {"zdb", {"frob", "DB"}}, {"zdb", {}},               {"zdb", {"rows", "DB"}},
  };
  // Each case repeats the --version and --help runs for its program before it tries the bad
  // command line.
  for (const auto& c : cases) {
    const std::string p = c.program;
    SCOPED_TRACE(p);
    RunResult r = run_command({bin(p), "--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, p + " " + ZENT_VERSION + "\n");
    r = run_command({bin(p), "--help"});
    EXPECT_EQ(r.exit_code, 0);
    // rfind with position 0 matches at the start of the text or not at all.
    EXPECT_EQ(r.out.rfind("usage: " + p, 0), 0u) << r.out;
    std::vector<std::string> argv{bin(p)};
    argv.insert(argv.end(), c.bad.begin(), c.bad.end());
    r = run_command(argv);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_EQ(r.err.rfind(p + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("(" + p + " --help shows the usage)"), std::string::npos) << r.err;
  }
}

TEST(ToolsAlike, ZasmReportsEveryErrorUpToItsLimit) {
  Scratch s;
  s.write("three.zas", ".module\n  FROB\n  RET\n  LIT integer x\n  JMP nowhere\n  RET\n");
  RunResult r = run_command({bin("zasm"), "three.zas"}, s.dir());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "three.zas:2: unknown mnemonic 'FROB'\n"
            "three.zas:4: unknown label 'x' in module ZENT\n"
            "three.zas:5: unknown label 'nowhere' in module ZENT\n");
  std::string many = ".module\n";
  for (int i = 0; i < 30; ++i) many += "  FROB\n";
  s.write("many.zas", many + "  RET\n");
  r = run_command({bin("zasm"), "many.zas"}, s.dir());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(lines(r.err), 21u) << r.err;
  EXPECT_NE(r.err.find("many.zas:21: unknown mnemonic"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zasm: many.zas: stopped after 20 errors\n"), std::string::npos) << r.err;
  // A failed assembly leaves no output file.
  EXPECT_FALSE(std::ifstream(s.path("many.OVL")).good());
}

TEST(ToolsAlike, ZmsgNamesTheLineOfEveryProblem) {
  Scratch s;
  std::ifstream in(std::string(ZENT_SOURCE_DIR) + "/messages/zent.msgs");
  std::string source((std::istreambuf_iterator<char>(in)), {});
  // The leading line end ties 93 to the start of a line, so a number such as 193 does not match.
  const size_t at = source.find("\n93 ");
  ASSERT_NE(at, std::string::npos);
  // The count runs from the character after the first line end through the next line end, so the
  // whole line goes and no empty line stays behind.
  source.erase(at + 1, source.find('\n', at + 1) - at);  // message 93 has no text now
  source += "12345 not in the index\n";
  s.write("m.msgs", source);
  // The added message is on the last line, so the number of line ends is also its line number.
  const size_t last_line = lines(source);
  const RunResult r = run_command({bin("zmsg"), "m.msgs", "OUT.MSG"}, s.dir());
  EXPECT_EQ(r.exit_code, 1);
  // A message without text has no line of its own to name, so it is reported at the last line,
  // after the problems found while reading.
  EXPECT_EQ(r.err, "m.msgs:" + std::to_string(last_line) + ": message 12345 is not in the index\n" +
                       "m.msgs:" + std::to_string(last_line) + ": message 93 has no text\n");
}

}  // namespace
}  // namespace zent::e2e
