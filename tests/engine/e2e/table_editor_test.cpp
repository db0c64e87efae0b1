// EDIT and BROWSE run by the real zent from an assembled program: the cells typed under EDIT
// are in the table afterwards, and BROWSE shows them on its grid (the screen dump of a run
// whose key script ends inside it); in a real terminal (tmux at 80 x 25) the grid shows what
// the headless run shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/console/run_helpers.h"
#include "tests/security/e2e_programs.h"

namespace zent::e2e {
namespace {

// The two programs differ in the first operand of EDIT alone: 128 shows the grid for browsing, 0
// lets the cells be typed over.
std::string program(bool browse) {
  return ".module\n" + open_db("SHOP") + user_lit("boss") + lit("CUSTOMER") +
         (browse ? "        EDIT 128, 0, none\n" : "        EDIT 0, 0, none\n") + kEnd + close_db() + "        RET\n";
}

// n counts from 0. Trailing blanks are cut so that expected lines need no padding, and a line past
// the end of the screen gives "", which fails a comparison instead of reading out of range.
std::string screen_line(const std::string& screen, int n) {
  std::vector<std::string> lines(1);
  for (char ch : screen) {
    if (ch == '\n') lines.emplace_back();
    else lines.back().push_back(ch);
  }
  std::string line = n < int(lines.size()) ? lines[size_t(n)] : "";
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

TEST(TableEditorE2e, EditWritesTheCellsAndBrowseShowsThem) {
  Scratch s;
  assemble(s, ".module\n" + make_shop() + "        RET\n", "MAKE");
  ASSERT_EQ(run_zent(s, "MAKE", {}).exit_code, 0);
  fill_shop(s);

  assemble(s, program(false));
  // Tab goes from NO to NAME, Down keeps that column and moves to the second row, and Esc leaves
  // the editor, so the program ends by itself with status 0.
  RunResult r = run_zent(s, "APP", {"--keys", "[Tab]ANNA[Down]BERT[Esc]"});
  ASSERT_EQ(r.exit_code, 0) << r.err << r.screen;

  // The rows are read through the storage layer, not from a screen, so a cell that was drawn but
  // not stored is caught here.
  std::unique_ptr<Engine> e = storage_test::make_engine(s.dir());
  ASSERT_TRUE(e);
  ASSERT_EQ(open_database(*e, "SHOP", false), 0);
  int t = -1;
  ASSERT_EQ(find_table(*e, "CUSTOMER", &t), kTableFound);
  RowCursor c;
  scan_open(*e, c, table_info_load(*e, t));
  std::vector<std::string> names;
  const TableLayout l = table_layout(*e, t);
  while (scan_next(*e, c) == 1) {
    // Column 1 is NAME, counted from 0; the column data starts after the row header.
    const ColumnData d = row_column(l, 1, c.record + kRowHeaderSize, c.length);
    std::string name(reinterpret_cast<const char*>(d.data), d.size);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    names.push_back(name);
  }
  // The database is closed here because zent opens the same files again below.
  close_database(*e);
  EXPECT_EQ(names, (std::vector<std::string>{"ANNA", "BERT"}));

  assemble(s, program(true));
  // Without an Esc the keys run out while the grid is still up, hence status 4 and a screen that
  // holds the grid.
  r = run_zent(s, "APP", {"--keys", "[Down]"});
  EXPECT_EQ(r.exit_code, 4) << r.err;
  EXPECT_EQ(screen_line(r.screen, 0), std::string(13, ' ') + "Press [ESC] when done") << r.screen;
  EXPECT_EQ(screen_line(r.screen, 1), "NO         NAME") << r.screen;
  EXPECT_EQ(screen_line(r.screen, 3), "1          ANNA") << r.screen;
  EXPECT_EQ(screen_line(r.screen, 4), "2          BERT") << r.screen;
}

int tmux(std::vector<std::string> args, std::string* out = nullptr) {
  args.insert(args.begin(), "tmux");
  return testing_console::run(args, out);
}

TEST(TableEditorTerminal, TheTerminalShowsWhatTheHeadlessRunShows) {
  if (tmux({"-V"}) != 0) GTEST_SKIP() << "tmux is not installed";
  // The process id keeps test runs at the same time out of each other's session.
  const std::string session = "zent-grid-" + std::to_string(getpid());
  Scratch s;
  assemble(s, ".module\n" + make_shop() + "        RET\n", "MAKE");
  ASSERT_EQ(run_zent(s, "MAKE", {}).exit_code, 0);
  fill_shop(s);
  assemble(s, program(false));
  const RunResult headless = run_zent(s, "APP", {"--keys", "[Down][Tab]ZED"});
  ASSERT_EQ(headless.exit_code, 4) << headless.err;

  // The shell saves zent's status in rc, and the sleep keeps the pane alive after zent has ended;
  // tmux would otherwise close the session with its command.
  const std::string cmd = "cd " + s.dir() + " && LANG=C.UTF-8 TERM=xterm-256color " + std::string(ZENT_BIN_DIR) +
                          "/zent APP; echo $? > rc; sleep 600";
  ASSERT_EQ(tmux({"new-session", "-d", "-s", session, "-x", "80", "-y", "25", cmd}), 0);
  auto capture = [&] {
    std::string out;
    tmux({"capture-pane", "-t", session, "-p"}, &out);
    return out;
  };
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (int i = 0; i < 5; ++i) out.push_back(screen_line(text, i));
    return out;
  };
  // Polls for up to 200 * 50 ms, about ten seconds, since the terminal draws in its own time.
  auto wait_for = [&](const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (capture().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  // Keys are sent once the grid is up. From here on the checks are EXPECT, so that a failure still
  // reaches kill-session.
  EXPECT_TRUE(wait_for("Press [ESC] when done")) << capture();
  EXPECT_EQ(tmux({"send-keys", "-t", session, "Down", "Tab", "Z", "E", "D"}), 0);
  EXPECT_TRUE(wait_for("ZED")) << capture();
  EXPECT_EQ(screen_line(headless.screen, 4), "2          ZED") << headless.screen;
  EXPECT_EQ(lines(capture()), lines(headless.screen));
  EXPECT_EQ(tmux({"send-keys", "-t", session, "Escape"}), 0);
  for (int i = 0; i < 100 && s.read("rc").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(s.read("rc"), "0\n");
  tmux({"kill-session", "-t", session});
}

}  // namespace
}  // namespace zent::e2e
