// Opening a view for reading: its tables, its condition, the terms, the plan.
#include "selection/views/view_read.h"

#include <algorithm>
#include <cstring>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "expr/code_runner.h"
#include "expr/compiler/compiler.h"
#include "messages/messages.h"
#include "selection/views/view_read_internal.h"
#include "selection/views/views_hooks.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows_format.h"
#include "storage/views/view_catalog.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace zent {

namespace {

int fail(Engine& e, int error, std::string_view name = {}) {
  if (!name.empty()) set_message_arg(e, name, 1);
  set_error(e, error);
  return -1;
}

// The index in the layout of the column with this name, or -1.
int view_column(const TableLayout& l, std::string_view name) {
  for (size_t i = 0; i < l.columns.size(); ++i)
    if (catalog_name_equal(std::string_view(l.columns[i].name.data(), 8), name)) return int(i);
  return -1;
}

// A key on base column b serves lookups of view column v's values: same type, and a TEXT
// no wider than the view's (a value cut to the view's width would not find its key).
bool key_serves(const ColumnLayout& b, const ColumnLayout& v, int32_t key) {
  if (key <= 0 || b.type != v.type || b.type == T_NOTE) return false;
  return b.type != T_TEXT || b.length <= v.length;
}

// The terms of one condition, their view columns and whether their value can serve a lookup.
void collect_terms(Engine& e, ViewRead& r, const CondView* cond, std::vector<ViewPlanTerm>& plan_terms) {
  if (!cond) return;
  std::vector<EarlyTerm> found;
  view_early_terms(*cond, found);
  for (EarlyTerm& t : found) {
    ViewPlanTerm p;
    p.op = t.op;
    bool known = true;
    for (const std::string& n : t.names) {
      const int c = view_column(r.layout, n);
      if (c < 0) known = false;
      else p.columns.push_back(c);
    }
    if (!known) continue;  // a name no level fills: left to the whole condition
    p.left = t.left.empty() ? -1 : view_column(r.layout, t.left);
    if (p.left >= 0 && (t.op == kTermEq || t.op == kTermIsNull)) {
      if (p.columns.size() > 1) {
        // The value depends on further columns and can only be made during the read. If that fails
        // for a combination, start_level reads the chain for it instead.
        p.lookup = t.op == kTermEq && !t.right.empty();
      } else {
        // The value needs no second column, so it is made here as a trial and dropped: a term
        // whose value cannot be made must not be planned as a lookup. The trial runs on the
        // combined row, which open_view has to set up first.
        KeyValue kv = 0;
        p.lookup = term_key_value(e, r, t, r.layout, size_t(p.left), &kv);
      }
    }
    // Both lists grow together, because the plan names a term by its index in plan_terms and the
    // levels use the same index in r.terms.
    r.terms.push_back(std::move(t));
    plan_terms.push_back(std::move(p));
  }
}

// Returns 0 both when the view has no condition and when it compiled, -1 on failure. A limit of 0
// makes view_next end before the first row.
int compile_condition(Engine& e, ViewRead& r, std::string_view view_name) {
  std::string text;
  const int has = view_condition_text(e, view_name, text);
  if (has < 0) return -1;
  if (has == 0) return 0;
  r.condition_form.assign(kWorkAreaSize, 0);
  CompileInfo info;
  if (!expr_compile(e, kModeWhere, text, r.condition_form.data(), r.condition_form.size(), &info) ||
      !cond_read(r.condition_form.data(), info.size, r.condition)) {
    return fail(e, kMsgViewConditionUnusable);
  }
  r.has_condition = true;
  r.limit = r.condition.has_limit() ? cond_limit_value(e, r.condition.limit_text) : -1;
  return 0;
}

}  // namespace

// Meaningful after view_next has delivered a row. The order is that of the plan, not of the view's
// table list, so the positions fit only a read with the same join order.
std::vector<int32_t> ViewRead::positions() const {
  std::vector<int32_t> p;
  for (const ViewLevel& l : levels) p.push_back(l.current);
  return p;
}

// Lists the tables with the columns they supply, compiles the view's condition, collects the
// terms, plans, and then moves the listed levels into join order.
int open_view(Engine& e, ViewRead& r, const TableInfo& view, const CondView* command_condition) {
  close_view(e, r);
  const std::string name = catalog_name_text(reinterpret_cast<const uint8_t*>(view.name.data()));
  std::vector<ViewSource> sources;
  if (!view_sources(e, name, sources)) return fail(e, kMsgNoViews);
  const std::vector<std::string> tables = view_table_names(sources);
  if (tables.empty() || tables.size() > size_t(kMaxViewTables)) return fail(e, kMsgViewConditionUnusable);

  // From here on the read counts as open, so each failure below closes it before returning.
  r.view = view.index;
  r.layout = table_layout(e, view.index);
  r.row.assign(size_t(kMaxRowLength) + kNoteSlack, 0);
  r.row_len = row_init(r.layout, r.row.data());
  r.combined.set_table(e, view.index);
  // view_next stops only on an error that differs from this one, so an error left from before does
  // not end the read.
  r.baseline_error = e.vm.pending_error;

  // The levels in list order, each with the view columns it supplies.
  std::vector<ViewLevel> listed(tables.size());
  std::vector<ViewPlanTable> plan_tables(tables.size());
  std::vector<std::vector<std::pair<int, int>>> supplies(tables.size());  // (base, view) in table order
  for (size_t k = 0; k < tables.size(); ++k) {
    ViewLevel& l = listed[k];
    if (find_table(e, tables[k], &l.table) != kTableFound) {
      close_view(e, r);
      return fail(e, kMsgNoSuchTable, tables[k]);
    }
    if (!view_may_read(e, l.table)) {
      close_view(e, r);
      return -1;
    }
    flush_streams(e, l.table);  // rows up to the last row are in the file, for the windows
    l.info = table_info_load(e, l.table);
    l.layout = table_layout(e, l.table);
    // Both limits stay fixed for the whole read: key positions above last_row are skipped, and
    // windows and pages are not used for rows beyond cap.
    l.last_row = l.info.last_row;
    l.cap = data_end(e.storage);
    for (const ViewSource& s : sources) {
      if (!catalog_name_equal(s.table, tables[k])) continue;
      const int v = view_column(r.layout, s.column);
      const int b = view_column(l.layout, s.column);
      if (v < 0 || b < 0) {
        close_view(e, r);
        return fail(e, kMsgColumnNotInTable, s.column);
      }
      // A repeated pair would count as two join columns in the plan and lower the expected rows
      // twice.
      if (std::none_of(supplies[k].begin(), supplies[k].end(), [&](const auto& p) { return p.second == v; }))
        supplies[k].emplace_back(b, v);
    }
    // Pairs sort by base index first, which gives the table's column order that the planner relies
    // on when it takes the last keyed join column.
    std::sort(supplies[k].begin(), supplies[k].end());
    // A negative count would give a negative step cost and mislead the planner's cut-off.
    plan_tables[k].rows = std::max<int32_t>(0, l.info.row_count);
    for (const auto& [b, v] : supplies[k]) {
      plan_tables[k].columns.push_back(v);
      plan_tables[k].keyed.push_back(
          key_serves(l.layout.columns[size_t(b)], r.layout.columns[size_t(v)],
                     cd_key(column_def(e.storage, l.layout.columns[size_t(b)].column))));
    }
  }

  if (compile_condition(e, r, name) != 0) {
    close_view(e, r);
    return -1;
  }
  std::vector<ViewPlanTerm> plan_terms;
  collect_terms(e, r, command_condition, plan_terms);
  collect_terms(e, r, r.has_condition ? &r.condition : nullptr, plan_terms);

  r.plan = plan_view(plan_tables, plan_terms);
  // The plan has no steps when some table cannot be reached through shared view columns, for
  // example two tables that supply columns 0 and 1 and nothing in common.
  if (r.plan.steps.size() != tables.size()) {
    close_view(e, r);
    return fail(e, kMsgViewConditionUnusable);
  }
  std::vector<bool> filled(r.layout.columns.size(), false);
  for (size_t depth = 0; depth < r.plan.steps.size(); ++depth) {
    const ViewPlanStep& step = r.plan.steps[depth];
    ViewLevel l = std::move(listed[size_t(step.table)]);
    for (const auto& [b, v] : supplies[size_t(step.table)]) {
      // The first table in join order that has a view column fills it; later ones are compared
      // with it. If the first supplies columns 0 and 1 and the second 1 and 2, the second joins on
      // 1 and copies 2.
      if (filled[size_t(v)]) {
        l.join.emplace_back(b, v);
      } else {
        l.copy.emplace_back(b, v);
      }
    }
    for (const auto& [b, v] : supplies[size_t(step.table)]) filled[size_t(v)] = true;
    l.access = step.access;
    l.term = step.term;
    l.key_view = step.key_column;
    // Translates the plan's view column into the table's own column. For a chain it stays -1, as
    // no view column has that index.
    for (const auto& [b, v] : supplies[size_t(step.table)])
      if (v == step.key_column) l.key_column = b;
    for (size_t k = 0; k < r.plan.term_level.size(); ++k)
      if (r.plan.term_level[k] == int(depth)) l.tests.push_back(int(k));
    l.cursor = std::make_unique<RowCursor>();
    r.levels.push_back(std::move(l));
  }
  return int(r.levels.size());
}

// The layout, the row buffer and the combined row keep their old contents; open_view sets them
// again before they are used.
void close_view(Engine&, ViewRead& r) {
  r.view = -1;
  r.levels.clear();
  r.terms.clear();
  r.plan = {};
  r.condition_form.clear();
  r.condition = {};
  r.has_condition = false;
  r.limit = -1;
  r.ordinal = 0;
  r.started = false;
  r.done = false;
}

bool view_values_equal(int type, size_t length, const ColumnData& a, const ColumnData& b) {
  // Missing data counts as null, and a null never equals a value.
  if (a.null || b.null || !a.data || !b.data) return (a.null || !a.data) && (b.null || !b.data);
  switch (type) {
    case T_INTEGER: case T_DATE: case T_TIME: return rd32(a.data) == rd32(b.data);
    case T_REAL: {
      float x, y;
      std::memcpy(&x, a.data, 4);
      std::memcpy(&y, b.data, 4);
      // The number test makes 0 and -0 equal; the bit test lets a NaN equal the same NaN, which
      // the number test would refuse.
      return x == y || rd32(a.data) == rd32(b.data);
    }
    case T_CURRENCY: return std::memcmp(a.data, b.data, 8) == 0;
    case T_DOUBLE: {
      uint64_t x, y;
      std::memcpy(&x, a.data, 8);
      std::memcpy(&y, b.data, 8);
      x &= ~uint64_t(1);
      y &= ~uint64_t(1);
      double dx, dy;
      std::memcpy(&dx, &x, 8);
      std::memcpy(&dy, &y, 8);
      return dx == dy || x == y;
    }
    case T_TEXT: {
      // Bounded by both sizes as well, so that neither value is read past its end.
      const size_t n = std::min({length, a.size, b.size});
      for (size_t i = 0; i < n; ++i)
        if (ascii_upper(a.data[i]) != ascii_upper(b.data[i])) return false;
      return true;
    }
    case T_NOTE: {
      const size_t n = std::min(a.size, b.size);
      for (size_t i = 0; i < n; ++i)
        if (ascii_upper(a.data[i]) != ascii_upper(b.data[i])) return false;
      const ColumnData& longer = a.size > b.size ? a : b;
      for (size_t i = n; i < longer.size; ++i)
        if (int8_t(longer.data[i]) > ' ') return false;
      return true;
    }
    default: return false;
  }
}

}  // namespace zent
