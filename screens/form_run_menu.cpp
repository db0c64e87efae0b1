// The menu box over lines 0-2 and the moves between rows, tables and pages.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "console/console.h"
#include "console/keys.h"
#include "engine/engine.h"
#include "screens/form_help.h"
#include "screens/form_run_internal.h"

namespace zent {

namespace {

// Shows a menu over the top three screen lines and returns the choice, and moves the form between
// rows, tables and pages. move_row and next_table save the current row first and stay put when the
// save stops or sends the user back to the fields; change_page saves nothing. A successful move
// sets run.field to -1, which makes field_loop pick the first field it can visit.
constexpr uint16_t kKeyF7 = 0x4100, kKeyF8 = 0x4200, kKeyF9 = 0x4300, kKeyShiftF10 = 0x5D00;
constexpr uint16_t kKeyCtrlLeft = 0x7300, kKeyCtrlRight = 0x7400;

void draw_menu_box(FormRun& run, const FormMenu& m, const std::vector<int>& items, int current) {
  const uint8_t attr = form_attr(run, run.def(run.table).fg, run.def(run.table).bg);
  std::string top(kScreenCols, char(0xCD)), mid(kScreenCols, ' '), bottom(kScreenCols, char(0xCD));
  top.front() = char(0xC9), top.back() = char(0xBB);
  mid.front() = mid.back() = char(0xBA);
  bottom.front() = char(0xC8), bottom.back() = char(0xBC);
  const std::string title = m.title.substr(0, kScreenCols - 2);
  // Centres the title: on 80 columns, 10 characters start at 40 - 5 = 35. The test in the loop
  // keeps the corners whole.
  const int start = kScreenCols / 2 - int(title.size()) / 2;
  for (size_t i = 0; i < title.size(); ++i) {
    const int at = start + int(i);
    if (at >= 1 && at <= kScreenCols - 2) top[size_t(at)] = title[i];
  }
  put_cells(run.e, 0, 0, top, attr);
  put_cells(run.e, 1, 0, mid, attr);
  put_cells(run.e, 2, 0, bottom, attr);
  int col = 3;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string_view w = menu_item_word(items[i]);
    put_cells(run.e, 1, col, w, int(i) == current ? reversed_attr(attr) : attr);
    if (int(i) == current) set_cursor(run.e, 1, std::min(col, kLastCol));
    // Two blanks part the words, so a 4-letter word at column 3 puts the next at column 9.
    col += int(w.size()) + 2;
  }
}

}  // namespace

int run_menu(FormRun& run, const FormMenu& m) {
  Engine& e = run.e;
  std::vector<int> items;
  for (const int n : m.items) {
    if (n == -1) break;
    // One number out of range makes the whole menu answer as Esc before anything is drawn.
    if (n < 1 || n > 12) return kMenuEsc;
    items.push_back(n);
  }
  if (items.empty()) return kMenuNone;
  const int count = int(items.size());
  // The highlight is left over from the last menu, which may have had more items.
  int cur = std::clamp(run.menu_highlight, 0, count - 1);
  // The lines under the box come back when it goes.
  std::array<uint8_t, 3 * kScreenCols * 2> saved{};
  // Two bytes per cell for three lines, taken from the start of the screen, where the box is
  // drawn.
  std::memcpy(saved.data(), e.console.cells.data(), saved.size());
  int result = kMenuEsc;
  for (bool done = false; !done;) {
    draw_menu_box(run, m, items, cur);
    const uint16_t k = read_key(e);
    switch (k) {
      case KEY_RIGHT: case KEY_DOWN: case KEY_TAB: case KEY_SPACE: cur = (cur + 1) % count; break;
      case KEY_LEFT: case KEY_UP: case KEY_SHIFT_TAB: case KEY_BKSP: cur = (cur + count - 1) % count; break;
      case KEY_HOME: case kKeyCtrlLeft: cur = 0; break;
      case KEY_END: case kKeyCtrlRight: cur = count - 1; break;
      case KEY_ENTER: result = items[size_t(cur)], done = true; break;
      case KEY_ESC: result = kMenuEsc, done = true; break;
      case kKeyF7: result = kMenuF7, done = true; break;
      case kKeyF8: result = kMenuF8, done = true; break;
      case kKeyF9: result = kMenuF9, done = true; break;
      case KEY_F10: show_help(run, items[size_t(cur)]); break;
      case kKeyShiftF10:
        run.help_text = next_help_line_text(run.help_text);
        draw_form_lines(run);
        break;
      default: {
        const uint8_t c = uint8_t(k & 0xFF);
        // Function and cursor keys without a case of their own have a low byte of 0 and end here
        // with a beep.
        if (c < 0x20 || c == 0x7F) {
          beep(e);
          break;
        }
        const char up = char(std::toupper(c));
        int found = -1;
        for (int i = 1; i <= count && found < 0; ++i) {
          // The search starts after the current item and comes back to it last: with 3 items and
          // cur 1 it tries 2, 0, 1. Repeating a letter thus steps through the words that share it.
          const int j = (cur + i) % count;
          const std::string_view w = menu_item_word(items[size_t(j)]);
          if (!w.empty() && (w[0] == char(c) || w[0] == up)) found = j;
        }
        if (found < 0) beep(e);
        else cur = found;
      }
    }
  }
  run.menu_highlight = cur;
  std::memcpy(e.console.cells.data(), saved.data(), saved.size());
  // The cells were written directly, so the console has to be told to repaint.
  e.console.dirty = true;
  return result;
}

void move_row(FormRun& run, int delta) {
  const int t = run.table;
  FormTableRun& tr = run.run(t);
  const RowSave s = save_form_row(run, t, SaveAction::Move);
  if (s == RowSave::Stopped || s == RowSave::Redo) return;
  // The save took the row off the form, so no further step is made.
  if (s == RowSave::Removed) return;
  int next = tr.current + delta;
  // With no current row, F8 goes to the first row and F7 falls through to the beep.
  if (tr.current < 0) next = delta > 0 ? 0 : -1;
  if (next < 0) {
    beep(run.e);
    return;
  }
  if (next >= int(tr.rows.size())) {
    // Rows are fetched as they are needed. With 4 rows and current 3, next is 4, which is valid
    // only once the fetch has added a fifth.
    const bool more = t == 0 ? fetch_master(run) : fetch_lower(run, t);
    if (!more || next >= int(tr.rows.size())) {
      beep(run.e);
      return;
    }
  }
  make_current(run, t, next);
  // Must follow make_current, because the lower rows are chosen by the current upper row.
  load_lower_tables(run, t);
  run.field = -1;
  draw_page(run);
}

void next_table(FormRun& run) {
  const RowSave s = save_form_row(run, run.table, SaveAction::Move);
  if (s == RowSave::Stopped || s == RowSave::Redo) return;
  // Goes from the last table back to the first; the max keeps the divisor from being 0.
  run.table = (run.table + 1) % std::max(1, run.tables());
  run.field = -1;
  // Lets field_loop turn to the page that holds the new table's fields.
  run.page_changed = false;
  FormTableRun& tr = run.run(run.table);
  if (run.enter && run.entering && !tr.has_row() && run.def(run.table).allows_add()) {
    form_new_row(run, run.table);
    start_search(run, run.table);
  }
  draw_form_lines(run);
}

void change_page(FormRun& run, int delta) {
  const int p = run.page + delta;
  // Pages count from 0, so 3 pages allow 0 to 2, and a form with a count of 0 still has page 0.
  if (p < 0 || p >= std::max(1, run.f.pages)) {
    beep(run.e);
    return;
  }
  run.page = p;
  // Tells field_loop to stay on this page even when it has no field to visit.
  run.page_changed = true;
  run.field = -1;
  draw_page(run);
}

}  // namespace zent
