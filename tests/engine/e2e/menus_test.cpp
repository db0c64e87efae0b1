// Menus and choice lists run by the real zent: menu blocks of both layouts assembled into the
// program, the databases and tables to choose from, the answers in the variables; and the same
// key script typed into a real terminal (tmux at 80 x 25) showing the same screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/console/run_helpers.h"
#include "tests/support/harness.h"

namespace zent::e2e {
namespace {

std::string lit(const std::string& text) { return "        LIT text \"" + text + "\"\n"; }
const std::string kEnd = "        STEND\n";

std::string show(const std::string& var) { return lit(var) + "        SHOWVAR 0\n" + kEnd; }

// A row menu at the cursor line, a one-column menu from line 12, another row menu (the blocks
// of the start module ZENT), the databases and the
// tables to choose from (no database open: the empty list), then "the end".
std::string program() {
  return ".module\n" + lit("R") + lit("ROWS") + lit("ZENT") + "        MENU 1\n" + kEnd + show("R") +  //
         lit("N") + lit("NUMS") + lit("ZENT") + "        LIT integer 12\n        MENU 3\n" + kEnd + show("N") +  //
         lit("A") + lit("AGAIN") + lit("ZENT") + "        MENU 1\n" + kEnd + show("A") +                     //
         lit("D") + "        CHOOSE 0x10\n" + kEnd + show("D") +                                  //
         lit("T") + "        CHOOSE 0x20\n" + kEnd +                                              //
         lit("Z") + lit("the end") + "        ASSIGN\n" + kEnd + show("Z") + "        WAITKEY\n        EXIT\n" +
         ".menu ROWS\n        .byte 0, 1, 5\n        .text \"Fruit\"\n        .word 4\n"
         "        .byte 5\n        .text \"Apple\"\n        .byte 6\n        .text \"Banana\"\n"
         "        .byte 6\n        .text \"Cherry\"\n        .byte 4\n        .text \"Date\"\n.end\n"
         ".menu AGAIN\n        .byte 0, 1, 5\n        .text \"Again\"\n        .word 2\n"
         "        .byte 3\n        .text \"Yes\"\n        .byte 2\n        .text \"No\"\n.end\n"
         ".menu NUMS\n        .byte 0, 0, 7\n        .text \"Numbers\"\n        .word 5\n"
         "        .byte 3\n        .text \"One\"\n        .byte 3\n        .text \"Two\"\n"
         "        .byte 5\n        .text \"Three\"\n        .byte 4\n        .text \"Four\"\n"
         "        .byte 4\n        .text \"Five\"\n.end\n";
}

// Each step: the keys in tmux's names and in the key script's, and what the screen shows once
// the program has taken them.
struct Step {
  std::vector<std::string> tmux;
  std::string script;
  std::string shown;
};
const std::vector<Step>& steps() {
  static const std::vector<Step> all = {
      {{"Tab", "Tab", "BTab", "Right", "Enter"}, "[Tab][Tab][Shift][Tab][Right][Enter]", "Numbers"},
      {{"4", "Up", "Enter"}, "4[Up][Enter]", "Again"},
      {{"F10"}, "[F10]", "Choose a database"},
      {{"Escape"}, "[Esc]", "No tables available to be choosen"},
      {{"x"}, "x", "the end"},
  };
  return all;
}

void databases(const Scratch& s) {
  for (const char* f : {"SHOP1.QDX", "shop2.qdx", "ACCT1.QDX"}) s.write(f, "");
}

TEST(MenusE2e, MenuBlocksAndChoiceListsAnswerInTheirVariables) {
  Scratch s;
  assemble(s, program());
  databases(s);
  std::string script;
  for (const Step& st : steps()) script += st.script;
  const RunResult r = run_zent(s, "APP", {"--keys", script + "q"});
  ASSERT_EQ(r.exit_code, 0) << r.err << r.screen;
  EXPECT_EQ(var_line(r, "R"), "TEXT Cherry") << r.vars;
  EXPECT_EQ(var_line(r, "N"), "INTEGER 3") << r.vars;  // "4" then Up
  EXPECT_EQ(var_line(r, "A"), "TEXT HELP") << r.vars;
  EXPECT_EQ(var_line(r, "D"), "TEXT ESC") << r.vars;
  EXPECT_EQ(var_line(r, "T"), "") << r.vars;  // the empty list leaves it alone
  EXPECT_NE(r.screen.find("Choose a database"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("ACCT  SHOP"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Press any key to continue"), std::string::npos) << r.screen;
}

// The screen's lines without trailing blanks, 25 of them.
std::vector<std::string> screen_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line) && out.size() < 25) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line);
  }
  out.resize(25);
  return out;
}

// tmux on a server of this test's own (other runs may end theirs), through a runner that
// waits for stdout alone (the tmux server keeps stderr open).
std::string tmux_socket() { return "/tmp/zent-menus-" + std::to_string(getpid()) + ".tmux"; }
int tmux(std::vector<std::string> args, std::string* out = nullptr) {
  args.insert(args.begin(), {"tmux", "-S", tmux_socket()});
  return testing_console::run(args, out);
}

class MenusTerminal : public ::testing::Test {
 protected:
  std::string session;
  void SetUp() override {
    if (tmux({"-V"}) != 0) GTEST_SKIP() << "tmux is not installed";
    session = "zent-menus-" + std::to_string(getpid());
  }
  void TearDown() override {
    if (session.empty()) return;
    tmux({"kill-server"});
    std::remove(tmux_socket().c_str());
  }
  std::string capture() {
    std::string out;
    tmux({"capture-pane", "-t", session, "-p"}, &out);
    return out;
  }
  bool wait_for(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (capture().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the screen never showed \"" << text << "\":\n" << capture();
    return false;
  }
};

TEST_F(MenusTerminal, TheTerminalShowsWhatTheHeadlessRunShows) {
  Scratch s;
  assemble(s, program());
  databases(s);
  std::string script;
  for (const Step& st : steps()) script += st.script;
  const RunResult headless = run_zent(s, "APP", {"--keys", script + "q"});
  ASSERT_EQ(headless.exit_code, 0) << headless.err;

  const std::string cmd = "cd " + s.dir() + " && LANG=C.UTF-8 TERM=xterm-256color " + std::string(ZENT_BIN_DIR) +
                          "/zent APP; echo $? > rc; sleep 600";
  ASSERT_EQ(tmux({"new-session", "-d", "-s", session, "-x", "80", "-y", "25", cmd}), 0);
  ASSERT_TRUE(wait_for("Fruit"));
  for (const Step& st : steps()) {
    std::vector<std::string> argv = {"send-keys", "-t", session};
    argv.insert(argv.end(), st.tmux.begin(), st.tmux.end());
    ASSERT_EQ(tmux(argv), 0);
    ASSERT_TRUE(wait_for(st.shown)) << st.script;
  }
  EXPECT_EQ(screen_lines(capture()), screen_lines(headless.screen));
  ASSERT_EQ(tmux({"send-keys", "-t", session, "q"}), 0);
  for (int i = 0; i < 100 && s.read("rc").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(s.read("rc"), "0\n");
}

}  // namespace
}  // namespace zent::e2e
