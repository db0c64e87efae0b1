// The bundled sample application runs to its end with its bundled key script (what `make
// demo` types when there is no terminal), and the README's first walk works as written.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/harness.h"

namespace zent::e2e {
namespace {

TEST(Demo, RunsToItsEnd) {
  Scratch s;
  const std::string demo = std::string(ZENT_BIN_DIR) + "/../apps/demo/DEMO";
  const RunResult r = run_command({std::string(ZENT_BIN_DIR) + "/zent", "--headless", "--keys-file",
                                   std::string(ZENT_SOURCE_DIR) + "/apps/demo/demo.keys",
                                   "--screen", s.path("screen.txt"), demo});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string screen = s.read("screen.txt");
  EXPECT_NE(screen.find("╔════"), std::string::npos) << screen;
  EXPECT_NE(screen.find("squared is"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" 25"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Your name: Ada"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Hello, Ada"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Message 0 of the message file: No error"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Press any key to end."), std::string::npos) << screen;
}

}  // namespace
}  // namespace zent::e2e

namespace zent::e2e {
namespace {

// The README's walk from a source to a running program, as the README gives it.
TEST(Readme, TheWalkFromASourceToARunningProgramWorks) {
  std::ifstream in(std::string(ZENT_SOURCE_DIR) + "/README.md");
  const std::string readme((std::istreambuf_iterator<char>(in)), {});
  const std::string open = "cat > hello.zas <<'ZAS'\n";
  const size_t from = readme.find(open);
  ASSERT_NE(from, std::string::npos);
  const size_t to = readme.find("\nZAS\n", from);
  ASSERT_NE(to, std::string::npos);
  Scratch s;
  s.write("hello.zas", readme.substr(from + open.size(), to + 1 - from - open.size()));
  const std::string bin = ZENT_BIN_DIR;
  RunResult r = run_command({bin + "/zasm", "hello.zas"}, s.dir());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run_command({bin + "/zmsg", std::string(ZENT_SOURCE_DIR) + "/messages/zent.msgs", "hello.MSG"}, s.dir());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run_command({bin + "/zent", "hello"}, s.dir());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Hello from zent\n");
}

}  // namespace
}  // namespace zent::e2e
