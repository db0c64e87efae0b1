// RENAME (BEh): a column in every table or in one, a table, a view, a form or a report; the
// password forms go to the security layer.
//
// Forms 1-6: the top entry is the new name, the one below it the old name (form 2: the table
// below those). Forms 7-11 change passwords: 7 the owner password (old below, new on top),
// 8 and 10 the owner password (the new one alone), 9 a table's read password and 11 its
// modify password (the table below, the password on top).
#include <string>
#include <algorithm>
#include <vector>

#include "commands/maintenance.h"
#include "commands/maintenance_internal.h"
#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "security/access.h"
#include "security/passwords.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/system_rows.h"
#include "storage/computed/computed.h"
#include "storage/locks/command_locks.h"
#include "storage/locks/locks.h"

namespace zent {

namespace {

// The tables (not views) that have a column of that name: (table, column) pairs.
std::vector<std::pair<int, int>> tables_with_column(Engine& e, std::string_view name) {
  std::vector<std::pair<int, int>> out;
  for (int t = 0; t < table_count(e.storage); ++t) {
    if (td_row_count(table_def(e.storage, t)) == kViewRowCount) continue;
    int c = -1;
    if (find_column(e, name, t, &c) == 1 && name.find('#') != 0) out.push_back({t, c});
  }
  return out;
}

bool same_definition(Engine& e, int t1, int c1, int t2, int c2) {
  const uint8_t* a = column_def(e.storage, c1);
  const uint8_t* b = column_def(e.storage, c2);
  if (cd_type(a) != cd_type(b) || cd_length(a) != cd_length(b)) return false;
  return cd_type(a) >= 0 || computed_text(e, t1, c1) == computed_text(e, t2, c2);
}

// Whether column c of table t may take the new name: another column that has it must be of
// the same type, length and expression (in the same table none may have it). 0, or -1 with
// error 308.
int check_new_name(Engine& e, int t, int c, std::string_view new_name) {
  for (const auto& [ot, oc] : tables_with_column(e, new_name)) {
    if (oc == c) continue;
    if (ot == t || !same_definition(e, t, c, ot, oc)) return fail_named(e, kMsgRenameConflict, new_name);
  }
  return 0;
}

// Renames column c of table t (after its checks): the stored expressions of the table,
// then the column's entry.
void rename_column_in(Engine& e, int t, int c, std::string_view old_name, std::string_view new_name) {
  rename_compcols(e, table_name(e, t), std::nullopt, old_name, new_name);
  catalog_name_field(new_name, column_def(e.storage, c) + kCdName);
  write_column_def(e, c);
}

void report_updated(Engine& e, int n, std::string_view table) {
  show_note(e, " Columns have been updated in " + std::to_string(n) + " row(s) in " + std::string(table));
}

void rename_column_everywhere(Engine& e, const std::string& old_name, const std::string& new_name) {
  if (!check_owner(e)) return;
  const std::vector<std::pair<int, int>> found = tables_with_column(e, old_name);
  if (found.empty()) return (void)fail_named(e, kMsgColumnNotInTable, old_name);
  // Every table is checked before any is changed: the name changes in all or in none.
  for (const auto& [t, c] : found)
    if (check_new_name(e, t, c, new_name) != 0) return;
  for (const auto& [t, c] : found)
    if (lock_table(e, kLockRename.name, t) != 0) return;
  for (const auto& [t, c] : found) rename_column_in(e, t, c, old_name, new_name);
  const int views = system_table_index(e, "VIEWS");
  const int vcol = views >= 0 ? column_position(e, views, "VCOLNAME") : -1;
  if (vcol >= 0) rename_values(e, views, size_t(vcol), old_name, new_name);
  show_note(e, "Column " + old_name + " renamed to " + new_name + " in " + std::to_string(found.size()) +
                   " table(s)");
}

void rename_column_in_table(Engine& e, const std::string& table, const std::string& old_name,
                            const std::string& new_name) {
  int t = -1;
  const int found = find_table(e, table, &t);
  if (found == kTableMissing) return (void)fail_named(e, kMsgNoSuchTable, table);
  if (found == kTableView) return (void)fail_named(e, kMsgViewNotTable, table);
  const std::string tname = table_name(e, t);
  if (view_uses(e, tname, old_name)) return set_error(e, kMsgRenameViewColumn);
  int c = -1;
  const bool has = find_column(e, old_name, t, &c) == 1;
  if (has) {
    // A computed column that reads this one must not have a namesake elsewhere, which would
    // then read another column of that name.
    const uint8_t* td = table_def(e.storage, t);
    for (int i = 0; i < td_column_count(td); ++i) {
      const int dep = td_first_column(td) - 1 + i;
      if (dep == c || cd_type(column_def(e.storage, dep)) >= 0) continue;
      const std::vector<int> uses = computed_uses(e, t, dep);
      if (std::find(uses.begin(), uses.end(), c) == uses.end()) continue;
      const std::string dep_name = catalog_name_text(column_def(e.storage, dep) + kCdName);
      if (tables_with_column(e, dep_name).size() > 1) return set_error(e, kMsgRenameComputedShared);
    }
  }
  if (lock_table(e, kLockRename.name, t) != 0) return;
  if (!check_access(e, t, AccessKind::Update)) return;
  if (!has) return set_error(e, kMsgNoSuchColumn);
  if (check_new_name(e, t, c, new_name) != 0) return;
  rename_column_in(e, t, c, old_name, new_name);
  show_note(e, "Column " + old_name + " renamed to " + new_name + " in table " + tname);
}

// The name as the table message shows it: up to its first blank, at most 8 characters.
std::string short_name(std::string_view n) {
  n = n.substr(0, std::min<size_t>(n.find(' '), 8));
  return std::string(n);
}

void rename_table(Engine& e, const std::string& old_name, const std::string& new_name) {
  int t = -1;
  if (find_table(e, old_name, &t) != kTableFound) return (void)fail_named(e, kMsgNoSuchTable, old_name);
  if (!check_owner(e)) return;
  if (lock_table(e, kLockRename.name, t) != 0) return;
  if (find_table(e, new_name, nullptr) != kTableMissing) return (void)fail_named(e, kMsgNameInUse, new_name);
  const std::string was = table_name(e, t);
  rename_compcols(e, was, new_name, std::nullopt, "");
  catalog_name_field(new_name, table_def(e.storage, t) + kTdName);
  write_table_def(e, t);
  show_note(e, "Table " + short_name(old_name) + " renamed to " + short_name(new_name));
}

void rename_view(Engine& e, const std::string& old_name, const std::string& new_name) {
  const int views = system_table_index(e, "VIEWS");
  if (views < 0) return (void)fail_named(e, kMsgNoSuchTable, "VIEWS");
  int v = -1;
  const int found = find_table(e, old_name, &v);
  if (found == kTableMissing) return (void)fail_named(e, kMsgNoSuchTable, old_name);
  if (found != kTableView) return (void)fail_named(e, kMsgTableNotView, old_name);
  const int where = system_table_index(e, "VIEWWHER");
  if (!check_access(e, views, AccessKind::Update) || (where >= 0 && !check_access(e, where, AccessKind::Update)) ||
      !check_access(e, v, AccessKind::Update))
    return;
  if (find_table(e, new_name, nullptr) != kTableMissing) return (void)fail_named(e, kMsgNameInUse, new_name);
  const std::string was = table_name(e, v);
  rename_compcols(e, was, new_name, std::nullopt, "");
  catalog_name_field(new_name, table_def(e.storage, v) + kTdName);
  write_table_def(e, v);
  report_updated(e, rename_values(e, views, 0, was, new_name), "VIEWS");
  if (where >= 0) report_updated(e, rename_values(e, where, 0, was, new_name), "VIEWWHER");
}

void rename_definition(Engine& e, bool form, const std::string& old_name, const std::string& new_name) {
  const char* system = form ? "FORMS" : "REPORTS";
  const int t = system_table_index(e, system);
  if (t < 0) return set_error(e, form ? kMsgNoForms : kMsgNoReports);
  if (!check_access(e, t, AccessKind::Update)) return;
  report_updated(e, rename_values(e, t, 0, old_name, new_name), system);
}

}  // namespace

void op_rename(Engine& e, const RenameOperands& o) {
  if (!e.storage.open) return set_error(e, kMsgNoDatabase);
  const std::string old_name = o.old_name ? o.old_name->text : std::string();
  const std::string& new_name = o.new_name.text;
  switch (o.form) {
    case 7:
    case 8:
    case 10: set_owner_password(e, new_name, o.new_name.cut); return save_catalog(e);
    case 9:
    case 11:
      set_table_password(e, old_name, new_name, o.new_name.cut, o.form == 11);
      return save_catalog(e);
    default: break;
  }
  if (maintenance_begin(e, kLockRename, false) != 0) return;
  switch (o.form) {
    case 1: rename_column_everywhere(e, old_name, new_name); break;
    case 2: rename_column_in_table(e, o.table ? o.table->text : std::string(), old_name, new_name); break;
    case 3: rename_definition(e, true, old_name, new_name); break;
    case 4: rename_definition(e, false, old_name, new_name); break;
    case 5: rename_table(e, old_name, new_name); break;
    case 6: rename_view(e, old_name, new_name); break;
    default: return set_error(e, kMsgCannotBeDone);
  }
  if (e.vm.pending_error == 0 || e.vm.pending_error < 0) save_catalog(e);
}

}  // namespace zent
