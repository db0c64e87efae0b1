// The table editor: the grid of a wide table, its keys, cell editing and saving, deleting, views
// and the start's refusals. Scripts that run out of keys end the program, which leaves the last
// screen in place for the snapshot.
#include "screens/table_editor.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "security/rules.h"
#include "selection/views/views.h"
#include "storage/definitions/definitions.h"
#include "storage/definitions/definitions_hooks.h"
#include "tests/screens/screens_fixture.h"

namespace zent::storage_test {
namespace {

class TableEditor : public ScreensTest {
 protected:
  int t = -1;
  std::vector<std::string> snap;  // the screen as the run left it
  std::pair<int, int> snap_cursor;

  void SetUp() override {
    ScreensTest::SetUp();
    t = make_db_with(e(), {integer_col("ID"), text_col("NAME", 10), integer_col("N")});
    for (int i = 1; i <= 30; ++i) append_texts(e(), t, {std::to_string(i), "R" + std::to_string(i), "1"});
  }

  // Runs the editor on `script`; true when it ended by itself (not by the script running out).
  bool run(const TableEditorRequest& r, std::string_view script) {
    std::string error;
    e().console.script.keys.clear();
    e().console.script.pos = 0;
    EXPECT_TRUE(parse_key_script(script, e().console.script.keys, error)) << error;
    e().console.beeps = 0;
    e().vm.pending_error = 0;
    bool ended = true;
    try {
      run_table_editor(e(), r);
    } catch (const ProgramEnd&) {
      ended = false;
    }
    snap.clear();
    for (int r = 0; r < kScreenRows; ++r) snap.push_back(screen_row(e().console, r));
    snap_cursor = {e().console.cursor_row, e().console.cursor_col};
    if (!e().storage.open) {
      EXPECT_EQ(open_database(e(), "DB", false), 0);
    }
    return ended;
  }
  static TableEditorRequest edit(const char* table = "T", bool browse = false) {
    TableEditorRequest r;
    r.browse = browse;
    r.table = table;
    r.columns = {{"all", 0}};
    return r;
  }
  std::string line(int r) {
    std::string s = snap[size_t(r)];
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  std::pair<int, int> cursor() { return snap_cursor; }
};

using Rows = std::vector<std::vector<std::string>>;

TEST_F(TableEditor, DisplayWidthsAndRowArea) {
  EXPECT_EQ(grid_display_width(e(), T_INTEGER, 1, 100), 60);
  EXPECT_EQ(grid_display_width(e(), T_INTEGER, 1, 0), 10);
  EXPECT_EQ(grid_display_width(e(), T_REAL, 1, 0), 8);
  EXPECT_EQ(grid_display_width(e(), T_NOTE, 1, 0), 15);
  EXPECT_EQ(grid_display_width(e(), T_DATE, 1, 0), 8);
  EXPECT_EQ(grid_display_width(e(), T_TEXT, 3, 0), 8);
  EXPECT_EQ(grid_display_width(e(), T_TEXT, 120, 0), 40);
  EXPECT_EQ(grid_area_height(20), 17);
  EXPECT_EQ(grid_area_height(3), 17);
  EXPECT_EQ(grid_area_height(26), 17);
  EXPECT_EQ(grid_area_height(10), 7);
}

// 29 INTEGER columns and a TEXT 120: three lines a row, "More" on the right until the last
// column is reached, then on the left.
TEST_F(TableEditor, WideTableScrollsWithMoreArrows) {
  std::vector<ColumnSpec> cols;
  std::vector<std::string> names;
  for (int i = 1; i <= 29; ++i) names.push_back("C" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  for (const std::string& n : names) cols.push_back(integer_col(n.c_str()));
  cols.push_back(text_col("TXT", 120));
  const int wide = create_table(e(), "WIDE", cols, false);
  std::vector<std::string> values;
  for (int i = 1; i <= 29; ++i) values.push_back(std::to_string(i));
  std::string long_text;
  for (int i = 0; i < 120; ++i) long_text += char('A' + i % 26);
  values.push_back(long_text);
  append_texts(e(), wide, values);
  append_texts(e(), wide, values);

  EXPECT_FALSE(run(edit("WIDE"), ""));
  EXPECT_EQ(line(0), std::string(13, ' ') + "Press [ESC] when done, [F2] to delete, [F5] to reset" +
                         std::string(10, ' ') + "More\x1a");
  EXPECT_EQ(line(1).substr(0, 14), "C01        C02");
  EXPECT_EQ(line(2).substr(0, 12), "---------- -");
  EXPECT_EQ(line(3).substr(0, 12), "1          2");
  EXPECT_EQ(line(4), "");  // three lines per row: the second row's band starts on line 6
  EXPECT_EQ(line(6).substr(0, 1), "1");
  EXPECT_EQ(cursor(), std::make_pair(3, 0));

  EXPECT_FALSE(run(edit("WIDE"), "[Ctrl][Right]"));
  EXPECT_EQ(line(0).substr(0, 5), "\x1bMore");
  EXPECT_EQ(line(0).size(), 65u) << "no right arrow once the last column shows";
  EXPECT_EQ(line(1).substr(40), "TXT");
  EXPECT_EQ(line(3).substr(40), long_text.substr(0, 40));
  EXPECT_EQ(line(4).substr(40), long_text.substr(40, 40));
  EXPECT_EQ(line(5).substr(40), long_text.substr(80, 40));
  EXPECT_EQ(line(3).substr(0, 9), "       27") << "C26 cut at the left edge: its visible part is blank";
  EXPECT_EQ(cursor(), std::make_pair(3, 40));
}

TEST_F(TableEditor, GridKeys) {
  struct Case {
    const char* script;
    int row, col;          // the cursor at the end
    const char* top_id;    // the row on line 3
    uint32_t bells;
    bool browse = false;
  };
  const Case cases[] = {
      {"", 3, 0, "1", 0},
      {"[Tab]", 3, 11, "1", 0},
      {"[Tab][Tab][Tab]", 3, 22, "1", 0},
      {"[Tab][Shift][Tab]", 3, 0, "1", 0},
      {"[Shift][Tab]", 3, 0, "1", 0},
      {"[Down][Down]", 5, 0, "1", 0},
      {"[Up]", 3, 0, "1", 1},
      {"[Tab][Enter]", 4, 0, "1", 0},
      {"[PgDn]", 3, 0, "18", 0},
      {"[PgDn][PgUp]", 3, 0, "1", 0},
      {"[PgDn][PgDn][PgDn]", 3, 0, "30", 1},
      {"[Down][Down][Down][Down][Down][Down][Down][Down][Down][Down][Down][Down][Down][Down][Down][Down][Down]", 19, 0,
       "2", 0},
      {"[End]", 19, 22, "1", 0},
      {"[Down][End][Home]", 3, 0, "1", 0},
      {"[Ctrl][Right]", 3, 22, "1", 0},
      {"[Tab][Ctrl][Left]", 3, 0, "1", 0},
      {"[Shift][F2]", 3, 0, "1", 1},
      {"[F9]", 3, 0, "1", 1},
      {"[F2]", 3, 0, "1", 1, true},
      {"[F5]", 3, 0, "1", 1, true},
      {"X[Down]", 4, 0, "1", 1, true},  // BROWSE: typing rings, moves work
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_FALSE(run(edit("T", c.browse), c.script));
    EXPECT_EQ(cursor(), std::make_pair(c.row, c.col));
    EXPECT_EQ(line(3).substr(0, line(3).find(' ')), c.top_id);
    EXPECT_EQ(e().console.beeps, c.bells);
  }
  EXPECT_EQ(line(0), std::string(13, ' ') + "Press [ESC] when done");
}

TEST_F(TableEditor, ChangedCellIsSavedBeforeTheRowIsLeft) {
  // "Update" stands while the cell differs from the stored text.
  EXPECT_FALSE(run(edit(), "[Tab]Z"));
  EXPECT_EQ(line(0).substr(6, 6), "Update");
  // Esc writes the row and ends; the screen is cleared.
  EXPECT_TRUE(run(edit(), "[Tab]ZED[Esc]"));
  EXPECT_EQ(e().vm.pending_error, 0);
  EXPECT_EQ(scan_all(e(), t)[0], (std::vector<std::string>{"1", "ZED", "1"}));
  for (int r = 0; r < kScreenRows; ++r) EXPECT_EQ(line(r), "");
  // A move to another row writes it too; a column move does not.
  EXPECT_FALSE(run(edit(), "[Tab][Tab]7[Shift][Tab]"));
  EXPECT_EQ(scan_all(e(), t)[0][2], "1");
  EXPECT_FALSE(run(edit(), "[Tab][Tab]7[Down]"));
  EXPECT_EQ(scan_all(e(), t)[0][2], "7");
  // F5 puts the stored value back.
  EXPECT_TRUE(run(edit(), "[Tab][Tab]5[F5][Down][Esc]"));
  EXPECT_EQ(scan_all(e(), t)[0][2], "7");
}

TEST_F(TableEditor, RefusedSaveKeepsTheCursorAndTheText) {
  ASSERT_EQ(rule_define(e(), "N must be below 50", {RuleEntry{0, "N", "T", kRuleLt, "", "", "50"}}), 1);
  EXPECT_FALSE(run(edit(), "[Tab][Tab]99[Down]"));
  EXPECT_EQ(line(0), "-ERROR- N must be below 50 - rule violation");
  EXPECT_EQ(cursor(), std::make_pair(3, 22));
  EXPECT_EQ(line(3).substr(22), "99");
  EXPECT_EQ(e().console.beeps, 1u);
  // Esc cannot end the command while the row does not save; F5 gives the stored value back.
  EXPECT_FALSE(run(edit(), "[Tab][Tab]99[Esc]"));
  EXPECT_EQ(cursor(), std::make_pair(3, 22));
  EXPECT_TRUE(run(edit(), "[Tab][Tab]99[Esc][F5][Esc]"));
  EXPECT_EQ(scan_all(e(), t)[0][2], "1");

  // Without the update right the cells cannot change (typing rings).
  owner_password("BOSS");
  table_passwords(t, "", "MOD");
  user("CLERK");
  EXPECT_FALSE(run(edit(), "[Tab][Tab]9"));
  EXPECT_EQ(e().console.beeps, 1u);
  EXPECT_EQ(line(0), std::string(13, ' ') + "Press [ESC] when done");
}

TEST_F(TableEditor, Deleting) {
  EXPECT_TRUE(run(edit(), "[F2][Esc][Esc]"));
  EXPECT_EQ(scan_all(e(), t).size(), 30u);
  EXPECT_FALSE(run(edit(), "[Down][F2]"));
  EXPECT_EQ(line(0), "Press [ENTER] to delete row, [ESC] to cancel");
  EXPECT_FALSE(run(edit(), "[Down][F2][Enter]"));
  EXPECT_EQ(scan_all(e(), t).size(), 29u);
  EXPECT_EQ(scan_all(e(), t)[1][0], "3");
  EXPECT_EQ(line(4).substr(0, 1), "3") << "the rows below move up";
  EXPECT_EQ(cursor(), std::make_pair(4, 0));
  EXPECT_EQ(line(19).substr(0, 2), "18") << "a further row fills the screen";

  // Without the delete right nothing is deleted and 41 shows.
  owner_password("BOSS");
  table_passwords(t, "", "MOD");
  user("CLERK");
  EXPECT_FALSE(run(edit(), "[F2][Enter]"));
  EXPECT_EQ(line(0), "Error : (41)");
  EXPECT_EQ(scan_all(e(), t).size(), 29u);
}

TEST_F(TableEditor, ViewOfOneTable) {
  ASSERT_EQ(define_view(e(), "V", {"ID", "NAME"}, {"T"}, std::nullopt), 0);
  EXPECT_FALSE(run(edit("V"), "[F2]"));
  EXPECT_EQ(line(0), "View editing, can not delete a row from table. Press a key");
  EXPECT_EQ(e().console.beeps, 1u);
  EXPECT_TRUE(run(edit("V"), "[Tab]VIEW[Esc]"));
  EXPECT_EQ(scan_all(e(), t)[0], (std::vector<std::string>{"1", "VIEW", "1"}));

  ASSERT_GE(create_table(e(), "S", {integer_col("ID"), integer_col("M")}, false), 0);
  ASSERT_EQ(define_view(e(), "W", {"ID", "NAME", "M"}, {"T", "S"}, std::nullopt), 0);
  EXPECT_TRUE(run(edit("W"), ""));
  EXPECT_EQ(e().vm.pending_error, 334);
}

TEST_F(TableEditor, StartRefusals) {
  // No row selected.
  ASSERT_GE(create_table(e(), "EMPTY", {integer_col("ID")}, false), 0);
  EXPECT_TRUE(run(edit("EMPTY"), ""));
  EXPECT_EQ(e().vm.pending_error, 2059);
  EXPECT_NE(screen().find("-WARNING- No rows satisfy the where clause"), std::string::npos);
  // An unknown table or column.
  EXPECT_TRUE(run(edit("NONE"), ""));
  EXPECT_EQ(e().vm.pending_error, 2038);
  TableEditorRequest r = edit();
  r.columns = {{"ID", 0}, {"NOPE", 0}};
  EXPECT_TRUE(run(r, ""));
  EXPECT_EQ(e().vm.pending_error, 94);
  // BROWSE without the read right.
  owner_password("BOSS");
  table_passwords(t, "RD", "");
  user("CLERK");
  EXPECT_TRUE(run(edit("T", true), ""));
  EXPECT_EQ(e().vm.pending_error, 41);
}

}  // namespace
}  // namespace zent::storage_test
