// DELETE ROWS (FCh) and the three forms of DELETE (FBh): a pointer's current row, the
// duplicate rows of a table, a column's key.
//
// A row is marked deleted before its entries leave any key, and the command stops only
// between rows: readers pass over a key entry naming a deleted row, so an interruption or a
// kill leaves every key naming at least every live row, and once the command has stopped
// exactly the live rows. The table's keys are held for the whole command.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commands/row_frame.h"
#include "commands/rows.h"
#include "console/console.h"
#include "console/message_display.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "selection/cond_run.h"
#include "selection/row_pointers.h"
#include "selection/selection.h"
#include "selection/sort_compare.h"
#include "storage/rows/rows_format.h"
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
    if (const RowPointer* v = row_pointer(e, o.pointer); v && v->sel.view) return;  // 24 is set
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
  const int locked = row_command_table(e, o.table.text, TableWanted::Table, RowRight::Update, nullptr, f);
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

namespace {

// The column whose order forms the runs of candidate duplicates: the first keyed column,
// else the first INTEGER, DATE or TIME column or TEXT shorter than 20 characters, else the
// first REAL, DOUBLE or CURRENCY column; -1 when none (layout index).
int sort_column(const Engine& e, const TableLayout& l) {
  for (size_t i = 0; i < l.columns.size(); ++i)
    if (l.columns[i].type != T_NOTE && cd_key(column_def(e.storage, l.columns[i].column)) > 0) return int(i);
  for (size_t i = 0; i < l.columns.size(); ++i) {
    const int t = l.columns[i].type;
    if (t == T_INTEGER || t == T_DATE || t == T_TIME || (t == T_TEXT && l.columns[i].length < 20)) return int(i);
  }
  for (size_t i = 0; i < l.columns.size(); ++i) {
    const int t = l.columns[i].type;
    if (t == T_REAL || t == T_DOUBLE || t == T_CURRENCY) return int(i);
  }
  return -1;
}

// Two rows are copies when every column holds the same bytes (NOTE: the same text): the
// folded order of sorting only forms the runs, it never decides.
bool same_row(const TableLayout& l, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < l.columns.size(); ++i) {
    const ColumnData x = row_column(l, i, a.data(), a.size());
    const ColumnData y = row_column(l, i, b.data(), b.size());
    if (x.null || y.null) {
      if (x.null != y.null) return false;
      continue;
    }
    size_t nx = x.size, ny = y.size;
    if (l.columns[i].type == T_TEXT) nx = ny = std::min({nx, ny, size_t(l.columns[i].length)});
    if (nx != ny || std::memcmp(x.data, y.data, nx) != 0) return false;
  }
  return true;
}

struct HeldRow {
  int32_t pos = 0;
  std::vector<uint8_t> data;
};

// Deletes each row of the run that has an equal follower: the last of each set stays.
// False when the user interrupted.
bool delete_copies(Engine& e, const TableLayout& l, const std::vector<HeldRow>& run, TableInfo& info,
                   int32_t& deleted) {
  for (size_t i = 0; i + 1 < run.size(); ++i) {
    if (abort_prompt(e)) return false;
    for (size_t j = i + 1; j < run.size(); ++j)
      if (same_row(l, run[i].data, run[j].data)) {
        deleted += delete_row(e, true, run[i].pos, info);
        break;
      }
  }
  return true;
}

}  // namespace

void op_delete_duplicates(Engine& e, const DeleteDuplicatesOperands& o) {
  if (row_command_begin(e, "DELETE") != 0) return;
  RowFrame f;
  const int locked = row_command_table(e, o.table.text, TableWanted::Table, RowRight::Delete, "DELETE", f);
  row_command_catalog_done(e);
  if (locked != 0) return;
  TableInfo info = table_info_load(e, f.table);
  if (info.row_count < 2) return report_deleted(e, 0, f.name);
  const TableLayout l = table_layout(e, f.table);
  const int by = sort_column(e, l);
  int32_t deleted = 0;
  {
    KeyHold keys(e, f.table);
    std::vector<HeldRow> run;
    if (by >= 0) {
      // Sorted from a copy of the chain's rows (never a walk of a key the deletions change).
      const ColumnLayout& c = l.columns[size_t(by)];
      const SortOrder order{SortBy{std::string(c.name.data(), strnlen(c.name.data(), 8)), false}};
      SelectOptions opt;
      opt.use_keys = false;
      opt.warn_empty = false;
      Selection s;
      if (open_selection(e, s, f.table, nullptr, &order, opt) == 0) {
        bool going = true;
        while (going && selection_next(e, s) == 1) {
          HeldRow r{s.current, std::vector<uint8_t>(s.data, s.data + s.length)};
          if (!run.empty()) {
            const ColumnData a = row_column(l, size_t(by), run.back().data.data(), run.back().data.size());
            const ColumnData b = row_column(l, size_t(by), r.data.data(), r.data.size());
            const bool same = a.null || b.null ? a.null == b.null
                                               : value_compare(c.type, a.data, b.data, c.width) == 0;
            if (!same) {
              going = delete_copies(e, l, run, info, deleted);
              run.clear();
            }
          }
          run.push_back(std::move(r));
        }
        if (going) delete_copies(e, l, run, info, deleted);
      }
      close_selection(e, s);
    } else {
      // Every row against the later rows in chain order.
      RowCursor cur;
      scan_open(e, cur, info);
      while (scan_next(e, cur) == 1)
        run.push_back(HeldRow{cur.current, std::vector<uint8_t>(cur.record + kRowHeaderSize,
                                                                 cur.record + kRowHeaderSize + cur.length)});
      delete_copies(e, l, run, info, deleted);
    }
  }
  report_deleted(e, deleted, f.name);
}

}  // namespace zent
