// The terminal back-end as a user meets it: the real zent binary in tmux at 80 x 25, keys
// typed with send-keys (function keys with modifiers, ESC alone, Backspace) and the screen
// read back with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_helpers.h"

namespace {

using zent::testing_console::run;

bool have_tmux() { return run({"tmux", "-V"}) == 0; }

class TmuxTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  std::string session;

  void SetUp() override {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/zent-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    session = "zent-test-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    if (!session.empty()) run({"tmux", "kill-session", "-t", session});
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  void assemble(const std::string& source) {
    std::ofstream(dir / "APP.zas") << source;
    ASSERT_EQ(run({std::string(ZENT_BIN_DIR) + "/zasm", (dir / "APP.zas").string(), "-o",
                   (dir / "APP").string()}),
              0);
  }
  // Starts zent on the program (APP) in a detached tmux session of the given size.
  void start(int cols, int rows, const std::string& program = "APP") {
    const std::string cmd = "cd " + dir.string() + " && LANG=C.UTF-8 TERM=xterm-256color " +
                            std::string(ZENT_BIN_DIR) + "/zent --screen " + (dir / "screen.txt").string() +
                            " " + program + "; echo $? > rc; sleep 600";
    ASSERT_EQ(run({"tmux", "new-session", "-d", "-s", session, "-x", std::to_string(cols), "-y",
                   std::to_string(rows), cmd}),
              0);
  }
  std::string capture() {
    std::string out;
    run({"tmux", "capture-pane", "-t", session, "-p"}, &out);
    return out;
  }
  // Waits until the pane shows `text` (the program runs at its own pace).
  bool wait_for(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (capture().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the screen never showed \"" << text << "\":\n" << capture();
    return false;
  }
  void keys(const std::vector<std::string>& k) {
    std::vector<std::string> argv = {"tmux", "send-keys", "-t", session};
    argv.insert(argv.end(), k.begin(), k.end());
    ASSERT_EQ(run(argv), 0);
  }
  std::string rc() {
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(dir / "rc");
      std::string s;
      if (std::getline(in, s) && !s.empty()) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }
};

// Reads one key (single-key input: max length 0) into K and shows it between brackets.
std::string read_one_key(int n) {
  const std::string k = std::to_string(n);
  return "        LIT text \"Key" + k + ": \"\n        LIT integer 0\n        LIT text \"K\"\n"
         "        INPUT 0x10\n        STEND\n        LIT text \"K\"\n        SHOWVAR 0\n        STEND\n";
}

TEST_F(TmuxTest, FunctionKeysWithModifiersEscAloneAndBackspace) {
  std::string src = ".module\n";
  for (int i = 1; i <= 4; ++i) src += read_one_key(i);
  src += "        LIT text \"Line: \"\n        LIT text \"L\"\n        INPUT 0\n        STEND\n"
         "        LIT text \"L\"\n        SHOWVAR 0\n        STEND\n        WAITKEY\n        EXIT\n";
  assemble(src);
  start(80, 25);
  ASSERT_TRUE(wait_for("Key1:"));
  keys({"C-F1"});
  ASSERT_TRUE(wait_for("[Ctrl][F1]"));
  keys({"S-F10"});
  ASSERT_TRUE(wait_for("[Shift][F10]"));
  keys({"Escape"});  // alone: told from a sequence by the delay
  ASSERT_TRUE(wait_for("[ESC]"));
  keys({"M-F2"});
  ASSERT_TRUE(wait_for("[Alt][F2]"));
  keys({"abcd", "BSpace", "Left", "Enter"});
  ASSERT_TRUE(wait_for("Line: abc"));
  const std::string screen = capture();
  EXPECT_NE(screen.find("\nab\n"), std::string::npos) << screen;  // text before the cursor
  keys({"x"});
  EXPECT_EQ(rc(), "0");
  std::ifstream dump(dir / "screen.txt");
  std::stringstream ss;
  ss << dump.rdbuf();
  EXPECT_NE(ss.str().find("[Shift][F10]"), std::string::npos);
}

TEST_F(TmuxTest, ASmallTerminalIsToldSoAndTheScreenComesWhenItGrows) {
  assemble(".module\n" + read_one_key(1) + "        EXIT\n");
  start(60, 20);
  ASSERT_TRUE(wait_for("at least 80 x 25"));
  ASSERT_EQ(run({"tmux", "resize-window", "-t", session, "-x", "80", "-y", "25"}), 0);
  ASSERT_TRUE(wait_for("Key1:"));
  keys({"q"});
  EXPECT_EQ(rc(), "0");
}

// The process id of zent: the one child of the pane's shell.
std::string zent_pid(const std::string& session) {
  std::string shell;
  run({"tmux", "list-panes", "-t", session, "-F", "#{pane_pid}"}, &shell);
  while (!shell.empty() && shell.back() == '\n') shell.pop_back();
  std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
  std::string pid;
  children >> pid;
  return pid;
}

TEST_F(TmuxTest, FailuresStayOnTheNormalScreenAfterTheEnd) {
  // A start-up failure: said after the terminal is given back, so it is not lost with the
  // alternate screen.
  start(80, 25, "NOSUCH");
  EXPECT_EQ(rc(), "1");
  EXPECT_TRUE(wait_for("zent: cannot read the block directory NOSUCH.DIR: No such file or directory"));
  run({"tmux", "kill-session", "-t", session});

  // A fatal error: the last screen, which shows it, is printed on the normal screen.
  assemble(".module\n        LIT text \"before the fault\"\n        SHOWVAR 0\n        STEND\n        INVALID\n");
  std::filesystem::remove(dir / "rc");
  start(80, 25);
  EXPECT_EQ(rc(), "1");
  EXPECT_TRUE(wait_for("FATAL ERROR : (30000)"));
}

TEST_F(TmuxTest, SigtermEndsInOrderAndGivesTheTerminalBack) {
  assemble(".module\n" + read_one_key(1) + "        EXIT\n");
  start(80, 25);
  ASSERT_TRUE(wait_for("Key1:"));
  const std::string pid = zent_pid(session);
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(run({"kill", "-TERM", pid}), 0);
  EXPECT_EQ(rc(), "143");
  EXPECT_TRUE(wait_for("zent: ended in order on SIGTERM"));
  // The shell's screen again: the program's last screen printed on it, and the terminal in
  // its normal modes (an echoed line).
  keys({"echo back-to-normal", "Enter"});
  EXPECT_TRUE(wait_for("back-to-normal"));
}

TEST_F(TmuxTest, BoxGlyphsAndControlBytesShowAsCp437) {
  // A TEXT with frame characters and control bytes, written at a position.
  assemble(".module\n        LIT text \"\\xC9\\xCD\\xBB\\x01\\x0D\\x0A\\x1B\"\n        LIT integer 3\n"
           "        LIT integer 5\n        WRITE 0x02\n        STEND\n        WAITKEY\n        EXIT\n");
  start(80, 25);
  ASSERT_TRUE(wait_for("╔═╗☺♪◙←"));
  keys({"Enter"});
  EXPECT_EQ(rc(), "0");
}

TEST_F(TmuxTest, AKeyTypedDuringALongLoopIsSeenAtTheNextStatementEnds) {
  // Counts for ever; only the abort prompt at a statement end can stop it.
  assemble(".module\n        LIT text \"Looping\"\n        LIT integer 3\n        LIT integer 5\n"
           "        WRITE 0x02\n        STEND\n        LIT text \"I\"\n        ZERO\n        ASSIGN\n        STEND\n"
           "loop:   LIT text \"I\"\n        LIT text \"I\"\n        VAR\n        INT8 1\n        ADD\n"
           "        ASSIGN\n        STEND\n        JMP loop\n");
  start(80, 25);
  ASSERT_TRUE(wait_for("Looping"));
  keys({"x"});
  ASSERT_TRUE(wait_for("Press [ESC] to abort"));
  keys({"Enter"});  // any key but [ESC]: the loop goes on, and is asked again
  keys({"y"});
  const std::string prompt = "Press [ESC] to abort, any key else to continue";
  bool asked_again = false;
  for (int i = 0; i < 200 && !asked_again; ++i) {
    const std::string screen = capture();
    const size_t first = screen.find(prompt);
    asked_again = first != std::string::npos && screen.find(prompt, first + 1) != std::string::npos;
    if (!asked_again) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(asked_again) << capture();
  keys({"Escape"});
  ASSERT_TRUE(wait_for("Type [ESC] to QUIT"));
  keys({"Escape"});
  EXPECT_EQ(rc(), "0");
}

}  // namespace
