// PROJECT (CCh): a new table made of chosen columns of the rows of a table, a view or a row
// pointer's selection, filled in one pass in the selection's order.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/maintenance.h"
#include "console/console.h"
#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/bytes.h"
#include "security/access.h"
#include "security/grant.h"
#include "security/passwords.h"
#include "security/scramble.h"
#include "selection/cond_run.h"
#include "selection/row_pointers.h"
#include "selection/selection.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/computed/computed.h"
#include "storage/db_files.h"
#include "storage/locks/command_locks.h"
#include "storage/locks/locks.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/views/view_catalog.h"
#include "values/temp_area.h"

namespace zent {

namespace {

constexpr int kColumnNotInTable = -18;
constexpr int kMaxKeptComputed = 30;
constexpr int kPollRows = 10;

std::string name_of(const TableLayout& l, size_t i) { return catalog_name_text(reinterpret_cast<const uint8_t*>(l.columns[i].name.data())); }

int fail(Engine& e, int error, const std::string& arg = {}) {
  if (!arg.empty()) set_message_arg(e, arg, 1);
  set_error(e, error);
  return -1;
}

// The source's layout indexes of the result columns, in result order: every column without a
// list (or with "ALL"), else the named ones, "#n" standing for the n-th column. -1 with
// -18 naming the first name the source lacks.
int result_columns(Engine& e, const TableLayout& src, const std::vector<Name>& list, std::vector<size_t>& out) {
  const bool all = list.empty() || (list.size() == 1 && catalog_name_equal(list[0].text, "ALL"));
  if (all) {
    for (size_t i = 0; i < src.columns.size(); ++i) out.push_back(i);
    return 0;
  }
  for (const Name& n : list) {
    std::string name = n.text;
    if (name.size() > 1 && name[0] == '#') {
      const std::string digits = name.substr(1);
      const bool number = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
      const size_t k = number && digits.size() < 5 ? size_t(std::stoi(digits)) : 0;
      if (k >= 1 && k <= src.columns.size()) name = name_of(src, k - 1);
    }
    size_t found = src.columns.size();
    for (size_t i = 0; i < src.columns.size() && found == src.columns.size(); ++i)
      if (catalog_name_equal(name_of(src, i), name)) found = i;
    if (found == src.columns.size()) return fail(e, kColumnNotInTable, n.text);
    out.push_back(found);
  }
  return 0;
}

// The table whose COMPCOLS row holds a source column's expression, and that column there: the
// table itself, or for a view the first of its tables in catalog order that has the column.
std::pair<int, int> expression_home(Engine& e, int source, int column) {
  Storage& s = e.storage;
  if (td_row_count(table_def(s, source)) != kViewRowCount) return {source, column};
  const std::string name = catalog_name_text(column_def(s, column) + kCdName);
  const std::vector<int> listed = view_listed_tables(e, source);
  for (int t = 0; t < table_count(s); ++t) {
    if (std::find(listed.begin(), listed.end(), t) == listed.end()) continue;
    if (td_row_count(table_def(s, t)) == kViewRowCount) continue;
    int c = -1;
    if (find_column(e, name, t, &c) == 1) return {t, c};
  }
  return {-1, -1};
}

// The new table's columns. A computed column keeps its expression (at most 30 do) when every
// column it uses is in the result; otherwise it is stored, with the warning.
std::vector<ColumnSpec> result_specs(Engine& e, int source, const TableLayout& src,
                                     const std::vector<size_t>& cols, const std::string& new_name) {
  std::vector<std::string> names;
  for (size_t i : cols) names.push_back(name_of(src, i));
  std::vector<ColumnSpec> specs;
  int kept = 0;
  for (size_t i : cols) {
    const ColumnLayout& c = src.columns[i];
    ColumnSpec spec{name_of(src, i), "", c.type, c.length, false};
    const std::string text = computed_text(e, source, c.column);
    if (!text.empty()) {
      const auto [home, home_column] = expression_home(e, source, c.column);
      bool complete = home >= 0;
      if (complete) {
        for (int used : computed_uses(e, home, home_column)) {
          const std::string u = catalog_name_text(column_def(e.storage, used) + kCdName);
          if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return catalog_name_equal(n, u); }))
            complete = false;
        }
      }
      if (complete && kept < kMaxKeptComputed) {
        spec.expression = text;
        ++kept;
      } else if (!complete) {
        const std::string& n = spec.name;
        show_warning(e, kMsgNoLongerComputed, "-WARNING- Expression for column " + n + " contains a column which");
        show_warning(e, kMsgNoLongerComputed, "          is not in table " + new_name);
        show_warning(e, kMsgNoLongerComputed,
                     "          Column " + n + " in table " + new_name + " is no longer a computed column");
        show_warning(e, kMsgNoLongerComputed, "          You should rename it in this table");
      }
    }
    specs.push_back(std::move(spec));
  }
  return specs;
}

// The new table's place in PASSTAB when PASSTAB has rows: every right to the current USER
// ("NONE" when none was given), granted without the owner check.
void grant_to_user(Engine& e, const std::string& table) {
  int passtab = -1;
  if (find_table(e, "PASSTAB", &passtab) != kTableFound || td_row_count(table_def(e.storage, passtab)) <= 0) return;
  const Secret& user = e.values.settings.user;
  const std::string_view clear = user.given() && !user.view().empty() ? user.view() : std::string_view("NONE");
  uint8_t scrambled[kPasswordLength];
  password_scramble(password_key(e), clear, scrambled);
  GrantRequest g;
  g.users.emplace_back(reinterpret_cast<const char*>(scrambled), kPasswordLength);
  g.table = table;
  g.rights = {kGrantAll};
  grant_rights_unchecked(e, g);
}

// The result row from a source row. NOTE texts that would take the row above 4096 bytes are
// cut, the last NOTE whose cut alone makes the row fit (else the last ones in turn), each with
// the warning. The record's length.
size_t build_result_row(Engine& e, const TableLayout& src, const std::vector<size_t>& cols, const uint8_t* data,
                        size_t len, const TableLayout& dst, uint8_t* row) {
  std::vector<size_t> note_size(cols.size(), 0);
  size_t total = dst.fixed_size;
  for (size_t j = 0; j < cols.size(); ++j) {
    if (dst.columns[j].type != T_NOTE) continue;
    const ColumnData d = row_column(src, cols[j], data, len);
    note_size[j] = d.null ? 4 : d.size;
    total += std::max<size_t>(4, (note_size[j] + 1) & ~size_t(1));
  }
  std::vector<size_t> limit(cols.size(), SIZE_MAX);
  if (dst.notes && total > kMaxRowLength) {
    size_t excess = total - kMaxRowLength;
    const auto room = [&](size_t j) { return std::max<size_t>(4, (note_size[j] + 1) & ~size_t(1)); };
    size_t cut_at = cols.size();
    for (size_t j = cols.size(); j-- > 0 && cut_at == cols.size();)
      if (dst.columns[j].type == T_NOTE && room(j) >= excess + 4) cut_at = j;
    for (size_t j = cols.size(); j-- > 0 && excess > 0;) {
      if (dst.columns[j].type != T_NOTE || (cut_at < cols.size() && j != cut_at) || room(j) <= 4) continue;
      const size_t keep = room(j) >= excess + 4 ? (room(j) - excess) & ~size_t(1) : 4;
      excess -= std::min(excess, room(j) - keep);
      limit[j] = keep;
      storage_warning(e, "-WARNING- Column " + name_of(dst, j) + " will be truncated");
    }
  }
  size_t out = row_init(dst, row);
  for (size_t j = 0; j < cols.size(); ++j) {
    const size_t i = cols[j];
    const ColumnData d = row_column(src, i, data, len);
    if (d.null) continue;
    const int type = src.columns[i].type;
    if (type == T_TEXT || type == T_NOTE) {
      size_t n = type == T_TEXT ? std::min(d.size, size_t(src.columns[i].length)) : std::min(d.size, limit[j]);
      row_store_chars(e, dst, j, row, out, std::string_view(reinterpret_cast<const char*>(d.data), n));
      continue;
    }
    std::memcpy(row + dst.columns[j].offset, d.data, std::min<size_t>(d.size, dst.columns[j].width));
  }
  return dst.notes ? row_with_slack(dst, row, out) : out;
}

// The source rows: a selection of its own on a table or view, or a row pointer's.
struct Source {
  int table = -1;
  std::string name;
  Selection own;
  CondRun cond;
  Selection* sel = nullptr;
};

}  // namespace

void op_project(Engine& e, const ProjectOperands& o) {
  Storage& s = e.storage;
  if (!s.open) return set_error(e, kMsgNoDatabase);
  if (command_lock_start(e, kLockProject) != 0) return;
  const std::string new_name = o.new_table.text;
  int existing = -1;
  if (find_table(e, new_name, &existing) != kTableMissing) {
    fail(e, kMsgNameInUse, new_name);
    return end_command(e);
  }

  Source src;
  if (o.source.pointer != 0) {
    RowPointer* p = row_pointer(e, o.source.pointer);
    if (!p || !p->set || p->sel.table < 0) {
      fail(e, kMsgNoSuchTable, "#" + std::to_string(o.source.pointer));
      return end_command(e);
    }
    src.table = p->sel.table;
    src.sel = &p->sel;
  } else if (find_table(e, o.source.table.text, &src.table) == kTableMissing) {
    fail(e, kMsgNoSuchTable, o.source.table.text);
    return end_command(e);
  }
  src.name = catalog_name_text(table_def(s, src.table) + kTdName);
  if (!check_access(e, src.table, AccessKind::Read)) return end_command(e);

  const TableLayout src_layout = table_layout(e, src.table);
  std::vector<size_t> cols;
  if (result_columns(e, src_layout, o.columns, cols) != 0) return end_command(e);
  if (table_count(s) >= kMaxTables) {
    set_error(e, kMsgTooManyTables);
    return end_command(e);
  }
  if (column_count(s) + int(cols.size()) > kMaxColumns) {
    set_error(e, kMsgTooManyColumns);
    return end_command(e);
  }
  size_t width = 0;
  for (size_t i : cols) width += src_layout.columns[i].width;
  if (width > kMaxRowLength) {
    set_error(e, kMsgRowOver4096);
    return end_command(e);
  }

  // The rows are found before the table is made: with a sort list an empty selection leaves
  // no table, without one an empty table.
  const bool sorted = !o.order.empty();
  bool any = false;
  if (src.sel) {
    selection_restart(e, *src.sel);
  } else {
    if (cond_run_open(e, src.cond, o.where.header, o.where.bytes, src.table) != 0) return end_command(e);
    SortOrder order;
    for (const SortKey& k : o.order) order.push_back(SortBy{k.column, k.descending});
    SelectOptions opt;
    opt.warn_empty = false;
    if (open_selection(e, src.own, src.table, &src.cond, sorted ? &order : nullptr, opt) != 0) {
      close_selection(e, src.own);
      return end_command(e);
    }
    src.sel = &src.own;
  }
  struct Closer {
    Engine& e;
    Source& s;
    ~Closer() {
      if (s.sel == &s.own) close_selection(e, s.own);
    }
  } closer{e, src};
  any = selection_next(e, *src.sel) == 1;
  if (!any) {
    if (src.sel->failed) return end_command(e);
    show_warning(e, kMsgSelectionFailed, "-WARNING- No rows satisfy the where clause");
    if (sorted) return end_command(e);
  }

  const std::vector<ColumnSpec> specs = result_specs(e, src.table, src_layout, cols, new_name);
  const int t = create_table(e, new_name, specs, false);
  if (t < 0) return end_command(e);
  std::memcpy(table_def(s, t) + kTdReadPassword, table_def(s, src.table) + kTdReadPassword, 8);
  std::memcpy(table_def(s, t) + kTdModifyPassword, table_def(s, src.table) + kTdModifyPassword, 8);
  if (s.multi_user) write_table_def(e, t);
  grant_to_user(e, new_name);
  if (lock_table(e, kLockProject.name, t) != 0) return end_command(e);
  end_command(e);
  if (!any) return;  // the empty table stays; the warning was the message

  const TableLayout dst = table_layout(e, t);
  TableInfo info = table_info_load(e, t);
  int32_t made = 0;
  {
    AppendStream stream;
    open_append(e, stream, info);
    std::vector<uint8_t> row(kMaxRowLength);
    for (bool more = any; more; more = selection_next(e, *src.sel) == 1) {
      const size_t len = build_result_row(e, src_layout, cols, src.sel->data, src.sel->length, dst, row.data());
      insert_row(e, info, stream, row.data(), len);
      ++made;
      if (made % kPollRows == 0 && abort_prompt(e)) break;
    }
    close_append(e, stream);
  }
  table_info_store(e, info);
  if (s.multi_user) write_table_def(e, t);
  show_note(e, " Successful PROJECT operation, " + std::to_string(made) + " row(s) generated");
}

}  // namespace zent
