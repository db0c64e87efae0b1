/*
 * Reads menus from a binary block or from text and lets the user choose an item in a box on the
 * screen. Both readers fill a PickList; pick_list cuts its items to fit, works out a Layout, draws
 * the rows and then handles one key at a time until Enter, Esc or F10. Drawing and key moves both
 * derive an item's place from its index through the same Layout, of which only `first` changes
 * once the box is drawn.
 */
#include "screens/pick_list.h"

#include <algorithm>
#include <cctype>

#include "console/console.h"
#include "console/keys.h"
#include "engine/engine.h"

namespace zent {

namespace {

constexpr uint16_t kKeyCtrlLeft = 0x7300;
constexpr uint16_t kKeyCtrlRight = 0x7400;

// Only three characters are compared, so "columns" and "ROWS" match too. `rows` is written only on
// a match.
bool starts_layout_word(std::string_view line, size_t at, bool& rows) {
  if (line.size() < at + 3) return false;
  std::string w;
  for (size_t i = at; i < at + 3; ++i) w += char(std::tolower(static_cast<unsigned char>(line[i])));
  if (w != "col" && w != "row") return false;
  rows = w == "row";
  return true;
}

// The geometry of a shown list: c slots per row, r rows, `visible` of them inside the box.
struct Layout {
  int count = 0, slots = 1, rows = 1, width = 0;
  int top = 0, visible = 1, first = 0;  // box top line, rows shown, first row shown
  int first_col = 0;                    // column of slot 0
  bool numbered = false;

  // Items run left to right, then down: with 3 slots, item 7 (from 0) stands in row 2, slot 1.
  int row_of(int k) const { return k / slots; }
  int slot_of(int k) const { return k % slots; }
  int col_of(int k) const { return first_col + slot_of(k) * (width + 2); }
  // The last row holding an item in `slot`.
  int last_row_with(int slot) const {
    const int last = rows - 1;
    // The last row may be partly filled: with 7 items in 3 slots, slot 0 reaches row 2 but slot 1
    // ends at row 1. The slot must hold at least one item.
    return last * slots + slot < count ? last : last - 1;
  }
};

uint8_t highlight(const Console& c) {
  if (c.mono) return 0x70;
  // Foreground and background change places: 0x17 becomes 0x71.
  return uint8_t(((c.attr & 0x0F) << 4) | ((c.attr >> 4) & 0x07));
}

void draw_item(Engine& e, const Layout& l, const std::vector<std::string>& items, int k, bool current) {
  const int row = l.row_of(k) - l.first;
  // Items scrolled out of the box are dropped here, so callers need not test for them.
  if (row < 0 || row >= l.visible) return;
  Console& c = e.console;
  const int line = l.top + 1 + row;
  const int col = l.col_of(k);
  // Five columns hold the widest number, "(300)".
  if (l.numbered && col >= 5) {
    set_cursor(e, line, col - 5);
    put_text(e, "(" + std::to_string(k + 1) + ")");
  }
  std::string text = items[size_t(k)];
  // Padding to the common width makes the highlight equally long on every item and wipes what
  // stood there.
  text.resize(size_t(std::min(l.width, kLastCol - col)), ' ');
  const uint8_t saved = c.attr;
  if (current) c.attr = highlight(c);
  set_cursor(e, line, col);
  put_text(e, text);
  c.attr = saved;
}

void draw_rows(Engine& e, const Layout& l, const std::vector<std::string>& items, int current) {
  const std::string blank(size_t(kScreenCols - 2), ' ');
  for (int r = 0; r < l.visible; ++r) {
    set_cursor(e, l.top + 1 + r, 1);
    put_text(e, blank);
  }
  const int end = std::min(l.count, (l.first + l.visible) * l.slots);
  for (int k = l.first * l.slots; k < end; ++k) draw_item(e, l, items, k, k == current);
}

// The next current item for a key; -1 when no item answers it.
int move_for_key(const Layout& l, const std::vector<std::string>& items, int cur, uint16_t key) {
  const int n = l.count, row = l.row_of(cur), slot = l.slot_of(cur);
  switch (key) {
    case KEY_TAB: case KEY_SPACE: case KEY_RIGHT: return (cur + 1) % n;
    case KEY_SHIFT_TAB: case KEY_LEFT: case KEY_BKSP: return (cur + n - 1) % n;
    case KEY_HOME: return 0;
    case KEY_END: return n - 1;
    case KEY_DOWN: {
      const int next = (row + 1) * l.slots + slot;
      // Below the last item of a slot the move wraps to the top of that slot: with 7 items in 3
      // slots, Down goes from 4 to 1.
      return next < n ? next : slot;
    }
    case KEY_UP: return row > 0 ? cur - l.slots : l.last_row_with(slot) * l.slots + slot;
    case KEY_PGUP: return slot;
    case KEY_PGDN: return l.last_row_with(slot) * l.slots + slot;
    case kKeyCtrlLeft: return row * l.slots;
    case kKeyCtrlRight: return std::min(n - 1, row * l.slots + l.slots - 1);
    default: break;
  }
  // The low byte is the typed character; a key without one moves nothing, and the caller beeps.
  const int ch = key & 0xFF;
  if (ch == 0) return -1;
  const int want = std::toupper(ch);
  const int digit = ch >= '1' && ch <= '9' ? ch - '0' : 0;
  // The search starts after the current item and ends on it, so repeating a letter steps through
  // all items with that initial.
  for (int i = 1; i <= n; ++i) {
    const int k = (cur + i) % n;
    const std::string& s = items[size_t(k)];
    if (!s.empty() && std::toupper(static_cast<unsigned char>(s[0])) == want) return k;
    if (l.numbered && digit == k + 1) return k;
  }
  return -1;
}

}  // namespace

PickList read_menu_block(std::string_view bytes) {
  PickList m;
  if (bytes.size() < 3) return m;
  m.rows = bytes[1] != 0;
  const size_t tl = static_cast<unsigned char>(bytes[2]);
  size_t at = 3;
  m.title = std::string(bytes.substr(at, tl));
  at += tl;
  // substr has already cut a title that runs past the end; such a block returns with its title and
  // no items.
  if (at + 2 > bytes.size()) return m;
  // Low byte first: 0x2C 0x01 is 300 items.
  const int count = static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
  at += 2;
  for (int i = 0; i < count && i < kPickListMaxItems && at < bytes.size(); ++i) {
    const size_t len = static_cast<unsigned char>(bytes[at++]);
    if (at + len > bytes.size()) break;
    m.items.emplace_back(bytes.substr(at, len));
    at += len;
  }
  return m;
}

PickList read_menu_file(std::string_view text) {
  PickList m;
  bool header = false;
  std::string line;
  auto take = [&] {
    // Empty lines are skipped, so a CR LF pair ends one line and blank lines add no items.
    if (line.empty()) return;
    if (header) {
      if (m.items.size() < size_t(kPickListMaxItems)) m.items.push_back(line);
    } else {
      const size_t at = line.find_first_not_of(' ');
      if (at != std::string::npos && starts_layout_word(line, at, m.rows)) {
        header = true;
        const size_t blank = line.find(' ', at);
        if (blank != std::string::npos) m.title = line.substr(blank + 1);
      }
    }
    line.clear();
  };
  for (const char ch : text) {
    // Byte 26 is the DOS end-of-file mark.
    if (ch == 26) break;
    if (ch == '\r' || ch == '\n') {
      take();
      continue;
    }
    line += ch;
    // An overlong line is split: the first 1000 characters are taken as a line and the rest starts
    // the next one.
    if (line.size() == kMenuFileLineMax) take();
  }
  // The last line may have no line end.
  take();
  return m;
}

int pick_list(Engine& e, const PickList& list, int start_line) {
  std::vector<std::string> items;
  const size_t item_max = size_t(kScreenCols - 7);
  for (size_t i = 0; i < list.items.size() && i < size_t(kPickListMaxItems); ++i)
    items.push_back(list.items[i].substr(0, item_max));
  if (items.empty()) return kPickEmpty;
  ScreenOnly screen_only(e);
  Console& c = e.console;

  Layout l;
  for (const std::string& s : items) l.width = std::max(l.width, int(s.size()));
  l.numbered = !list.rows;
  // Items 10 wide give 74 / 12 = 6 slots; the widest, 73, would give 0, hence the lower limit of
  // 1.
  l.slots = list.rows ? std::max(1, (kScreenCols - 6) / (l.width + 2)) : 1;
  // At most 40 rows are kept; items beyond them cannot be chosen.
  items.resize(std::min(items.size(), size_t(40 * l.slots)));
  l.count = int(items.size());
  l.rows = (l.count - 1) / l.slots + 1;
  l.first_col = list.rows ? 3 : kScreenCols / 2 - l.width / 2 + 3;

  const bool named = start_line >= 0 && start_line < kScreenRows;
  l.top = named ? start_line : c.row;
  const int room = kScreenRows - 2 - l.top;  // rows that fit below the top frame
  if (room >= l.rows) {
    l.visible = l.rows;
  } else if (room >= 3) {
    l.visible = room;
  } else {
    l.visible = std::min(l.rows, kScreenRows - 2);
    const int top = kScreenRows - 2 - l.visible;
    // When the box started at the cursor, the screen is scrolled by as many lines as the box moves
    // up; a named start line gets no scrolling.
    if (!named)
      for (int i = top; i < l.top; ++i) scroll_up(e);
    l.top = top;
  }
  const int bottom = l.top + l.visible + 1;
  draw_box(e, list.title.substr(0, kPickListTitleMax), 0, l.top, kLastCol, bottom);

  int cur = 0, answer = kPickEsc;
  draw_rows(e, l, items, cur);
  for (;;) {
    set_cursor(e, l.top + 1 + l.row_of(cur) - l.first, l.col_of(cur));
    const uint16_t key = read_key(e);
    if (key == KEY_ENTER) {
      answer = cur + 1;
      break;
    }
    if (key == KEY_ESC) break;
    if (key == KEY_F10) {
      answer = kPickHelp;
      break;
    }
    const int next = move_for_key(l, items, cur, key);
    if (next < 0) {
      beep(e);
      continue;
    }
    const int row = l.row_of(next);
    if (row < l.first || row >= l.first + l.visible) {
      // Scrolls just far enough: with 5 visible rows from row 0, a move to row 7 makes row 3 the
      // first.
      l.first = row < l.first ? row : row - l.visible + 1;
      draw_rows(e, l, items, next);
    } else {
      // The old item is drawn first; when both are the same item, the highlight has to be the last
      // thing drawn.
      draw_item(e, l, items, cur, false);
      draw_item(e, l, items, next, true);
    }
    cur = next;
  }
  set_cursor(e, std::min(bottom + 1, kLastRow), 0);
  new_line(e);
  return answer;
}

}  // namespace zent
