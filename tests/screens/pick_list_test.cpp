// Menus: the block and file readers, the pick list's layout and keys, and the menu command's
// answers in the result variable.
#include <cstring>
#include <fstream>

#include "commands/display.h"
#include "platform/bytes.h"
#include "screens/pick_list.h"
#include "tests/support/console_fixture.h"
#include "values/value.h"
#include "values/variables.h"

namespace zent::testing_console {
namespace {

class PickListTest : public ConsoleTest {
 protected:
  static PickList list(bool rows, std::vector<std::string> items, std::string title = "Menu") {
    return PickList{rows, std::move(title), std::move(items)};
  }
  int pick(const PickList& l, std::string_view script, int start = 0) {
    keys(script);
    return pick_list(e, l, start);
  }
  uint8_t cell_attr(int r, int c) const { return e.console.cells[size_t(r * kScreenCols + c) * 2 + 1]; }
  void write_file(const std::string& name, std::string_view bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
};

std::string block(bool rows, std::string_view title, const std::vector<std::string>& items) {
  std::string b = {'\0', char(rows ? 1 : 0), char(title.size())};
  b += title;
  b += char(items.size() & 0xFF);
  b += char(items.size() >> 8);
  for (const std::string& s : items) b += char(s.size()) + s;
  return b;
}

TEST_F(PickListTest, MenuBlockIsRead) {
  const PickList m = read_menu_block(block(true, "Main", {"Add", "Change", "Quit"}));
  EXPECT_TRUE(m.rows);
  EXPECT_EQ(m.title, "Main");
  EXPECT_EQ(m.items, (std::vector<std::string>{"Add", "Change", "Quit"}));
  // Cut short inside the third item: the whole items are kept, nothing is read beyond.
  std::string cut = block(false, "T", {"one", "two", "three"});
  cut.resize(cut.size() - 2);
  EXPECT_EQ(read_menu_block(cut).items, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(read_menu_block("\0").items.empty());
}

TEST_F(PickListTest, MenuFileLines) {
  const PickList m = read_menu_file("notes before\r\n  ROWS Pick one\r\n\r\nAlpha\rBeta\n\nGamma\x1Aignored\n");
  EXPECT_TRUE(m.rows);
  EXPECT_EQ(m.title, "Pick one");
  EXPECT_EQ(m.items, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  const PickList c = read_menu_file("Column\nx\n");
  EXPECT_FALSE(c.rows);
  EXPECT_EQ(c.title, "");
  EXPECT_EQ(c.items, std::vector<std::string>{"x"});
  const PickList longer = read_menu_file("col\n" + std::string(1000, 'a') + "bc\n");
  ASSERT_EQ(longer.items.size(), 2u);
  EXPECT_EQ(longer.items[0].size(), 1000u);
  EXPECT_EQ(longer.items[1], "bc");
  EXPECT_TRUE(read_menu_file("no header here\nitem\n").items.empty());
}

TEST_F(PickListTest, OneColumnLayout) {
  e.console.row = 2;
  pick(list(false, {"Add", "Delete"}, "Main"), "[Esc]", -1);
  EXPECT_EQ(row(2).find("Main"), 3u * 38);  // centred in the top frame ("═" is three bytes)
  // w = 6: items from column 40 - 3 + 3, their numbers five columns to the left.
  EXPECT_EQ(row(3), "║" + std::string(34, ' ') + "(1)  Add" + std::string(36, ' ') + "║");
  EXPECT_EQ(row(4).find("(2)  Delete"), size_t(35 + 2));
  EXPECT_EQ(row(5).substr(0, 3), "╚");
  EXPECT_EQ(e.console.row, 7);  // below the box, then a new line
  EXPECT_EQ(cell_attr(3, 40), 0x70);  // the current item highlighted
  EXPECT_EQ(cell_attr(4, 40), 0x07);
}

TEST_F(PickListTest, RowLayoutSlots) {
  // w = 5: (80 - 6) / 7 = 10 slots, slot j at 3 + 7 j.
  std::vector<std::string> items;
  for (int i = 0; i < 12; ++i) items.push_back("Item" + std::string(1, char('a' + i)));
  pick(list(true, items), "[Esc]", 0);
  EXPECT_EQ(row(1).substr(3 + 2, 5), "Itema");  // "║" is three bytes of UTF-8
  EXPECT_EQ(row(1).find("Itemb"), size_t(2 + 3 + 7));
  EXPECT_EQ(row(2).find("Itemk"), size_t(2 + 3));
}

TEST_F(PickListTest, KeysChooseItems) {
  // Three slots (w = 22), seven items: rows 0..2, the last holding one item.
  std::vector<std::string> seven;
  for (const char* s : {"apple", "banana", "cherry", "date", "elder", "fig", "grape"})
    seven.push_back(std::string(s) + std::string(22 - std::strlen(s), '.'));
  std::vector<std::string> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(std::string(1, char('A' + i % 3)) + std::to_string(i));
  const struct {
    bool rows;
    const std::vector<std::string>* items;
    const char* keys;
    int answer;
  } cases[] = {
      {true, &seven, "[Enter]", 1},
      {true, &seven, "[Esc]", 0},
      {true, &seven, "[F10]", -1},
      {true, &seven, "[Left][Enter]", 7},           // before the first: the last
      {true, &seven, "[End][Right][Enter]", 1},     // after the last: the first
      {true, &seven, "[Tab][Tab][Up][Enter]", 6},   // third slot: the last row holding it
      {true, &seven, "[Up][Enter]", 7},             // first slot: the last row
      {true, &seven, "[Right][Down][Down][Enter]", 2},  // no item below: the first row
      {true, &seven, "[PgDn][Enter]", 7},
      {true, &seven, "[Right][Right][PgDn][PgUp][Enter]", 3},
      {true, &seven, "[Down][Right][Ctrl][Left][Enter]", 4},
      {true, &seven, "[Down][Ctrl][Right][Enter]", 6},
      {true, &seven, "[End][Ctrl][Right][Enter]", 7},
      {true, &seven, "[Shift][Tab][Bksp] [Enter]", 7},
      {true, &seven, "E[Enter]", 5},                // letters in either case
      {true, &seven, "[Home]gF[Enter]", 6},         // search from the item after the current
      {true, &seven, "3[Enter]", 1},                // digits only in one column
      {false, &twelve, "3[Enter]", 3},
      {false, &twelve, "9[Home][Down][Enter]", 2},
      {false, &twelve, "bb[Enter]", 5},
      {false, &twelve, "[Up][Enter]", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(pick(list(c.rows, *c.items), c.keys, 0), c.answer);
  }
  const uint32_t beeps = e.console.beeps;
  pick(list(true, seven), "z3[Enter]", 0);
  EXPECT_EQ(e.console.beeps, beeps + 2);  // no item answers: the bell
  EXPECT_EQ(pick_list(e, list(true, {}), 0), kPickEmpty);
}

TEST_F(PickListTest, PlacementNearTheBottom) {
  std::vector<std::string> items;
  for (int i = 0; i < 30; ++i) items.push_back("n" + std::to_string(i));
  // From line 10 the box scrolls: 13 rows inside it; End brings the last row in. The box
  // ends on the last line, so the closing new line scrolls the screen once.
  EXPECT_EQ(pick(list(false, items), "[End][Enter]", 10), 30);
  EXPECT_EQ(row(9).substr(0, 3), "╔");
  EXPECT_NE(row(22).find("n29"), std::string::npos);
  EXPECT_EQ(e.console.row, kLastRow);
  // Named line 23: too few rows remain, the box ends on the last line.
  clear_screen(e);
  EXPECT_EQ(pick(list(false, {"a", "b", "c", "d"}), "[Enter]", 23), 1);
  EXPECT_EQ(row(18).substr(0, 3), "╔");
  EXPECT_EQ(row(23).substr(0, 3), "╚");
  // No line named: the screen scrolls up first, keeping what stood above the cursor.
  clear_screen(e);
  set_cursor(e, 23, 0);
  put_text(e, "above");
  set_cursor(e, 24, 0);
  pick(list(false, {"a", "b"}), "[Esc]", -1);
  EXPECT_EQ(row(19), "above");
  EXPECT_EQ(row(20).substr(0, 3), "╔");
}

TEST_F(PickListTest, MenuCommandAnswers) {
  MenuOperands o;
  o.result_variable.text = "CHOICE";
  o.start_line = 0;
  o.block = block(false, "One", {"x", "y"});
  keys("[Down][Enter]");
  op_menu(e, o);
  ValueRef v = var_find(e, "CHOICE");
  ASSERT_TRUE(v);
  EXPECT_EQ(value_type(v), T_INTEGER);
  EXPECT_EQ(rd32s(v), 2);

  write_file("PICK.MNU", "row Choose\r\nFirst\r\nSecond\r\n");
  o.result_variable.text = "PICKED";
  o.block.reset();
  o.menu.text = "PICK.MNU";
  const std::pair<const char*, const char*> rows[] = {{"[Esc]", "ESC"}, {"[F10]", "HELP"}, {"s[Enter]", "Second"}};
  for (const auto& [script, text] : rows) {
    keys(script);
    op_menu(e, o);
    v = var_find(e, "PICKED");
    ASSERT_TRUE(v);
    EXPECT_EQ(value_type(v), T_TEXT);
    EXPECT_EQ(text_view(v), text);
  }
  // An empty list leaves the variable as it was.
  write_file("EMPTY.MNU", "col Nothing\r\n");
  o.menu.text = "EMPTY.MNU";
  op_menu(e, o);
  EXPECT_EQ(text_view(var_find(e, "PICKED")), "Second");
}

TEST_F(PickListTest, MissingMenuFileIsFatal) {
  MenuOperands o;
  o.result_variable.text = "CHOICE";
  o.menu.text = "NONE.MNU";
  EXPECT_THROW(op_menu(e, o), ProgramEnd);
  EXPECT_NE(e.console.end_note.find("fatal error 30004"), std::string::npos) << e.console.end_note;
}

}  // namespace
}  // namespace zent::testing_console
