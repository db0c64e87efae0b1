// The check every fixture shares for a fatal error.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"

namespace zent::test_support {

// Runs `fn`, which must end the program with fatal error n: ProgramEnd with exit code 1 and
// message kFatalMessageBase + n newly on the screen. The console is revived first so that a
// test may meet several fatal errors.
inline void expect_fatal(Engine& e, int n, const std::function<void()>& fn) {
  e.console.ended = false;
  const std::string before = screen_text(e.console);
  bool ended = false;
  try {
    fn();
  } catch (const ProgramEnd& end) {
    ended = true;
    EXPECT_EQ(end.exit_code, 1);
  }
  EXPECT_TRUE(ended) << "no fatal error";
  const std::string after = screen_text(e.console);
  EXPECT_NE(after, before) << "nothing shown";
  EXPECT_NE(after.find("(" + std::to_string(kFatalMessageBase + n) + ")"), std::string::npos) << after;
}

}  // namespace zent::test_support
