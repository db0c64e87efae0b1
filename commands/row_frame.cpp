/*
 * Takes a row command through its preparations, each step returning -1 as soon as one fails. The
 * database lock is started first; row_command_table then finds the table and passes it to
 * row_command_lock, which checks the right before taking the table lock. A command that already
 * knows its table can call row_command_lock directly.
 */
#include "commands/row_frame.h"

#include "core/errors.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "security/access.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/locks/command_locks.h"
#include "storage/locks/locks.h"

namespace zent {

namespace {

constexpr int kNoDatabase = 93;
constexpr int kNoTable = 2038;
constexpr int kNotATable = 24;

}  // namespace

std::string table_name_of(const Engine& e, int table) { return catalog_name_text(table_def(e.storage, table) + kTdName); }

int row_command_begin(Engine& e, const char* command, bool exclusive) {
  if (!e.storage.open) {
    set_error(e, kNoDatabase);
    return -1;
  }
  // Dropping a key takes the database exclusively and no table lock; the others share it.
  const CommandLock lock{command, exclusive ? CommandLockKind::Exclusive : CommandLockKind::Shared, !exclusive};
  // Any nonzero result of the lock layer is folded into -1.
  return command_lock_start(e, lock) == 0 ? 0 : -1;
}

static AccessKind access_kind(RowRight r) {
  switch (r) {
    case RowRight::Read: return AccessKind::Read;
    case RowRight::Insert: return AccessKind::Insert;
    case RowRight::Update: return AccessKind::Update;
    case RowRight::Delete: return AccessKind::Delete;
  }
  return AccessKind::Read;
}

int row_command_lock(Engine& e, int table, RowRight right, const char* command,
                     const std::vector<std::string>* columns) {
  // The first column refused ends the check; a missing or empty list asks for the right on the
  // table as a whole.
  if (columns && !columns->empty()) {
    for (const std::string& c : *columns)
      if (!check_access(e, table, access_kind(right), c)) return -1;
  } else if (!check_access(e, table, access_kind(right))) {
    return -1;
  }
  // Without a command name the call is a check of rights only.
  if (!command) return 0;
  return lock_table(e, command, table) == 0 ? 0 : -1;
}

int row_command_table(Engine& e, std::string_view name, TableWanted wanted, RowRight right, const char* command,
                      RowFrame& f, const std::vector<std::string>* columns) {
  int t = -1;
  const int found = find_table(e, name, &t);
  if (found != kTableFound && found != kTableView) {
    set_message_arg(e, name, 1);
    set_error(e, kNoTable);
    return -1;
  }
  if (found == kTableView && wanted == TableWanted::Table) {
    set_message_arg(e, name, 1);
    set_error(e, kNotATable);
    return -1;
  }
  // The frame is filled before the right and the lock are tried, so after -1 it may already name
  // the table.
  f.table = t;
  f.view = found == kTableView;
  f.name = table_name_of(e, t);
  return row_command_lock(e, t, right, command, columns);
}

void row_command_catalog_done(Engine& e) { end_command(e); }

void row_command_unlock(Engine& e, int table) { unlock_table(e, table); }

bool row_command_may_hold_keys(Engine& e, int table) { return !table_in_use_by_others(e, table); }

}  // namespace zent
