// The table editor's loop: the current cell edited by the field editor in grid mode, then the
// key that ended it handled by the grid. Every move onto another row saves the current row
// first; a failed save keeps the cursor where it is.
#include <algorithm>

#include "console/console.h"
#include "console/keys.h"
#include "engine/engine.h"
#include "screens/field_editor.h"
#include "screens/table_editor_grid.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"

namespace zent {

namespace {

// Extended keys carry their scan code in the high byte and zero in the low one, so none of them
// can equal a typed character.
constexpr uint16_t KEY_F2 = 0x3C00;
constexpr uint16_t KEY_F5 = 0x3F00;
constexpr uint16_t KEY_CTRL_LEFT = 0x7300;
constexpr uint16_t KEY_CTRL_RIGHT = 0x7400;

constexpr std::string_view kEditPrompt = "Press [ESC] when done, [F2] to delete, [F5] to reset";
constexpr std::string_view kBrowsePrompt = "Press [ESC] when done";
constexpr std::string_view kViewDelete = "View editing, can not delete a row from table. Press a key";
constexpr std::string_view kAskDelete = "Press [ENTER] to delete row, [ESC] to cancel";

// State that lasts between keys lives in the Grid; the loop itself adds only `finished`, which
// run() tests before each pass, so a method that sets it must return without relying on a current
// row.
struct Loop {
  Grid& g;
  bool finished = false;

  Engine& e() { return g.e; }
  // Counts the rows loaded so far, not the rows of the table; more may come through grid_fetch.
  int count() const { return int(g.loaded.size()); }

  bool can_change() const { return !g.browse && g.cols[size_t(g.col)].edit; }

  void show_failure(const SaveResult& s) {
    prompt_message(e(), g.prompt, s.message, s.status == SaveStatus::RuleViolation);
    g.hold_message = true;
  }

  // The current row's place in the list is taken by another (or none is left).
  void row_gone() {
    if (!grid_load_current(g)) {
      finished = true;
      return;
    }
    if (g.cur < g.top) g.top = g.cur;
    grid_draw_rows(g);
  }

  // Saves a changed row before a move that leaves it: true when the move may happen.
  bool leave_row() {
    if (!g.row.has_changes()) return true;
    SaveResult s = save_row(e(), g.row);
    if (s.ok()) {
      // The list entry takes the position the row has after the save, so that a later load of this
      // entry goes by the current one.
      g.loaded[size_t(g.cur)] = g.row.pos;
      return true;
    }
    if (s.status == SaveStatus::Conflict) {
      grid_draw_row(g, g.cur);
      if (prompt_wait(e(), g.prompt, s.message, {KEY_ENTER, KEY_ESC}) == KEY_ESC) {
        edit_row_drop_changes(g.row);
        grid_draw_row(g, g.cur);
        return true;
      }
      // The cursor goes to the first conflicting column in grid order, and the false result keeps
      // the pending move from carrying it away.
      for (size_t c = 0; c < g.cols.size(); ++c)
        if (edit_row_conflicting(g.row, g.cols[c].layout)) {
          g.col = int(c);
          break;
        }
      return false;
    }
    if (s.status == SaveStatus::DeletedByOther) {
      if (prompt_wait(e(), g.prompt, s.message, {KEY_ENTER, KEY_ESC}) == KEY_ESC) {
        // The result is false although the row is dropped: row_gone() has already put the cursor
        // on the row that moved into this place, and the caller's move would go one further. After
        // [ESC] the editor therefore stays open unless no row could be loaded.
        g.loaded.erase(g.loaded.begin() + g.cur);
        row_gone();
        return false;
      }
      // [ENTER] keeps the user's values by saving them once more as a new row. The second result
      // replaces `s`, so a failure here is the one shown below.
      edit_row_mark_new(g.row);
      s = save_row(e(), g.row);
      if (s.ok()) {
        g.loaded[size_t(g.cur)] = g.row.pos;
        return true;
      }
    }
    show_failure(s);
    return false;
  }

  // The cursor onto row `index` (already loaded), the first row on the screen `top`.
  void move_to(int index, int top) {
    const int old = g.cur, old_top = g.top;
    g.cur = index;
    // Callers may pass a `top` out of range. It is clamped first, then shifted just enough to keep
    // the cursor visible: with 10 rows on the screen, top 0 and index 10 give top 1.
    g.top = std::clamp(top, 0, std::max(0, count() - 1));
    if (g.cur < g.top) g.top = g.cur;
    if (g.cur >= g.top + g.rows_on_screen) g.top = g.cur - g.rows_on_screen + 1;
    if (!grid_load_current(g)) {
      finished = true;
      return;
    }
    // A changed top shifts every line, so all rows are redrawn; otherwise only the row left and
    // the row entered differ.
    if (g.top != old_top) return grid_draw_rows(g);
    grid_draw_row(g, old);
    grid_draw_row(g, g.cur);
  }

  // Fetches only when the cursor is on the last loaded row.
  bool next_exists() { return g.cur + 1 < count() || grid_fetch(g); }

  void delete_row() {
    if (g.view) {
      beep(e());
      prompt_wait(e(), g.prompt, kViewDelete);
      return;
    }
    if (!prompt_enter_or_esc(e(), g.prompt, kAskDelete)) return;
    const SaveResult s = delete_edit_row(e(), g.row);
    if (!s.ok()) return show_failure(s);
    g.loaded.erase(g.loaded.begin() + g.cur);
    // The erased row leaves the list one short. With 20 rows loaded, top 10 and 10 on the screen,
    // 19 is below 20 and a fetch is tried to fill the last line.
    if (count() < g.top + g.rows_on_screen) grid_fetch(g);
    // When the last row was deleted and nothing was fetched, the cursor steps back to the new last
    // row; -1 means the list is empty and ends the loop.
    if (g.cur >= count()) g.cur = count() - 1;
    if (g.cur < 0) {
      finished = true;
      return;
    }
    row_gone();
  }

  // Row moves first find out whether there is a target, then call leave_row(), then move_to(). A
  // key that can only beep thus saves nothing, and a failed save moves nothing.
  void key(uint16_t k) {
    const int n = int(g.cols.size());
    const int R = g.rows_on_screen;
    switch (k) {
      case KEY_RIGHT: case KEY_TAB:
        if (g.col + 1 < n) ++g.col;
        return;
      case KEY_LEFT: case KEY_SHIFT_TAB: case KEY_BKSP:
        if (g.col > 0) --g.col;
        return;
      case KEY_CTRL_LEFT: g.col = 0; return;
      case KEY_CTRL_RIGHT: g.col = n - 1; return;
      case KEY_DOWN:
        if (!next_exists()) return beep(e());
        if (leave_row()) move_to(g.cur + 1, g.top);
        return;
      case KEY_UP:
        if (g.cur == 0) return beep(e());
        if (leave_row()) move_to(g.cur - 1, g.top);
        return;
      case KEY_ENTER: {
        // Taken before the move, which changes `cur` and perhaps `top`. On the bottom line [ENTER]
        // keeps the column; on the others it returns to the first.
        const bool bottom = g.cur - g.top == R - 1;
        if (!next_exists()) {
          if (!bottom) g.col = 0;
          return beep(e());
        }
        // Must come before the column is reset, because a conflict sets `col` to the column the
        // user has to look at.
        if (!leave_row()) return;
        if (!bottom) g.col = 0;
        move_to(g.cur + 1, g.top);
        return;
      }
      case KEY_PGDN: {
        // Loads up to two screens beyond the cursor: with R 20 and the cursor at 5, until 46 rows
        // are loaded or a fetch brings none.
        while (count() < g.cur + 1 + 2 * R && grid_fetch(g)) {
        }
        // The last page may be short: with 30 rows, R 20 and the cursor at 25, d is 4, and cursor
        // and top both advance by 4.
        const int d = std::min(R, count() - 1 - g.cur);
        if (d <= 0) return beep(e());
        if (leave_row()) move_to(g.cur + d, g.top + d);
        return;
      }
      case KEY_PGUP: {
        if (g.cur == 0) return beep(e());
        const int d = std::min(R, g.cur);
        // The top may go below zero here, which move_to() clamps: cursor 5 and top 3 give d 5,
        // cursor 0 and top -2, shown as 0.
        if (leave_row()) move_to(g.cur - d, g.top - d);
        return;
      }
      case KEY_HOME:
      case KEY_END: {
        const int target = k == KEY_HOME ? g.top : std::min(g.top + R - 1, count() - 1);
        if (target != g.cur) {
          if (!leave_row()) return;
          move_to(target, g.top);
        }
        // Set last, so that a refused save returns with the column unchanged or on the conflict.
        g.col = k == KEY_HOME ? 0 : n - 1;
        return;
      }
      case KEY_F2:
        if (g.browse) return beep(e());
        return delete_row();
      case KEY_F5:
        // While editing, nothing is left to do: edit_cell() has already reset the column if the
        // field editor reported Reset.
        if (g.browse) beep(e());
        return;
      case KEY_ESC:
        if (leave_row()) finished = true;
        return;
      default: return beep(e());
    }
  }

  // The current cell through the field editor: the key that ended it.
  uint16_t edit_cell() {
    const GridColumn& gc = g.cols[size_t(g.col)];
    const ColumnLayout& cl = g.row.layout.columns[gc.layout];
    FieldEditSpec spec;
    spec.box = grid_cell_box(g, g.col);
    spec.type = gc.type;
    FieldTarget target;
    target.type = gc.type;
    target.column_length = cl.length;
    if (gc.type == T_NOTE) {
      const ColumnData d = row_column(g.row.layout, gc.layout, g.row.data.data(), g.row.len);
      // The old note's bytes count as free because the new text replaces them; a null note counts
      // 4. A row of 1000 bytes with a note of 200 is charged 800. The sum is signed and cut at
      // zero, since a negative value cast to size_t would become a huge room.
      const int64_t room = int64_t(kMaxRowLength) - kNoteSlack - int64_t(g.row.len) + int64_t(d.null ? 4 : d.size);
      target.note_room = size_t(std::max<int64_t>(room, 0));
    }
    spec.max_len = field_max_length(target, spec.box, EditMode::Grid);
    spec.attr = g.attr;
    if (g.row.blink_conflicts && edit_row_conflicting(g.row, gc.layout)) spec.attr |= 0x80;
    spec.can_change = can_change();
    spec.mode = EditMode::Grid;
    spec.on_differs = [this](bool differs) {
      if (differs) put_cells(e(), 0, kGridUpdateCol, "Update", g.attr);
      else blank_cells(e(), 0, kGridUpdateCol, 6, g.attr);
    };
    std::string start;
    {
      // The value is built in the temporary area and kept as a string of its own, so the area can
      // be reset before the edit begins.
      const TempMark mark = temp_mark(e());
      start = field_start_text(e(), edit_row_value(e(), g.row, gc.layout), false);
      temp_reset(e(), mark);
    }
    FieldEditResult r = edit_field(e(), spec, start, g.prompt);
    blank_cells(e(), 0, kGridUpdateCol, 6, g.attr);
    // A cell that may not change ignores the outcome. A value the row does not accept only beeps,
    // and the redraw below shows what the row holds.
    if (spec.can_change) {
      if (r.outcome == FieldOutcome::Changed) {
        if (!edit_row_set(e(), g.row, gc.layout, r.ref())) beep(e());
      } else if (r.outcome == FieldOutcome::Reset || r.outcome == FieldOutcome::Refused) {
        edit_row_reset_column(e(), g.row, gc.layout);
      }
    }
    grid_draw_row(g, g.cur);
    return r.key;
  }

  void run() {
    while (!finished) {
      if (grid_show_column(g)) {
        grid_draw_header(g);
        grid_draw_rows(g);
      }
      g.prompt.text = std::string(can_change() ? kEditPrompt : kBrowsePrompt);
      if (!g.hold_message) grid_draw_line0(g);
      const uint16_t k = edit_cell();
      // Cleared before key(), not after: the key may fail to save and set a new message that must
      // survive the next pass.
      if (g.hold_message) {
        g.hold_message = false;
        grid_draw_line0(g);
      }
      key(k);
    }
  }
};

}  // namespace

void grid_run(Grid& g) {
  Loop loop{g};
  loop.run();
}

}  // namespace zent
