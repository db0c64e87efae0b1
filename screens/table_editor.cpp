// The table editor's start and end: the locks, the table or view, the grid columns with their
// rights, the selection, and the screen and colours given back.
#include "screens/table_editor.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>

#include "console/console.h"
#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "screens/table_editor_grid.h"
#include "security/access.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/locks/command_locks.h"
#include "storage/locks/locks.h"
#include "storage/views/view_catalog.h"
#include "values/formats.h"

namespace zent {

namespace {

// A request becomes a running grid in fixed steps, each filling Grid fields the next one reads:
// find_source sets source and table, build_columns turns them into columns with positions and
// rights, and size_rows derives the band height from those columns. The selection opens last,
// because fetching rows already relies on rows_on_screen. A step that fails ends the command
// early. The editor screen is set up only once a first row has been fetched, and is put back
// before the selection is closed.
bool is_all(std::string_view name) {
  if (name.size() != 3) return false;
  return std::tolower(uint8_t(name[0])) == 'a' && std::tolower(uint8_t(name[1])) == 'l' &&
         std::tolower(uint8_t(name[2])) == 'l';
}

// The grid column of source column `dir` (a directory index), when the edited table has it.
bool add_column(Grid& g, const TableLayout& layout, int dir, int requested, bool may_read_table) {
  Engine& e = g.e;
  const uint8_t* cd = column_def(e.storage, dir);
  const std::string name = catalog_name_text(cd);
  size_t li = 0;
  while (li < layout.columns.size() && !catalog_name_equal(layout.columns[li].name.data(), name)) ++li;
  if (li == layout.columns.size()) return false;  // a view column its table does not hold
  const ColumnLayout& c = layout.columns[li];
  GridColumn gc;
  gc.name = name;
  gc.layout = li;
  // A negative type code marks a computed column; the grid keeps the bare type for its width, and
  // the sign only decides below whether the column can be edited.
  gc.type = std::abs(c.type);
  const bool computed = cd_type(column_def(e.storage, c.column)) < 0;
  if (!g.browse) {
    const bool may_update = may_access(e, g.table, AccessKind::Update, name);
    // A column the user can neither read nor update is left out; one that is readable but not
    // updatable stays visible with edit false.
    if (!may_read_table && !may_update) return false;
    gc.edit = may_update && !computed;
  }
  gc.width = grid_display_width(e, gc.type, c.length, requested);
  // Used only for the band height: a NOTE counts as 60 characters, so at its natural width of 15
  // it asks for 4 lines.
  gc.longest = gc.type == T_TEXT ? std::max(1, c.length) : gc.type == T_NOTE ? 60 : gc.width;
  // One blank cell separates columns: widths 10, 8 and 15 start at 0, 11 and 20.
  gc.x = g.cols.empty() ? 0 : g.cols.back().x + g.cols.back().width + 1;
  g.cols.push_back(gc);
  return true;
}

// The grid columns: 0, or -1 with the error set.
int build_columns(Grid& g, const TableEditorRequest& r) {
  Engine& e = g.e;
  const TableLayout layout = table_layout(e, g.table);
  const bool may_read_table = may_access(e, g.table, AccessKind::Read);
  const bool all = r.columns.empty() || (r.columns.size() == 1 && is_all(r.columns[0].name));
  if (all) {
    const TableInfo info = table_info_load(e, g.source);
    for (int i = 0; i < info.column_count; ++i) add_column(g, layout, info.first_column + i, 0, may_read_table);
  } else {
    for (const TableEditorColumn& c : r.columns) {
      int dir = -1;
      if (find_column(e, c.name, g.source, &dir) != 1) {
        set_message_arg(e, c.name, 1);
        set_error(e, kMsgNoSuchColumn);
        return -1;
      }
      // The result is ignored on purpose: an unknown name is an error, but a column hidden by
      // rights is skipped, and only a grid left with no columns fails below.
      add_column(g, layout, dir, c.width, may_read_table);
    }
  }
  if (g.cols.empty()) {
    set_error(e, kMsgReadOnly);
    return -1;
  }
  return 0;
}

void size_rows(Grid& g) {
  g.area = grid_area_height(g.e.console.page_lines);
  int lines = 1;
  // Rounded up, so a TEXT of 100 in a width of 40 needs (100 + 39) / 40 = 3 lines. Widths are at
  // least 1, so the division holds.
  for (const GridColumn& c : g.cols) lines = std::max(lines, (c.longest + c.width - 1) / c.width);
  g.lines_per_row = std::min(lines, g.area);
  g.rows_on_screen = std::max(1, g.area / g.lines_per_row);
}

// The table or view and the locks: 0, or -1 with the error set.
int find_source(Grid& g, const TableEditorRequest& r) {
  Engine& e = g.e;
  const int found = find_table(e, r.table, &g.source);
  if (found != kTableFound && found != kTableView) {
    set_message_arg(e, r.table, 1);
    set_error(e, kMsgNoSuchTable);
    return -1;
  }
  g.table = g.source;
  if (found == kTableView) {
    // Rows are read and rewritten by their position in one table, so a view over several tables
    // has no single target.
    const std::vector<int> tables = view_listed_tables(e, g.source);
    if (tables.size() != 1) {
      set_error(e, kMsgViewSeveralTables);
      return -1;
    }
    g.view = true;
    g.table = tables[0];
  }
  // BROWSE needs the read right on the source as named, view included. EDIT instead locks the
  // underlying table and leaves the rights to the column-by-column test in build_columns.
  if (g.browse) {
    if (!check_access(e, g.source, AccessKind::Read)) return -1;
  } else if (lock_table(e, "EDIT", g.table) != 0) {
    return -1;
  }
  end_command(e);
  return 0;
}

// Colours, channels and the screen-owner hook, put back on every way out.
class EditorScreen {
 public:
  explicit EditorScreen(Engine& e) : e_(e), only_(e), errors_(e), attr_(e.console.attr), fg_(e.console.fg),
                                     bg_(e.console.bg) {}
  // The body runs before the members are destroyed, so the clearing happens while only_ and
  // errors_ are still in force.
  ~EditorScreen() {
    e_.console.attr = attr_;
    e_.console.fg = fg_;
    e_.console.bg = bg_;
    // When the program is ended meanwhile (a key script run out, a signal) the last screen
    // stays for the screen dump.
    if (shown_ && std::uncaught_exceptions() == 0) clear_screen(e_);
  }
  void shown() { shown_ = true; }

 private:
  Engine& e_;
  ScreenOnly only_;
  PromptErrors errors_;
  uint8_t attr_;
  int fg_, bg_;
  bool shown_ = false;
};

}  // namespace

int grid_display_width(Engine& e, int type, int length, int requested) {
  // A request of 75 becomes 60; zero or less falls through to the type's own width.
  if (requested > 0) return std::min(requested, kGridMaxWidth);
  switch (type) {
    case T_INTEGER: return 10;
    case T_REAL: return 8;
    case T_CURRENCY: case T_DOUBLE: case T_NOTE: return 15;
    case T_DATE: case T_TIME: return std::clamp(default_width(e, int16_t(type)), 1, kGridMaxWidth);
    case T_TEXT: return std::clamp(length, 8, 40);
    default: return 15;
  }
}

int grid_area_height(int page_lines) {
  return page_lines >= 4 && page_lines <= kScreenRows ? page_lines - 3 : 17;
}

void run_table_editor(Engine& e, const TableEditorRequest& r) {
  if (!e.storage.open) return set_error(e, kMsgNoDatabase);
  if (command_lock_start(e, r.browse ? kLockBrowse : kLockTableEdit) != 0) return;
  Grid g(e);
  g.browse = r.browse;
  if (find_source(g, r) != 0 || build_columns(g, r) != 0) return;
  size_rows(g);
  if (cond_run_open(e, g.cond, r.where_header, r.where, g.source) != 0) return;
  SelectOptions opt;
  opt.warn_empty = false;
  // The first row is fetched here so that an empty selection ends before the screen is cleared. A
  // failed selection gets no such warning, and both cases still close the selection.
  if (open_selection(e, g.sel, g.source, &g.cond, r.order.empty() ? nullptr : &r.order, opt) != 0 || !grid_fetch(g)) {
    if (!g.sel.failed) show_warning(e, kMsgSelectionFailed, "-WARNING- No rows satisfy the where clause");
    return close_selection(e, g.sel);
  }
  {
    EditorScreen screen(e);
    screen.shown();
    g.attr = e.console.attr;
    g.prompt.attr = g.attr;
    g.prompt.col = kGridPromptCol;
    clear_screen(e);
    while (int(g.loaded.size()) < g.rows_on_screen && grid_fetch(g)) {
    }
    // Rows deleted since they were fetched are dropped here; if none is left, the key loop never
    // starts.
    if (grid_load_current(g)) {
      grid_draw_header(g);
      grid_draw_rows(g);
      grid_run(g);
    }
  }
  close_selection(e, g.sel);
}

}  // namespace zent
