// REDEFINE (61h): a column's name, type, length or expression.
//
// A change of the name alone is made in place. Any other change rebuilds the table's rows
// beside the old ones under the new layout, with the keys of the other keyed columns, and
// switches the table's and its columns' entries in one catalog write: an interruption, a
// failed evaluation or a kill before the switch leaves the table exactly as it was.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "commands/maintenance.h"
#include "commands/maintenance_internal.h"
#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_maintenance.h"
#include "storage/catalog/catalog_records.h"
#include "storage/computed/computed.h"
#include "storage/locks/command_locks.h"
#include "storage/rebuild/table_rebuild.h"
#include "values/conversions.h"

namespace zent {

namespace {

constexpr int kText = 3, kNote = 8;

const char* type_name(int type) {
  static const char* const names[] = {"?", "INTEGER", "REAL", "TEXT", "DATE", "TIME", "CURRENCY", "DOUBLE", "NOTE"};
  return type >= 1 && type <= 8 ? names[type] : "?";
}

// The table's td and its column entries copied from one catalog state to another.
struct TableEntries {
  std::vector<uint8_t> td, columns;
  int first = 0;

  static TableEntries of(const Storage& s, int table) {
    TableEntries x;
    const uint8_t* td = table_def(s, table);
    x.td.assign(td, td + kTableDefSize);
    x.first = td_first_column(td) - 1;
    x.columns.assign(column_def(s, x.first), column_def(s, x.first) + size_t(td_column_count(td)) * kColumnDefSize);
    return x;
  }
  void install(Storage& s, int table) const {
    std::memcpy(table_def(s, table), td.data(), kTableDefSize);
    std::memcpy(column_def(s, first), columns.data(), columns.size());
  }
};

// The first column of that name in a table other than `table`, or in `table` other than
// `column`: (table, column), or (-1, -1).
std::pair<int, int> namesake(Engine& e, std::string_view name, int table, int column) {
  for (int t = 0; t < table_count(e.storage); ++t) {
    if (td_row_count(table_def(e.storage, t)) == kViewRowCount) continue;
    int c = -1;
    if (find_column(e, name, t, &c) == 1 && c != column) return {t, c};
  }
  return {-1, -1};
}

std::optional<std::string> expression_text(Engine& e, const std::optional<Operand>& op, bool& bad) {
  bad = false;
  if (!op) return std::nullopt;
  if (op->is_code) {
    bad = true;
    return std::nullopt;
  }
  if (!op->value || is_null(op->value) || !is_text_type(value_type(op->value))) return std::nullopt;
  std::string text(text_view(op->value));
  text = text.substr(0, text.find('\0'));
  if (text.find_first_not_of(' ') == std::string::npos) return std::nullopt;
  return text;
}

void complete(Engine& e) {
  save_catalog(e);
  show_note(e, " REDEFINE command complete");
}

}  // namespace

void op_redefine(Engine& e, const RedefineOperands& o) {
  if (maintenance_begin(e, kLockRedefine, true) != 0) return;
  Storage& s = e.storage;
  int table = -1;
  const int found = find_table(e, o.table.text, &table);
  if (found == kTableMissing) return (void)fail_named(e, kMsgNoSuchTable, o.table.text);
  if (found == kTableView) return (void)fail_named(e, kMsgViewNotTable, o.table.text);
  int column = -1;
  if (find_column(e, o.column.text, table, &column) != 1) return set_error(e, kMsgNoSuchColumn);
  const std::string tname = table_name(e, table);
  const std::string cname = catalog_name_text(column_def(s, column) + kCdName);
  {
    const uint8_t* td = table_def(s, table);
    for (int i = 0; i < td_column_count(td); ++i) {
      const int c = td_first_column(td) - 1 + i;
      if (c == column || cd_type(column_def(s, c)) >= 0) continue;
      const std::vector<int> uses = computed_uses(e, table, c);
      if (std::find(uses.begin(), uses.end(), column) != uses.end()) return set_error(e, kMsgRedefineComputedUse);
    }
  }
  bool bad_expression = false;
  std::optional<std::string> expression = expression_text(e, o.expression, bad_expression);
  if (bad_expression) return set_error(e, kMsgCannotBeDone);
  const uint8_t* cd = column_def(s, column);
  const int old_type = cd_data_type(cd);
  const int old_length = cd_length(cd);
  const bool was_computed = cd_type(cd) < 0;
  int type = o.type;
  std::optional<int32_t> length = o.length;

  // Column names are shared: a new name takes its namesake's definition, and a name other
  // tables use keeps its definition unless it changes too.
  const bool renamed = o.new_name && !catalog_name_equal(o.new_name->text, cname);
  if (renamed) {
    const auto [nt, nc] = namesake(e, o.new_name->text, table, column);
    if (nc >= 0) {
      const uint8_t* other = column_def(s, nc);
      if (nt == table || (type && type != cd_data_type(other)) || (length && *length != cd_length(other)))
        return (void)fail_named(e, kMsgSharedNameConflict, o.new_name->text);
      if (!type) type = cd_data_type(other);
      if (!length) length = cd_length(other);
      if (!expression && cd_type(other) < 0) {
        const std::string text = computed_text(e, nt, nc);
        if (!text.empty()) expression = text;
      }
    }
  } else {
    bool elsewhere = false;
    for (int t = 0; t < table_count(s) && !elsewhere; ++t) {
      int c = -1;
      elsewhere = t != table && td_row_count(table_def(s, t)) != kViewRowCount && find_column(e, cname, t, &c) == 1;
    }
    if (elsewhere && ((type && type != old_type) || (length && *length != old_length) || expression))
      return (void)fail_named(e, kMsgSharedNameConflict, cname);
  }
  if (length && (*length < 1 || *length > kMaxTextLength)) return set_error(e, kMsgBadLength);
  if (type && assign_rule(int16_t(old_type), int16_t(type)) == AssignRule::Error) {
    set_message_arg(e, type_name(old_type), 1);
    set_message_arg(e, type_name(type), 2);
    return set_error(e, kMsgCannotConvertType);
  }

  const int new_type = type ? type : old_type;
  const int new_length = new_type != kText ? 1 : length ? *length : type && type != old_type ? 8 : old_length;
  const std::optional<std::string_view> new_name =
      o.new_name ? std::optional<std::string_view>(o.new_name->text) : std::nullopt;
  if (!expression && new_type == old_type && new_length == old_length) {
    // The name alone (a computed column also becomes a stored one, keeping its values).
    uint8_t* w = column_def(s, column);
    if (new_name) catalog_name_field(*new_name, w + kCdName);
    wr16(w + kCdType, uint16_t(int16_t(new_type)));
    write_column_def(e, column);
    if (was_computed) delete_compcols_rows(e, tname, cname);
    return complete(e);
  }

  RowRebuild r;
  r.table = table;
  r.old_layout = table_layout(e, table);
  const CatalogImage before = CatalogImage::capture(s);
  const TableEntries old_entries = TableEntries::of(s, table);
  // redefine_column writes the column's COMPCOLS row at once; the file holds the old row
  // again while the rows are rebuilt, and the new one only just before the switch.
  const std::string final_name = new_name ? std::string(*new_name) : cname;
  const CompcolsRowCopy old_row = expression ? copy_compcols_row(e, tname, cname) : CompcolsRowCopy{};
  CompcolsRowCopy new_row;
  const auto put_back = [&] {
    if (expression) put_compcols_row(e, old_row, tname, final_name);
    old_entries.install(s, table);
  };
  if (!expression && was_computed) wr16(column_def(s, column) + kCdType, uint16_t(old_type));
  if (redefine_column(e, table, column, new_name, type, type || length ? new_length : 0,
                      expression ? std::optional<std::string_view>(*expression) : std::nullopt, 0) != 0) {
    before.install(s);
    return;
  }
  {
    // One word to spare when the columns fill the row exactly.
    uint8_t* td = table_def(s, table);
    int fixed = 0;
    for (int i = 0; i < td_column_count(td); ++i) {
      const uint8_t* c = column_def(s, td_first_column(td) - 1 + i);
      fixed += column_width(cd_type(c), cd_length(c));
    }
    const int size = td_row_size(td);
    if (size <= kNoteRowSizeBase && size == fixed / 2 && size + 1 < kNoteRowSizeBase) wr16(td + kTdRowSize, uint16_t(size + 1));
  }
  r.new_layout = table_layout(e, table);
  r.row_size = td_row_size(table_def(s, table));
  const TableEntries new_entries = TableEntries::of(s, table);
  ComputedList computed;
  const TableInfo new_info = table_info_load(e, table);
  if (prepare_computed(e, new_info, computed) < 0) return put_back();
  if (expression) {
    new_row = copy_compcols_row(e, tname, final_name);
    put_compcols_row(e, old_row, tname, final_name);
  }
  r.computed = &computed;
  for (const ColumnLayout& c : r.new_layout.columns) {
    int src = -1;
    for (size_t j = 0; j < r.old_layout.columns.size(); ++j)
      if (r.old_layout.columns[j].column == c.column) src = int(j);
    r.source.push_back(src);
    r.keyed.push_back(cd_key(column_def(s, c.column)) > 0);
  }
  // The rows are read and the catalog kept as they were until the switch.
  old_entries.install(s, table);
  RebuiltRows rows;
  if (rebuild_rows(e, r, rows) != kRebuildDone) return;
  if (s.close_selections) s.close_selections(e);

  new_entries.install(s, table);
  uint8_t* td = table_def(s, table);
  wr32(td + kTdRowCount, uint32_t(rows.row_count));
  wr32(td + kTdFirstRow, uint32_t(rows.first_row));
  wr32(td + kTdLastRow, uint32_t(rows.last_row));
  for (size_t i = 0; i < r.new_layout.columns.size(); ++i)
    set_column_key(e, r.new_layout.columns[i].column, rows.roots[i]);
  // The new COMPCOLS row just before the switch (the catalog edits above are in memory only).
  if (expression && put_compcols_row(e, new_row, tname, cname) != 0) return old_entries.install(s, table);
  write_catalog_at_once(e);
  if (!expression && was_computed) delete_compcols_rows(e, tname, cname);
  complete(e);
}

}  // namespace zent
