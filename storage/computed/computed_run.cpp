// Preparing computed columns for a command and computing them into rows.
#include <algorithm>
#include <cstring>

#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "expr/code_runner.h"
#include "expr/compiler/compiler.h"
#include "messages/messages.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/computed/computed.h"
#include "storage/computed/computed_internal.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/rows/rows_source.h"
#include "storage/views/view_catalog.h"
#include "values/constants.h"
#include "values/temp_area.h"

namespace zent {

namespace {

// Counts 8 bytes for each name in the table's computed expressions, variables included. The test
// in computed_closure is >=, so 199 names (1592 bytes) pass and 200 (1600) are fatal.
constexpr size_t kClosureNameBytes = 1600;

std::string table_name_of(const Engine& e, int t) { return catalog_name_text(table_def(e.storage, t) + kTdName); }

// The layout indexes of the table's columns among the expression's column names.
std::vector<int> uses_of(const TableLayout& l, const StoredExpression& x) {
  // The result holds layout indexes, not directory indexes, in order of first mention and without
  // repeats. Variables are skipped, and a name that matches no column of the table is dropped
  // without an error.
  std::vector<int> uses;
  for (const ExprName& n : x.names) {
    if (n.variable()) continue;
    for (size_t i = 0; i < l.columns.size(); ++i)
      if (catalog_name_equal(std::string_view(l.columns[i].name.data(), 8), n.text())) {
        if (std::find(uses.begin(), uses.end(), int(i)) == uses.end()) uses.push_back(int(i));
        break;
      }
  }
  return uses;
}

bool compile_entry(Engine& e, const StoredExpression& x, ComputedEntry& entry) {
  entry.code.assign(kWorkAreaSize, 0);
  if (!expr_compile_value(e, x.text(), entry.code.data(), entry.code.size())) return false;
  // The code begins with a 16-bit length that does not count its own two bytes: a length of 30
  // keeps 32 bytes of the work area.
  const size_t used = size_t(rd16(entry.code.data())) + 2;
  entry.code.resize(std::max<size_t>(used, 2));
  return true;
}

// A column after the computed columns of the list that it names; list order otherwise and
// inside a cycle.
void order_by_dependencies(std::vector<ComputedEntry>& entries) {
  // Repeatedly places the first entry whose prerequisites are all placed. With A using B and B
  // using nothing, the list A, B becomes B, A, because A is not ready in the first round.
  const size_t n = entries.size();
  std::vector<bool> placed(n, false);
  std::vector<ComputedEntry> ordered;
  ordered.reserve(n);
  auto ready = [&](size_t i) {
    for (size_t j = 0; j < n; ++j) {
      // An entry that names its own column does not wait for itself. Placed entries are skipped,
      // which also keeps this test away from entries already moved out.
      if (j == i || placed[j]) continue;
      const int dep = int(entries[j].layout_index);
      if (std::find(entries[i].uses.begin(), entries[i].uses.end(), dep) != entries[i].uses.end()) return false;
    }
    return true;
  };
  while (ordered.size() < n) {
    size_t pick = n;
    for (size_t i = 0; i < n && pick == n; ++i)
      if (!placed[i] && ready(i)) pick = i;
    // Reached with pick still n when the entries left wait on each other. Taking the first
    // unplaced one breaks the cycle and guarantees that each round places an entry, so the outer
    // loop ends.
    for (size_t i = 0; i < n && pick == n; ++i)
      if (!placed[i]) pick = i;
    placed[pick] = true;
    ordered.push_back(std::move(entries[pick]));
  }
  entries = std::move(ordered);
}

void start_list(Engine& e, const TableInfo& t, ComputedList& out) {
  out.table = t.index;
  out.layout = table_layout(e, t.index);
  // A list may be used again for another table, so entries from an earlier preparation must go
  // before any early return of the callers.
  out.entries.clear();
  out.row.set_table(e, t.index);
}

}  // namespace

// Evaluates one compiled expression against the given row. A null pointer means that the
// evaluation gave no usable result; an expression whose value is merely absent yields the generic
// null instead, so callers can tell the two apart.
uint8_t* run_computed(Engine& e, const uint8_t* code, TableRow& row) {
  RowScope scope(e, &row);
  uint8_t& expect = e.vm.expect_type[size_t(e.vm.depth)];
  const uint8_t saved = expect;
  // Any result type is accepted here because compute_columns checks it against the column
  // afterwards. The slot belongs to the current call depth and is put back after the call, so the
  // surrounding code keeps its own expectation.
  expect = kAnyType;
  const InvokeResult r = call_code(e, expr_code(code));
  expect = saved;
  switch (r.kind) {
    case ResultKind::Value: return r.value ? r.value : generic_null(e);
    case ResultKind::True: return bool_value(e, true);
    case ResultKind::False: return bool_value(e, false);
    default: return nullptr;
  }
}

// Returns the number of entries ready to compute, 0 when the table has no computed columns, or -1
// on failure. The columns are counted first, so a table without any never reads the stored
// expressions.
int prepare_computed(Engine& e, const TableInfo& t, ComputedList& out) {
  start_list(e, t, out);
  int computed = 0;
  // A negative type in the column definition marks a computed column.
  for (const ColumnLayout& c : out.layout.columns)
    if (cd_type(column_def(e.storage, c.column)) < 0) ++computed;
  if (computed == 0) return 0;
  if (computed > kMaxComputedColumns) {
    set_error(e, kMsgTooManyColumns);
    return -1;
  }
  const std::string table = table_name_of(e, t.index);
  for (const CompcolsRow& r : read_compcols(e)) {
    if (!catalog_name_equal(r.table, table)) continue;
    // The column count serves as "not found": a stored row whose column is no longer in the table
    // is passed over.
    size_t index = out.layout.columns.size();
    for (size_t i = 0; i < out.layout.columns.size(); ++i)
      if (catalog_name_equal(std::string_view(out.layout.columns[i].name.data(), 8), r.column)) {
        index = i;
        break;
      }
    if (index == out.layout.columns.size()) continue;
    const int column = out.layout.columns[index].column;
    if (cd_type(column_def(e.storage, column)) >= 0) continue;  // left by an older definition
    // The first stored row for a column wins; later rows for the same column are ignored.
    if (std::any_of(out.entries.begin(), out.entries.end(), [&](const ComputedEntry& x) { return x.column == column; }))
      continue;
    ComputedEntry entry;
    entry.column = column;
    entry.layout_index = index;
    if (!r.readable || !compile_entry(e, r.expr, entry)) {
      show_error_text(e, "The expression of computed column " + r.column + " of table " + table +
                             (r.readable ? " does not compile" : " cannot be read"));
      // Entries compiled so far are dropped too, so a failed preparation never leaves a partial
      // list that could be run.
      out.entries.clear();
      return -1;
    }
    entry.uses = uses_of(out.layout, r.expr);
    out.entries.push_back(std::move(entry));
  }
  // Entries were collected in the order of the stored rows, which says nothing about which column
  // needs another's value.
  order_by_dependencies(out.entries);
  return int(out.entries.size());
}

// Finds the computed columns that depend on the changed columns, directly or through other
// computed columns, and compiles just those. `changed` holds directory indexes. Unlike
// prepare_computed, an unreadable or uncompilable expression is a fatal error here.
int computed_closure(Engine& e, const TableInfo& t, const std::vector<int>& changed, ComputedList& out) {
  start_list(e, t, out);
  const std::string table = table_name_of(e, t.index);
  const std::vector<CompcolsRow> rows = read_compcols(e);

  struct Candidate {
    size_t index;
    // Points into `rows`, which must stay alive and unchanged until the entries are built.
    const CompcolsRow* row;
  };
  std::vector<Candidate> candidates;
  size_t name_bytes = 0;
  for (size_t i = 0; i < out.layout.columns.size(); ++i) {
    const ColumnLayout& c = out.layout.columns[i];
    if (cd_type(column_def(e.storage, c.column)) >= 0) continue;
    const CompcolsRow* r = find_compcols_row(rows, table, std::string_view(c.name.data(), 8));
    if (!r) continue;
    // Applies to each computed column with a stored row, even one that would turn out not to
    // depend on the change.
    if (!r->readable) fatal_error(e, kFatalWorkAreaTooSmall);
    name_bytes += 8 * r->expr.names.size();
    candidates.push_back({i, r});
  }
  if (name_bytes >= kClosureNameBytes) fatal_error(e, kFatalWorkAreaTooSmall);

  std::vector<std::string> list;
  for (int column : changed) list.push_back(catalog_name_text(column_def(e.storage, column) + kCdName));
  std::vector<bool> taken(candidates.size(), false);
  // Repeats until a pass adds nothing. If A changed, B uses A and C uses B, with C ahead of B, the
  // first pass takes B, the second takes C and the third ends the loop.
  for (bool added = true; added;) {
    added = false;
    for (size_t k = 0; k < candidates.size(); ++k) {
      if (taken[k]) continue;
      const StoredExpression& x = candidates[k].row->expr;
      const bool depends = std::any_of(x.names.begin(), x.names.end(), [&](const ExprName& n) {
        return !n.variable() && std::any_of(list.begin(), list.end(), [&](const std::string& c) {
                 return catalog_name_equal(c, n.text());
               });
      });
      if (!depends) continue;
      taken[k] = true;
      added = true;
      // The taken column now counts as changed itself, which is how indirect dependents are found.
      list.push_back(std::string(catalog_name_text(
          reinterpret_cast<const uint8_t*>(out.layout.columns[candidates[k].index].name.data()))));
    }
  }
  for (size_t k = 0; k < candidates.size(); ++k) {
    if (!taken[k]) continue;
    ComputedEntry entry;
    entry.layout_index = candidates[k].index;
    entry.column = out.layout.columns[entry.layout_index].column;
    if (!compile_entry(e, candidates[k].row->expr, entry)) fatal_error(e, kFatalWorkAreaTooSmall);
    entry.uses = uses_of(out.layout, candidates[k].row->expr);
    out.entries.push_back(std::move(entry));
  }
  order_by_dependencies(out.entries);
  return int(out.entries.size());
}

// Stores each result into the row before the next expression runs, so the list must already be in
// dependency order. On failure the columns computed earlier stay written in `row`, and `len` may
// have changed.
int compute_columns(Engine& e, ComputedList& list, uint8_t* row, size_t& len) {
  if (list.entries.empty()) return 0;
  TableRow& source = list.row;
  for (const ComputedEntry& entry : list.entries) {
    const ColumnLayout& c = list.layout.columns[entry.layout_index];
    const TempMark mark = temp_mark(e);
    // Set again for each entry because the previous store may have changed the length, and this
    // expression may read the column just stored.
    source.set_row(row, len);
    const ValueRef v = run_computed(e, entry.code.data(), source);
    if (!v) {
      temp_reset(e, mark);
      // An error already raised by the expression is more specific and is kept.
      if (e.vm.pending_error == 0) set_error(e, kMsgSelectionFailed);
      return -1;
    }
    bool stored = false;
    // A null is stored without asking result_assignable, so its type need not match the column's.
    if (is_data_type(value_type(v)) && is_null(v)) {
      row_store_null(e, list.layout, entry.layout_index, row, len);
      stored = true;
    } else if (result_assignable(value_type(v), c.type)) {
      stored = row_store_value(e, list.layout, entry.layout_index, row, len, v);
    }
    // The value may lie in the temporary area, so the area is released only after the store.
    temp_reset(e, mark);
    if (!stored) return not_assignable(e, c.type);
  }
  return 0;
}

// Gives the expression text of a computed column, or an empty string for an ordinary column or one
// without a usable expression. For a view's column the text is looked up under the base table that
// supplies it.
std::string computed_text(Engine& e, int table, int column) {
  Storage& s = e.storage;
  const std::string name = catalog_name_text(column_def(s, column) + kCdName);
  int base = table, base_column = column;
  if (td_row_count(table_def(s, table)) == kViewRowCount) {
    base = -1;
    const std::vector<int> listed = view_listed_tables(e, table);
    for (int t = 0; t < table_count(s) && base < 0; ++t) {
      // Walking the tables by index and testing membership makes the first match in catalog order
      // win, whatever the order of the view's own list. Listed views are skipped.
      if (std::find(listed.begin(), listed.end(), t) == listed.end()) continue;
      if (td_row_count(table_def(s, t)) == kViewRowCount) continue;
      int c = -1;
      // A name beginning with '#' is never matched to a base table, so for a view it ends in the
      // fatal error below.
      if (find_column(e, name, t, &c) == 1 && name.rfind('#', 0) != 0) {
        base = t;
        base_column = c;
      }
    }
    if (base < 0) fatal_error(e, kFatalWorkAreaTooSmall);
  }
  if (cd_type(column_def(s, base_column)) >= 0) return {};
  std::string text;
  const std::vector<CompcolsRow> rows = read_compcols(e);
  if (!computed_expression(rows, table_name_of(e, base), catalog_name_text(column_def(s, base_column) + kCdName), text))
    return {};
  return text;
}

// Translates layout indexes into directory indexes, the form that computed_closure takes for its
// changed columns. The result is empty when the column has no readable expression. Views are not
// resolved here.
std::vector<int> computed_uses(Engine& e, int table, int column) {
  std::vector<int> out;
  const std::vector<CompcolsRow> rows = read_compcols(e);
  const CompcolsRow* r = find_compcols_row(rows, table_name_of(e, table),
                                           catalog_name_text(column_def(e.storage, column) + kCdName));
  if (!r || !r->readable) return out;
  const TableLayout l = table_layout(e, table);
  for (int i : uses_of(l, r->expr)) out.push_back(l.columns[size_t(i)].column);
  return out;
}

}  // namespace zent
