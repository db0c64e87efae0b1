/*
 * Loads a form definition from the FORMS rows and, for EDIT, opens the selection of master rows.
 * load_form finds the rows and hands them to read_form, which consumes them strictly in order:
 * header, edit menu, enter menu, tables, text lines. Row lookups, the page count and the passwords
 * are settled once the parts they depend on are read. A failure inside read_form or while opening
 * the selection goes through fail, which empties the form and returns kFailed. The form_load
 * helpers check single items such as colours, defaults and table names.
 */
#include "screens/load_form.h"

#include <algorithm>

#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "screens/form_load_internal.h"
#include "security/access.h"
#include "security/passwords.h"
#include "selection/cond_run.h"
#include "selection/selection.h"
#include "storage/catalog/catalog.h"
#include "storage/locks/command_locks.h"
#include "storage/locks/locks.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/temp_area.h"
#include "values/variables.h"

namespace zent {

namespace form_load {

bool definition_line(Engine& e, DefinitionSource& rows, std::string& line) {
  if (read_joined_line(e, rows, line)) return true;
  set_error(e, kMsgFormDoesNotFit);
  return false;
}

// Reads two columns. A number outside 0 to 15 counts as not given, as does any colour on a mono
// console.
int colour(const Engine& e, std::string_view line, size_t first) {
  if (e.console.mono) return kNoColour;
  const int c = fixed_number(line, first, first + 1);
  return c >= 0 && c <= 15 ? c : kNoColour;
}

// Sets the error and returns kFailed, so a caller can report and leave in one statement.
int field_misfit(Engine& e, std::string_view table) {
  set_message_arg(e, table, 1);
  set_error(e, kMsgFieldMisfit);
  return kFailed;
}

bool default_fits(Engine& e, std::string_view text, int type) {
  // These words are accepted for a field of any type, in upper or lower case, without a trial
  // conversion.
  for (const char* word : {"#DUP", "#TIME", "#DATE", "#PI"})
    if (ascii_upper(text) == word) return true;
  if (type == T_TEXT || type == T_NOTE) return true;
  const TempMark mark = temp_mark(e);
  const ValueRef v = text_to_value(e, text, int16_t(type));
  // A result that is still a text value means the default does not read as the field's type; a
  // null fits. The answer is worked out before temp_reset, as the value may lie in the temporary
  // area.
  const bool fits = v && (is_null(v) || !is_text_type(value_type(v)));
  temp_reset(e, mark);
  return fits;
}

// An existing variable keeps its type, even when the form gives another. A type outside the known
// range declares a TEXT variable.
void make_variable(Engine& e, std::string_view name, int type) {
  if (var_find(e, name)) return;
  var_declare(e, name, int16_t(type >= T_INTEGER && type <= T_NOTE ? type : T_TEXT));
}

// Returns the catalog index, or -1 with the error already set; a view gets a message of its own.
int form_table(Engine& e, std::string_view name) {
  int t = -1;
  const int found = find_table(e, name, &t);
  if (found == kTableFound) return t;
  set_message_arg(e, name, 1);
  set_error(e, found == kTableView ? kMsgViewNotTable : kMsgNoSuchTable);
  return -1;
}

}  // namespace form_load

namespace {

using namespace form_load;

int fail(Engine& e, FormDef& f) {
  free_form(e, f);
  return kFailed;
}

// A menu line: 2-column item numbers until a blank or 0 pair, then -1; the title from 20.
FormMenu read_menu(std::string_view line, int pairs) {
  FormMenu m;
  for (int i = 0; i < pairs; ++i) {
    const int item = fixed_number(line, size_t(2 * i), size_t(2 * i + 1));
    if (item == -1 || item == 0) break;
    m.items.push_back(item);
  }
  // The -1 is added even when every pair is filled, so a full edit menu of 8 items gives 9
  // entries.
  m.items.push_back(-1);
  m.title = std::string(line_columns(line, 20, 95));
  return m;
}

int read_header(Engine& e, FormDef& f, DefinitionSource& rows, FormMode mode, const FormLoadOptions& opt) {
  std::string line;
  if (!definition_line(e, rows, line)) return kFailed;
  f.master_name = definition_name(line_columns(line, 0, 7));
  if (f.master_name.empty()) {
    set_error(e, kMsgFormNamesNoTable);
    return kFailed;
  }
  f.master = form_table(e, f.master_name);
  if (f.master < 0) return kFailed;
  TokenReader counts(line_columns(line, 8, 16));
  f.table_count = counts.number();
  f.text_count = counts.number();
  // Checked before any table is read, since read_form loops up to this count.
  if (f.table_count < 1 || f.table_count > kMaxFormTables) {
    set_error(e, kMsgFormDoesNotFit);
    return kFailed;
  }
  f.fg = colour(e, line, 17);
  f.bg = colour(e, line, 20);
  f.options = fixed_number(line, 22, 26);
  f.read_password.set(line_columns(line, 27, 34));
  f.modify_password.set(line_columns(line, 35, 42));
  if (opt.check_mode && mode == FormMode::Edit && !f.usable_with_edit()) {
    set_error(e, kMsgFormNotForEdit);
    return kFailed;
  }
  if (opt.check_mode && mode == FormMode::Enter && !f.usable_with_enter()) {
    set_error(e, kMsgFormNotForEnter);
    return kFailed;
  }
  return 0;
}

int read_text_lines(Engine& e, FormDef& f, DefinitionSource& rows) {
  std::string line;
  // The loop follows the header's count, not the storage limit: a form that states 120 lines must
  // hold 120, though only the first 110 are kept. A negative count reads none.
  for (int i = 0; i < f.text_count; ++i) {
    if (!read_text_line(e, rows, line)) {
      set_error(e, kMsgFormEndsEarly);
      return kFailed;
    }
    if (i < kMaxFormTextLines) f.text_lines.push_back(line);
  }
  return 0;
}

// Row lookups name a table of the form, whose row they find.
bool resolve_row_lookups(FormDef& f) {
  // Runs after all tables are read, because a row lookup may name a table that comes later in the
  // form. When several form tables share the catalog table, the first one is taken.
  for (FormTable& t : f.tables)
    for (FormExpr& x : t.exprs) {
      if (x.kind != kLookupRow) continue;
      const int table = t.lookups.at(size_t(x.lookup)).table;
      for (size_t i = 0; i < f.tables.size() && x.row_table < 0; ++i)
        if (f.tables[i].table == table) x.row_table = int(i);
      if (x.row_table < 0) return false;
    }
  return true;
}

int count_pages(const FormDef& f) {
  // Pages count from 0 here: 22 lines end on page 21 / 22 = 0, and 23 lines reach page 1. A region
  // or field on a later page raises the number, and the result is one more than the last page.
  int last = f.text_lines.empty() ? 0 : (int(f.text_lines.size()) - 1) / kFormPageRows;
  for (const FormTable& t : f.tables) {
    if (t.region) last = std::max(last, t.region->page);
    for (const FormField& fd : t.fields) last = std::max(last, fd.page);
  }
  return last + 1;
}

// Full rights with owner rights or when the modify test passes; read-only under EDIT when
// the read test passes; otherwise refused.
int check_passwords(Engine& e, FormDef& f, FormMode mode) {
  if (owner_rights(e)) return 0;
  const PasswordTests t = clear_password_tests(e, f.read_password.view(), f.modify_password.view());
  if (t.modify) return 0;
  // Only EDIT can go on with the read password alone; ENTER needs the modify test to pass.
  if (mode == FormMode::Edit && t.read) {
    f.read_only = true;
    return 0;
  }
  set_error(e, kMsgReadOnly);
  return kFailed;
}

}  // namespace

int read_form(Engine& e, FormDef& f, DefinitionSource& rows, FormMode mode, const FormLoadOptions& opt) {
  const std::string name = f.name;
  free_form(e, f);
  f.name = name;
  f.mode = mode;
  if (read_header(e, f, rows, mode, opt) != 0) return fail(e, f);
  std::string line;
  if (!definition_line(e, rows, line)) return fail(e, f);
  f.edit_menu = read_menu(line, kEditMenuItems);
  if (!definition_line(e, rows, line)) return fail(e, f);
  f.enter_menu = read_menu(line, kEnterMenuItems);
  for (int i = 0; i < f.table_count; ++i)
    if (read_table(e, f, rows, i, opt) != 0) return fail(e, f);
  if (!resolve_row_lookups(f)) {
    // An error that is already pending is left to stand instead of being covered by this text.
    if (e.vm.pending_error == 0) show_error_text(e, "Invalid expression definition in form");
    return fail(e, f);
  }
  if (read_text_lines(e, f, rows) != 0) return fail(e, f);
  f.pages = count_pages(f);
  if (opt.check_rights && check_passwords(e, f, mode) != 0) return fail(e, f);
  return 0;
}

int load_form(Engine& e, FormDef& f, std::string_view name, FormMode mode, uint16_t where_header,
              const std::vector<uint8_t>& where, const SortOrder* order, const FormLoadOptions& opt) {
  free_form(e, f);
  f.name = std::string(name);
  if (!e.storage.open) {
    set_error(e, kMsgNoDatabase);
    return kFailed;
  }
  if (opt.take_tables && command_lock_start(e, mode == FormMode::Edit ? kLockEdit : kLockEnter) != 0)
    return kFailed;
  StoredDefinitionRows rows;
  const DefinitionLookup found = rows.open(e, "FORMS", "FNAME", "FDATA", name);
  if (found == kDefinitionTableMissing) {
    set_error(e, kMsgNoForms);
    return kFailed;
  }
  if (found == kDefinitionNameMissing) {
    set_message_arg(e, name, 1);
    set_error(e, kMsgNoSuchForm);
    return kFailed;
  }
  if (read_form(e, f, rows, mode, opt) != 0) return kFailed;
  if (opt.take_tables) end_command(e);
  // ENTER needs no existing rows, so its load ends here.
  if (mode != FormMode::Edit || !opt.select_rows) return 0;
  // The form owns the condition because the selection below receives a plain pointer to it.
  f.where = std::make_unique<CondRun>();
  if (cond_run_open(e, *f.where, where_header, where, f.master) != 0) return fail(e, f);
  f.rows = std::make_unique<Selection>();
  SelectOptions so;
  so.warn_empty = false;
  so.cache_rows = false;
  if (open_selection(e, *f.rows, f.master, f.where.get(), order, so) != 0) {
    // The selection did not open, so it is dropped first; otherwise free_form, called by fail,
    // would try to close it.
    f.rows.reset();
    return fail(e, f);
  }
  // Fetching one row tells whether any row qualifies. An empty result fails the load, with the
  // warning shown only if no error explains it; otherwise the restart puts the position back
  // before the first row.
  const int first = selection_next(e, *f.rows);
  if (first != 1) {
    if (e.vm.pending_error == 0 && !f.rows->failed)
      show_warning(e, kMsgSelectionFailed, "-WARNING- No rows satisfy the where clause");
    return fail(e, f);
  }
  selection_restart(e, *f.rows);
  return 0;
}

}  // namespace zent
