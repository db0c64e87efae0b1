// Menus: the menu block and menu file readers and the pick-list routine that shows a list of
// items in a box and lets the user choose one.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct Engine;

constexpr int kPickListMaxItems = 300;
constexpr size_t kPickListTitleMax = 70;
constexpr size_t kMenuFileLineMax = 1000;

struct PickList {
  bool rows = false;  // items side by side in rows; else one numbered column
  std::string title;
  std::vector<std::string> items;
};

// Answers of pick_list beside the item number (from 1).
constexpr int kPickEsc = 0;
constexpr int kPickHelp = -1;
constexpr int kPickEmpty = -2;

// A menu block: byte 1 the layout flag, byte 2 the title length, the title, a 16-bit item
// count, then length-prefixed items. A block cut short keeps what it holds whole.
PickList read_menu_block(std::string_view bytes);
// A menu text file: lines skipped up to one whose first word begins with "col" or "row" (any
// case), its text after the first blank the title, every following line an item.
PickList read_menu_file(std::string_view text);

// Shows the list in a full-width box from start_line (outside the screen: the cursor line)
// and reads keys until a choice: kPickEsc, kPickHelp, the item number, or kPickEmpty for a
// list without items. The box stays on the screen; the cursor ends on a new line below it.
int pick_list(Engine& e, const PickList& list, int start_line);

}  // namespace zent
