/*
 * Gives the maintenance commands a shared opening sequence, a one-call failure path and catalog
 * lookups by table name. The int helpers use -1 for failure or absence, so a caller can stop at
 * once. Lookups for system tables raise no error themselves; the caller decides whether absence
 * matters.
 */
#include <string>

#include "commands/maintenance_internal.h"
#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "security/access.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/system_rows.h"
#include "storage/locks/command_locks.h"

namespace zent {

int maintenance_begin(Engine& e, const CommandLock& lock, bool owner) {
  if (!e.storage.open) {
    set_error(e, kMsgNoDatabase);
    return -1;
  }
  // The lock comes before the owner check, so rights are tested only with the database open and
  // the lock held.
  if (command_lock_start(e, lock) != 0) return -1;
  if (owner && !check_owner(e)) return -1;
  return 0;
}

int fail_named(Engine& e, int number, std::string_view arg) {
  set_message_arg(e, arg, 1);
  set_error(e, number);
  return -1;
}

int system_table_index(Engine& e, std::string_view name) {
  int t = -1;
  const int found = find_table(e, name, &t);
  // COMPCOLS has its own result code and also counts as found; a view does not.
  return found == kTableFound || found == kTableCompcols ? t : -1;
}

std::string table_name(const Engine& e, int table) { return catalog_name_text(table_def(e.storage, table) + kTdName); }

void report_deleted_rows(Engine& e, int n, std::string_view table) {
  show_note(e, std::to_string(n) + " row(s) have been deleted from " + std::string(table));
}

bool view_uses(Engine& e, std::string_view table, std::string_view column) {
  const int views = system_table_index(e, "VIEWS");
  if (views < 0) return false;
  const int vtable = column_position(e, views, "VTABLE");
  const int vcol = column_position(e, views, "VCOLNAME");
  if (vtable < 0 || vcol < 0) return false;
  std::vector<std::pair<size_t, std::string_view>> names{{size_t(vtable), table}};
  // With an empty column only the VTABLE pair is passed, so one row naming the table is enough.
  if (!column.empty()) names.push_back({size_t(vcol), column});
  return count_rows_with(e, views, names) > 0;
}

}  // namespace zent
