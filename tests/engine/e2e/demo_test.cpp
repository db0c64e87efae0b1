// The bundled sample application runs to its end with its bundled key script (what `make
// demo` types when there is no terminal).
#include <gtest/gtest.h>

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
