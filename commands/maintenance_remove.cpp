// REMOVE (ACh): a column of a table, a table, a view, a form, a report or a rule.
//
// A column is removed by rebuilding the table's rows beside the old ones (without the
// column) and its keys from them, then switching the catalog in one write: a stop or a kill
// before the switch leaves the table as it was, the new records unreachable space.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commands/maintenance.h"
#include "commands/maintenance_internal.h"
#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_maintenance.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/system_rows.h"
#include "storage/computed/computed.h"
#include "storage/keys/keys.h"
#include "storage/locks/command_locks.h"
#include "storage/rebuild/table_rebuild.h"

namespace zent {

namespace {

constexpr int kNote = 8;

// Takes column `column` out of table t in memory: the directory closed up, the places and the
// row size laid out again (one word to spare when the table has no NOTE columns).
void drop_column_entry(Storage& s, int table, int column) {
  uint8_t* td = table_def(s, table);
  const int total = column_count(s);
  std::memmove(column_def(s, column), column_def(s, column + 1), size_t(total - column - 1) * kColumnDefSize);
  std::memset(column_def(s, total - 1), 0, kColumnDefSize);
  for (int t = 0; t < table_count(s); ++t) {
    uint8_t* other = table_def(s, t);
    if (t != table && td_column_count(other) > 0 && td_first_column(other) - 1 > column)
      wr16(other + kTdFirstColumn, uint16_t(td_first_column(other) - 1));
  }
  wr16(td + kTdColumnCount, uint16_t(td_column_count(td) - 1));
  wr16(s.fixed.data() + kHdrColumnCount, uint16_t(total - 1));
  const int first = td_first_column(td) - 1;
  int fixed = 0, notes = 0;
  for (int i = 0; i < td_column_count(td); ++i) {
    uint8_t* cd = column_def(s, first + i);
    wr16(cd + kCdPlace, uint16_t(fixed / 2 + 1));
    fixed += column_width(cd_type(cd), cd_length(cd));
    if (cd_data_type(cd) == kNote) ++notes;
  }
  int row_size = notes ? kNoteRowSizeBase + notes : fixed / 2;
  if (!notes && row_size + 1 < kNoteRowSizeBase) row_size += 1;
  wr16(td + kTdRowSize, uint16_t(row_size));
  wr32(td + kTdRowCount, 0);
  wr32(td + kTdFirstRow, 0);
  wr32(td + kTdLastRow, 0);
}

void remove_column(Engine& e, const RemoveOperands& o) {
  Storage& s = e.storage;
  int table = -1;
  const int found = find_table(e, o.table.text, &table);
  if (found == kTableMissing) return (void)fail_named(e, kMsgNoSuchTable, o.table.text);
  if (found == kTableView) return (void)fail_named(e, kMsgViewNotTable, o.table.text);
  int column = -1;
  if (find_column(e, o.name.text, table, &column) != 1) return set_error(e, kMsgNoSuchColumn);
  const uint8_t* td = table_def(s, table);
  const std::string tname = table_name(e, table);
  const std::string cname = catalog_name_text(column_def(s, column) + kCdName);
  const int first = td_first_column(td) - 1;
  for (int i = 0; i < td_column_count(td); ++i) {
    const int c = first + i;
    if (c == column || cd_type(column_def(s, c)) >= 0) continue;
    const std::vector<int> uses = computed_uses(e, table, c);
    if (std::find(uses.begin(), uses.end(), column) != uses.end()) return set_error(e, kMsgRemoveComputedUse);
  }
  if (td_column_count(td) == 1) return set_error(e, kMsgOnlyColumn);
  if (view_uses(e, tname, cname)) return set_error(e, kMsgColumnUsedByView);
  // The original builds the new rows as a table of its own, which needs a free slot.
  if (table_count(s) >= kMaxTables) return set_error(e, kMsgTooManyTables);
  const bool was_computed = cd_type(column_def(s, column)) < 0;

  RowRebuild r;
  r.table = table;
  r.old_layout = table_layout(e, table);
  const CatalogImage before = CatalogImage::capture(s);
  drop_column_entry(s, table, column);
  r.new_layout = table_layout(e, table);
  r.row_size = td_row_size(table_def(s, table));
  const CatalogImage after = CatalogImage::capture(s);
  ComputedList computed;
  // Computed columns keep their stored values: the expressions and the columns they read
  // are unchanged.
  before.install(s);
  for (const ColumnLayout& c : r.new_layout.columns) {
    int src = -1;
    for (size_t j = 0; j < r.old_layout.columns.size(); ++j)
      if (r.old_layout.columns[j].column != column && catalog_name_equal(r.old_layout.columns[j].name.data(), c.name.data()))
        src = int(j);
    r.source.push_back(src);
    r.keyed.push_back(cd_key(column_def(s, r.old_layout.columns[size_t(src)].column)) > 0);
  }
  RebuiltRows rows;
  if (td_row_count(table_def(s, table)) > 0) {
    if (rebuild_rows(e, r, rows) != kRebuildDone) return;
  } else {
    rows.roots.assign(r.new_layout.columns.size(), 0);
    for (size_t i = 0; i < r.new_layout.columns.size(); ++i)
      if (r.keyed[i]) {
        TableInfo empty = table_info_load(e, table);
        empty.row_count = 0;
        empty.first_row = 0;
        rows.roots[i] = build_key_detached(e, empty, r.new_layout.columns[i], false);
      }
  }
  if (s.close_selections) s.close_selections(e);

  // The switch: the table with its new rows, keys and columns in one write.
  after.install(s);
  uint8_t* ntd = table_def(s, table);
  wr32(ntd + kTdRowCount, uint32_t(rows.row_count));
  wr32(ntd + kTdFirstRow, uint32_t(rows.first_row));
  wr32(ntd + kTdLastRow, uint32_t(rows.last_row));
  for (size_t i = 0; i < r.new_layout.columns.size(); ++i)
    set_column_key(e, r.new_layout.columns[i].column, rows.roots[i]);
  write_catalog_at_once(e);
  // Then the stored expressions follow: the removed column's own, and the positions.
  if (was_computed) delete_compcols_rows(e, tname, cname);
  renumber_compcols(e, table);
  save_catalog(e);
  show_note(e, " REMOVE command complete");
}

void remove_table(Engine& e, const RemoveOperands& o) {
  Storage& s = e.storage;
  int table = -1;
  const int found = find_table(e, o.name.text, &table);
  if (found == kTableMissing) return (void)fail_named(e, kMsgNoSuchTable, o.name.text);
  if (found == kTableView) return (void)fail_named(e, kMsgRemoveViewAsTable, o.name.text);
  const std::string name = table_name(e, table);
  if (view_uses(e, name, "")) return set_error(e, kMsgTableUsedByView);
  delete_compcols_rows(e, name, std::nullopt);
  if (find_table(e, name, &table) == kTableMissing) return;  // COMPCOLS itself is gone from nothing
  const int32_t end_before = data_end(s);
  const int32_t end = remove_table_entry(e, table);
  if (s.close_selections) s.close_selections(e);
  // The catalog without the table reaches the file before the rows file is cut: a kill in
  // between leaves unreachable bytes, never a table whose rows lie past the file's end.
  if (end < end_before) wr32(s.fixed.data() + kHdrDataEnd, uint32_t(end));
  write_catalog_at_once(e);
  if (end < end_before) cut_database_file(e, DbFile::Rows, end);
  save_catalog(e);
}

void remove_view(Engine& e, const RemoveOperands& o) {
  Storage& s = e.storage;
  const int views = system_table_index(e, "VIEWS");
  if (views < 0) return (void)fail_named(e, kMsgNoSuchTable, "VIEWS");
  int view = -1;
  const int found = find_table(e, o.name.text, &view);
  if (found == kTableMissing) return (void)fail_named(e, kMsgNoSuchTable, o.name.text);
  if (found != kTableView) return (void)fail_named(e, kMsgTableNotView, o.name.text);
  const std::string name = table_name(e, view);
  report_deleted_rows(e, delete_rows_named(e, views, name), "VIEWS");
  delete_compcols_rows(e, name, std::nullopt);
  if (find_table(e, name, &view) != kTableView) return;
  remove_table_entry(e, view);
  if (s.close_selections) s.close_selections(e);
  write_catalog_at_once(e);
  const int where = system_table_index(e, "VIEWWHER");
  if (where >= 0) report_deleted_rows(e, delete_rows_named(e, where, name), "VIEWWHER");
  save_catalog(e);
}

// A form, a report or a rule: the rows that define it.
void remove_definition(Engine& e, const RemoveOperands& o) {
  const char* system = o.kind == RemoveKind::Form ? "FORMS" : o.kind == RemoveKind::Report ? "REPORTS" : "RULES";
  const int t = system_table_index(e, system);
  if (t < 0) {
    if (o.kind == RemoveKind::Form) return set_error(e, kMsgNoForms);
    return (void)fail_named(e, kMsgNoSuchTable, system);
  }
  const int32_t n = o.kind == RemoveKind::Rule ? delete_rows_numbered(e, t, o.rule) : delete_rows_named(e, t, o.name.text);
  report_deleted_rows(e, n, system);
  save_catalog(e);
}

}  // namespace

void op_remove(Engine& e, const RemoveOperands& o) {
  if (maintenance_begin(e, kLockRemove, true) != 0) return;
  switch (o.kind) {
    case RemoveKind::Column: return remove_column(e, o);
    case RemoveKind::Table: return remove_table(e, o);
    case RemoveKind::View: return remove_view(e, o);
    case RemoveKind::Form:
    case RemoveKind::Report:
    case RemoveKind::Rule: return remove_definition(e, o);
  }
}

}  // namespace zent
