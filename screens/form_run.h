// The form run-time: ENTER adds rows through a loaded form, EDIT USING pages through the
// selected master rows and changes, adds and deletes rows of every table of the form. One
// FormRun per running command holds everything that changes while it runs; FormDef is the
// definition as load_form read it.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "screens/form_def.h"
#include "screens/prompt_line.h"
#include "screens/row_saving.h"
#include "storage/catalog/table_info.h"
#include "storage/rows/rows.h"

namespace zent {

struct Engine;
struct ComputedList;

// One row loaded into a table's list. `is_new` is kept per row (never told from positions):
// a new row has no place in the table until it is written.
struct FormRowRef {
  int32_t pos = 0;       // position in the rows file, 0 while new
  bool is_new = true;
  bool written = false;  // added by this run (ENTER's Discard deletes it again)
};

// A link change asked for when a field was stored, written after the upper row's write.
struct PendingLinkChange {
  int lower = 0;                 // form table
  int lower_column = -1;         // its link column (layout index)
  int upper_column = -1;         // the changed column of the upper row (layout index)
  bool old_null = false;
  std::vector<uint8_t> old_value;  // the column's bytes as the lower rows hold them
};

struct FormTableRun {
  TableInfo info;
  EditRow row;                   // the current row's buffer (layout, changes, before-image)
  std::vector<FormRowRef> rows;  // the rows loaded for the current row of the upper tables
  int current = -1;              // index in rows, -1: no current row
  int first_shown = 0;           // the first row shown in the table's region
  bool fetched_all = false;      // no more rows to fetch (master: selection at its end)
  int32_t scan_next = 0;         // lower tables: where the walk for more linked rows goes on
  bool dirty = false;            // unsaved changes
  std::vector<PendingLinkChange> link_changes;
  std::shared_ptr<ComputedList> computed;  // prepared at the first use

  bool has_row() const { return current >= 0 && current < int(rows.size()); }
  FormRowRef* ref() { return has_row() ? &rows[size_t(current)] : nullptr; }
};

struct FormRun {
  FormRun(Engine& engine, FormDef& def, bool enter_command, int start);

  Engine& e;
  FormDef& f;
  bool enter = false;     // the ENTER command (else EDIT USING)
  bool entering = false;  // the mode: new rows (ENTER until a master lookup finds a row)
  int start_line = 1;     // screen line of form row 1
  int table = 0;          // current form table
  int field = -1;         // index in the current table's fields, -1: none
  int page = 0;
  bool page_changed = false;  // "this page" replaces "this table"
  int menu_highlight = 0;     // remembered between menu turns
  int help_text = 0;          // the help line's text, 0..2
  bool changed_mark = false;  // "Changed" on the status line
  bool searching = false;     // the master-lookup search of the current table
  bool pending_redo = false;  // the next menu turn goes back to the fields
  int32_t row_limit = 0;      // ENTER: master rows after which it ends (0: none)
  int32_t entered = 0;        // master rows added
  bool ended = false;         // the command ends
  bool no_screen = false;     // rows fed by a reader (ENTER from a file): nothing drawn, messages as lines
  uint8_t system_attr = 0x07;  // the colours when the command started
  PromptLine prompt;          // line 0
  std::array<FormTableRun, kMaxFormTables> t;

  FormTable& def(int table_index) { return f.tables[size_t(table_index)]; }
  FormTableRun& run(int table_index) { return t[size_t(table_index)]; }
  int tables() const { return int(f.tables.size()); }
};

// Runs a loaded form to its end: the start (settings, screen only, colours, the first page),
// the menus and field loop, and the end. The settings and channels are put back on every
// way out. `rows_file`: ENTER from a text file (empty: from the keyboard).
void run_form(FormRun& run, std::string_view rows_file = {});

// For readers that feed rows without the screen (ENTER from a file).
// A new row in table `table`: nulls, defaults, links, expressions, computed columns.
void form_new_row(FormRun& run, int table);
// Reads `text` as the value of field `field` of table `table` (the editor's reading rules)
// and stores it as a typed field would be. False when the text does not read.
bool form_store_text(FormRun& run, int table, int field, std::string_view text);
// Writes the current row of `table`: 0 written, -1 refused (its message shown).
int form_write_row(FormRun& run, int table);

}  // namespace zent
