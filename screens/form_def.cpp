/*
 * Decodes the option numbers of a form, its tables and its fields, and releases what a loaded form
 * holds. Each option number packs one choice per decimal digit, counted from the units as position
 * 0, and the small predicates each read one digit. free_form empties a FormDef so that it can be
 * loaded again.
 */
#include "screens/form_def.h"

#include "screens/definition_rows.h"
#include "selection/cond_run.h"
#include "selection/selection.h"

namespace zent {

std::string_view menu_item_word(int item) {
  static constexpr std::string_view kWords[] = {"Add new", "Edit", "Delete", "Save", "Reset", "Previous",
                                                "Next",    "Quit", "Add",    "Duplicate", "Edit again",
                                                "Discard"};
  return item >= 1 && item <= 12 ? kWords[item - 1] : std::string_view();
}

bool FormField::editable_in_edit() const { return number_digit(options, 2) == 1; }
bool FormField::editable_in_enter() const { return number_digit(options, 1) == 1; }
bool FormField::offers_to_lower() const { return number_digit(options, 0) == 0; }

// Table options 1012, for example, mean: change without asking (2), delete lower rows (1), no
// delete (0), add allowed (1).
int FormTable::change_rule() const { return number_digit(options, 0); }
bool FormTable::deletes_lower() const { return number_digit(options, 1) == 1; }
bool FormTable::allows_delete() const { return number_digit(options, 2) == 1; }
bool FormTable::allows_add() const { return number_digit(options, 3) == 1; }

// Defined here because the header only declares CondRun and Selection, and unique_ptr needs the
// complete types to destroy them.
FormDef::FormDef() = default;
FormDef::~FormDef() = default;

bool FormDef::usable_with_enter() const { return number_digit(options, 0) != 0; }
bool FormDef::usable_with_edit() const { return number_digit(options, 1) != 0; }
bool FormDef::clears_at_end() const { return number_digit(options, 2) == 1; }
bool FormDef::clears_at_start() const { return number_digit(options, 3) == 1; }
bool FormDef::shows_status_lines() const { return number_digit(options, 4) == 1; }

void free_form(Engine& e, FormDef& f) {
  // The selection was opened with a pointer to the condition in where, so it is closed and freed
  // first.
  if (f.rows) close_selection(e, *f.rows);
  f.rows.reset();
  f.where.reset();
  f.tables.clear();
  f.links.clear();
  f.text_lines.clear();
  f.edit_menu = {};
  f.enter_menu = {};
  f.read_password.clear();
  f.modify_password.clear();
  f.master = -1;
  f.table_count = f.text_count = f.pages = 0;
  f.read_only = false;
}

}  // namespace zent
