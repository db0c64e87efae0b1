// The COMPCOLS rows that follow a table or column being removed, renamed or redefined.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/computed/computed.h"
#include "storage/computed/computed_internal.h"
#include "storage/rows/rows.h"

namespace zent {

namespace {

// A table named COMPCOLS but of another kind counts as absent, so the functions below leave it
// alone.
int compcols_table(const Engine& e) {
  int t = -1;
  return find_table(e, "COMPCOLS", &t) == kTableCompcols ? t : -1;
}

}  // namespace

// Without a column, the rows of all computed columns of the table go. read_compcols returns a
// finished list, so deleting does not disturb a scan in progress.
int32_t delete_compcols_rows(Engine& e, std::string_view table, std::optional<std::string_view> column) {
  const int t = compcols_table(e);
  if (t < 0) return 0;
  TableInfo info = table_info_load(e, t);
  int32_t n = 0;
  for (const CompcolsRow& r : read_compcols(e))
    if (catalog_name_equal(r.table, table) && (!column || catalog_name_equal(r.column, *column)))
      n += delete_row(e, false, r.pos, info);
  return n;
}

// Copies the row's stored bytes without decoding them, so a row with unreadable notes is carried
// over too. `present` stays false when there is no COMPCOLS or no such row.
CompcolsRowCopy copy_compcols_row(Engine& e, std::string_view table, std::string_view column) {
  CompcolsRowCopy copy;
  const int t = compcols_table(e);
  if (t < 0) return copy;
  const std::vector<CompcolsRow> rows = read_compcols(e);
  const CompcolsRow* r = find_compcols_row(rows, table, column);
  if (!r) return copy;
  const TableInfo info = table_info_load(e, t);
  auto c = std::make_unique<RowCursor>();
  scan_open(e, *c, info);
  while (scan_next(e, *c) == 1) {
    // The decoded list gives only the position, so a second scan walks to that row to reach its
    // raw record.
    if (c->current != r->pos) continue;
    const size_t len = std::min<size_t>(c->length, kMaxRowLength);
    copy.present = true;
    copy.data.assign(c->record + kRowHeaderSize, c->record + kRowHeaderSize + len);
    break;
  }
  return copy;
}

// Brings the row of (table, column) back to what the copy holds. An absent copy means there should
// be no row, so a present one is deleted. It returns -1 when there is a row to put back but no
// COMPCOLS to take it, or when writing fails.
int put_compcols_row(Engine& e, const CompcolsRowCopy& copy, std::string_view table, std::string_view column) {
  const int t = compcols_table(e);
  if (t < 0) return copy.present ? -1 : 0;
  const std::vector<CompcolsRow> rows = read_compcols(e);
  const CompcolsRow* now = find_compcols_row(rows, table, column);
  TableInfo info = table_info_load(e, t);
  if (!copy.present) {
    if (now) delete_row(e, false, now->pos, info);
    return 0;
  }
  AppendStream s;
  open_append(e, s, info);
  int done = now ? rewrite_row(e, nullptr, now->pos, copy.data.data(), copy.data.size(), info, s) : 0;
  // Reached with done = 0 when no row exists, and also after a rewrite that did not succeed; both
  // end in an insert.
  if (done != 1) done = insert_row(e, info, s, copy.data.data(), copy.data.size()) > 0 ? 1 : 0;
  close_append(e, s);
  table_info_store(e, info);
  return done == 1 ? 0 : -1;
}

int32_t rename_compcols(Engine& e, std::string_view table, std::optional<std::string_view> new_table,
                        std::optional<std::string_view> old_column, std::string_view new_column) {
  if (compcols_table(e) < 0) return 0;
  int32_t n = 0;
  for (CompcolsRow r : read_compcols(e)) {
    // Unreadable rows are passed over: writing one back would encode its partly filled expression
    // over the stored notes.
    if (!catalog_name_equal(r.table, table) || !r.readable) continue;
    bool changed = false;
    if (new_table) {
      r.table = std::string(*new_table);
      changed = true;
    }
    if (old_column) {
      // Every expression of the table is searched, not just the renamed column's own, since other
      // computed columns may refer to it. A variable of the same name is left alone, and the kinds
      // stay because a rename moves no column.
      for (ExprName& x : r.expr.names) {
        if (x.variable() || !catalog_name_equal(x.text(), *old_column)) continue;
        uint8_t field[8];
        catalog_name_field(new_column, field);
        std::memcpy(x.name.data(), field, 8);
        changed = true;
      }
      if (catalog_name_equal(r.column, *old_column)) {
        r.column = std::string(new_column);
        changed = true;
      }
    }
    if (changed && write_compcols_row(e, r.pos, r.table, r.column, r.type, r.expr) > 0) ++n;
  }
  return n;
}

// Brings the stored column positions into line with the table's present layout, matching by name.
// If a referenced column was fourth and is now third, its kind goes from 4 to 3. A name no longer
// in the table keeps its old kind, and rows without a change are not written.
int32_t renumber_compcols(Engine& e, int table) {
  if (compcols_table(e) < 0) return 0;
  const std::string name = catalog_name_text(table_def(e.storage, table) + kTdName);
  const TableLayout l = table_layout(e, table);
  int32_t n = 0;
  for (CompcolsRow r : read_compcols(e)) {
    if (!catalog_name_equal(r.table, name) || !r.readable) continue;
    bool changed = false;
    for (ExprName& x : r.expr.names) {
      if (x.variable()) continue;
      for (size_t i = 0; i < l.columns.size(); ++i) {
        if (!catalog_name_equal(l.columns[i].name.data(), x.text())) continue;
        if (x.kind != int16_t(i + 1)) {
          x.kind = int16_t(i + 1);
          changed = true;
        }
        break;
      }
    }
    if (changed && write_compcols_row(e, r.pos, r.table, r.column, r.type, r.expr) > 0) ++n;
  }
  return n;
}

}  // namespace zent
