#include "commands/maintenance.h"

#include <string>

#include "commands/pending.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "security/access.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_lock.h"
#include "storage/catalog/catalog_records.h"
#include "storage/keys/keys.h"
#include "storage/locks/command_locks.h"
#include "storage/locks/locks.h"

namespace zent {

void op_build_key(Engine& e, const BuildKeyOperands& o) {
  const std::string& table_name = o.table.text;
  const std::string& column_name = o.column.text;
  Storage& s = e.storage;
  if (!s.open) {
    set_error(e, kMsgNoDatabase);
    return;
  }
  if (command_lock_start(e, kLockBuildKey) != 0) return;
  int table = -1;
  const int found = find_table(e, table_name, &table);
  if (found == kTableMissing) {
    set_message_arg(e, table_name, 1);
    set_error(e, kMsgNoSuchTable);
    return;
  }
  if (found == kTableView) {
    set_message_arg(e, table_name, 1);
    set_error(e, kMsgViewNotTable);
    return;
  }
  if (!check_access(e, table, AccessKind::Update)) return;
  int column = -1;
  if (find_column(e, column_name, table, &column) != 1) {
    set_error(e, kMsgNoSuchColumn);
    return;
  }
  if (cd_data_type(column_def(s, column)) == T_NOTE) {
    set_error(e, kMsgNoteColumnKey);
    return;
  }
  // The table's lock, then the database lock given back: others may start meanwhile. A wait
  // for the table reads the catalog again, so the column is looked up once more.
  if (lock_table(e, kLockBuildKey.name, table) != 0) return;
  end_command(e);
  if (find_column(e, column_name, table, &column) != 1) {
    set_error(e, kMsgNoSuchColumn);
    return;
  }
  const int32_t root = build_key_blocks(e, table, column);
  if (root == 0) return;  // interrupted: the column keeps what it had
  // Other users may have defined tables while the key was built, which moves the column
  // directory on the file: the entry is placed by the catalog read anew under the lock.
  CatalogSection section(e);
  if (reload_catalog(e) != 0) return;
  if (find_column(e, column_name, table, &column) != 1) {
    set_error(e, kMsgNoSuchColumn);
    return;
  }
  set_column_key(e, column, root);
  write_column_def(e, column);
}

}  // namespace zent
