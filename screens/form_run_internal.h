// What the parts of the form run-time share: drawing, prompts, rows, expressions, fields,
// saving and the menus.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screens/form_run.h"
#include "values/value.h"

namespace zent {

// ---- drawing (form_run_screen.cpp) ----------------------------------------------------
// A colour pair as an attribute: kNoColour takes the system's, backgrounds modulo 8 (the
// blink bit is only the conflict mark).
uint8_t form_attr(const FormRun& run, int fg, int bg);
// The screen line of form row r (from 1) on the current page, -1 when not on it or off screen.
int form_row_line(const FormRun& run, int form_row);
// The form rectangle of field fi of table t in region row i (rows and columns from 1).
FormRect field_form_rect(const FormRun& run, int t, int fi, int region_row);
// The display text of the field's current value, without blank fill (null: the null text
// under EDIT, empty under ENTER).
std::string field_display_text(FormRun& run, int t, int fi);
// The field's current value: the row buffer's column or the variable (a temporary).
ValueRef field_value(FormRun& run, int t, int fi);
void draw_field(FormRun& run, int t, int fi, bool blink = false);
void draw_table(FormRun& run, int t);
void draw_page(FormRun& run);
// The help and status lines (nothing unless the form shows them).
void draw_form_lines(FormRun& run);
bool shows_lines(const FormRun& run);
// The rows a table's region shows (1 without a region): never more than the screen has lines.
inline int region_rows(const FormTable& ft) {
  return ft.has_region() ? std::clamp(ft.region->rows, 1, 25) : 1;
}
// The last screen line the form may use for its page.
int last_form_line(const FormRun& run);

// ---- prompt line (form_run_prompts.cpp) ------------------------------------------------
void prompt_show(FormRun& run, std::string_view text, bool error = false);
void prompt_clear(FormRun& run);
// Shows text and waits for Enter (true) or Esc (false); other keys are ignored.
bool prompt_ask(FormRun& run, std::string_view text);
// Shows text and waits for any key.
uint16_t prompt_any_key(FormRun& run, std::string_view text, bool error = false);
// Shows the pending numbered message (or error text) on the prompt line and waits for a key;
// the error is cleared.
void prompt_pending_error(FormRun& run);
// The "-WARNING- Required lookup did not succeed ..." wait: only Esc leaves, others ring.
void prompt_required_lookup(FormRun& run);

// ---- rows (form_run_rows.cpp) ----------------------------------------------------------
void rows_setup(FormRun& run);
// Reads the current row of table t into its buffer (and its before-image). False when it is
// no longer live.
bool read_current(FormRun& run, int t);
// Takes the next selected master row into the list. False when there is none.
bool fetch_master(FormRun& run);
// Takes the next row linked to the upper rows into table t's list. False when there is none.
bool fetch_lower(FormRun& run, int t);
// Reloads the linked rows of every table after `upper` (the upper row changed).
void load_lower_tables(FormRun& run, int upper);
// Whether row data of table t is linked to the current rows of the upper tables.
bool row_linked(FormRun& run, int t, const uint8_t* data, size_t len);
bool has_link_pairs(const FormRun& run, int t);
// The link pairs of table t with upper table `upper`: [*begin, *end) in f.links.
void pair_range(const FormRun& run, int t, int upper, int* begin, int* end);
// Makes row index i of table t current and reads it (or a new row's buffer stays).
void make_current(FormRun& run, int t, int i);
// The region scrolls so that the current row shows.
void region_follow(FormRun& run, int t);

// ---- expressions and new rows (form_run_exprs.cpp) -------------------------------------
// Evaluates expression ei of table t (kind 1-3) and stores its result; `warn` false: no
// lookup warning (a reusing lookup whose row another already warned about).
void eval_expr(FormRun& run, int t, int ei);
// Every expression of table t except row lookups, in definition order.
void eval_table_exprs(FormRun& run, int t);
// The table's computed columns into its row buffer.
void compute_table(FormRun& run, int t);
void mark_changed(FormRun& run, int t, int layout_index);
bool required_lookup_failed(const FormRun& run, int t);

// ---- fields (form_run_fields.cpp) ------------------------------------------------------
// Menu: Esc (back to the menu); Quit: the command ends; RowComplete: ENTER's Enter on the
// last field of the last table; Continue: the loop goes on.
enum class LoopEnd { Menu, Quit, RowComplete, Continue };
// The field loop on the current table, until one of the ends above.
LoopEnd field_loop(FormRun& run);
bool field_editable(const FormRun& run, int t, int fi);
// Enter during ENTER (form_run_search.cpp): the master-lookup search, the end of a row, or
// the next field; `list` the fields visited, `at` the current one's place in it.
LoopEnd enter_in_enter(FormRun& run, const std::vector<int>& list, size_t at);
// Whether table t takes part in the master-lookup search, and the search's start on a new row.
bool takes_part_in_search(const FormRun& run, int t);
void start_search(FormRun& run, int t);
// Stores a value into field fi of table t: row buffer or variable, recalculation list,
// computed columns, the offer to lower tables. False when the value does not fit the field.
bool store_field(FormRun& run, int t, int fi, const uint8_t* value);

// ---- saving and deleting (form_run_save.cpp) -------------------------------------------
enum class SaveAction { Save, SaveLower, Move, Quit, Add };
enum class RowSave { Saved, Kept, Stopped, Redo, Removed };
// Saves the current row of table t. Saved (or nothing to save), Kept (the user kept the row
// unchanged), Stopped (the action stops: required lookup, write failure), Redo (back to the
// fields), Removed (the row left the form).
RowSave save_form_row(FormRun& run, int t, SaveAction action);
// Deletes the current row of table t with its cascade; false when nothing was deleted.
bool delete_current(FormRun& run, int t);
// Re-reads the current row, dropping unsaved changes.
void reset_current(FormRun& run, int t);
// Asks the link-change offer for a changed link column of table t (form_run_lower.cpp); the
// accepted changes wait in the table's link_changes until its row is written.
void offer_link_change(FormRun& run, int t, int layout_index, const std::vector<uint8_t>& old_bytes,
                       bool old_null);
// Writes the waiting link changes of table t (its row was just written).
void apply_link_changes(FormRun& run, int t);
// Deletes the rows of table u linked to the current row of table t: the number, -1 refused.
int delete_linked_rows(FormRun& run, int u, int t);

// ---- menus and actions (form_run_menu.cpp, form_run_actions.cpp) -----------------------
constexpr int kMenuEsc = 0, kMenuF7 = -7, kMenuF8 = -8, kMenuF9 = -9, kMenuNone = -100;
// Shows a menu and returns the chosen item number, or one of the kMenu codes.
int run_menu(FormRun& run, const FormMenu& m);
void run_edit(FormRun& run);
void run_enter(FormRun& run);
// Row moves shared by both commands.
void move_row(FormRun& run, int delta);   // F7 / F8
void next_table(FormRun& run);            // F9
void change_page(FormRun& run, int delta);
// The help window of a topic (1-14) and the help and status lines.
void show_help(FormRun& run, int topic);

}  // namespace zent
