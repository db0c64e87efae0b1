// DELETE ROWS (FCh) and the three forms of DELETE (FBh): a pointer's current row, the
// duplicate rows of a table, a column's key.
//
// A row is marked deleted before its entries leave any key, and the command stops only
// between rows: readers pass over a key entry naming a deleted row, so an interruption or a
// kill leaves every key naming at least every live row, and once the command has stopped
// exactly the live rows. The table's keys are held for the whole command.
#include <string>

#include "commands/row_frame.h"
#include "commands/rows.h"
#include "console/console.h"
#include "console/message_display.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "selection/cond_run.h"
#include "selection/row_pointers.h"
#include "selection/selection.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows.h"

namespace zent {

namespace {

constexpr int kNoColumn = 94;
constexpr int kPollRows = 50;

void report_deleted(Engine& e, int32_t n, const std::string& table) {
  show_note(e, std::to_string(n) + " row(s) have been deleted from " + table);
}

}  // namespace

void op_delete_rows(Engine& e, const DeleteRowsOperands& o) {
  if (row_command_begin(e, "DELETE") != 0) return;
  RowFrame f;
  const int locked = row_command_table(e, o.table.text, TableWanted::Table, RowRight::Delete, "DELETE", f);
  row_command_catalog_done(e);
  if (locked != 0) return;

  CondRun cond;
  if (cond_run_open(e, cond, o.where.header, o.where.bytes, f.table) != 0) return;
  Selection s;
  if (open_selection(e, s, f.table, &cond, nullptr) != 0) return close_selection(e, s);
  TableInfo info = table_info_load(e, f.table);
  int32_t deleted = 0;
  {
    KeyHold keys(e, f.table);
    int32_t seen = 0;
    while (selection_next(e, s) == 1) {
      deleted += delete_row(e, true, s.current, info);
      if (++seen % kPollRows == 0 && abort_prompt(e)) break;
    }
  }
  const bool selected = s.delivered;
  close_selection(e, s);
  if (selected) report_deleted(e, deleted, f.name);  // else the selection has warned
}

void op_delete_current_row(Engine& e, const DeleteCurrentRowOperands& o) {
  if (row_command_begin(e, "DELETE") != 0) return;
  std::vector<uint8_t> buf(kRecordBufferSize);
  int table = -1;
  const int32_t pos = row_pointer_current(e, o.pointer, buf.data(), &table);
  if (pos == 0 || table < 0) {
    row_command_catalog_done(e);
    return report_deleted(e, 0, table >= 0 ? table_name_of(e, table) : std::string());
  }
  const int locked = row_command_lock(e, table, RowRight::Delete, "DELETE");
  row_command_catalog_done(e);
  if (locked != 0) return;
  TableInfo info = table_info_load(e, table);
  report_deleted(e, delete_row(e, false, pos, info), table_name_of(e, table));
}

void op_drop_key(Engine& e, const DropKeyOperands& o) {
  if (row_command_begin(e, "DELETE", true) != 0) return;
  RowFrame f;
  const int locked = row_command_table(e, o.table.text, TableWanted::Table, RowRight::Update, "DELETE", f);
  if (locked != 0) return row_command_catalog_done(e);
  int column = -1;
  if (find_column(e, o.column.text, f.table, &column) != 1) {
    row_command_catalog_done(e);
    return set_error(e, kNoColumn);
  }
  // The key's blocks stay in the key file until the file is packed.
  set_column_key(e, column, 0);
  if (e.storage.multi_user) write_column_def(e, column);
  row_command_catalog_done(e);
}

}  // namespace zent
