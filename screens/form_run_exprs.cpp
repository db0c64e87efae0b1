// Expressions of a form table (values, lookups), defaults, computed columns and new rows.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "console/console.h"
#include "engine/engine.h"
#include "expr/code_runner.h"
#include "expr/compiler/compiler.h"
#include "expr/conditions/conditions.h"
#include "screens/form_run_internal.h"
#include "storage/computed/computed.h"
#include "storage/rows/rows_format.h"
#include "storage/rows/rows_source.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/formats.h"
#include "values/temp_area.h"
#include "values/variables.h"

namespace zent {

namespace {

// The row buffer of table t as the row expressions and lookup conditions read.
struct BufferRow {
  TableRow row;
  BufferRow(FormRun& run, int t) : row(run.e, run.def(t).table) {
    row.set_row(run.run(t).row.data.data(), run.run(t).row.len);
  }
};

// Only `text` is folded to upper case, so `word` must be given in capitals: "#time" matches
// "#TIME". The lengths are compared first, so "#PIX" is not taken for "#PI".
bool is_keyword(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

// A constant default read as a value of `type`; #TIME, #DATE and #PI the system variable
// converted. nullptr for #DUP (the caller copies) or a text that does not read.
ValueRef default_value(FormRun& run, std::string_view text, int type) {
  Engine& e = run.e;
  if (is_keyword(text, "#TIME") || is_keyword(text, "#DATE") || is_keyword(text, "#PI")) {
    const ValueRef v = var_find(e, text);
    // A system variable that does not exist gives a typed null, not nullptr, so callers store a
    // null instead of skipping the field.
    if (!v) return null_of(e, int16_t(type));
    // Text targets are handled before the numeric conversion and take the value's text form.
    if (is_text_type(int16_t(type))) return make_text(e, value_to_text(e, v));
    uint8_t out[8] = {};
    if (value_type(v) == type) return v;
    if (convert_numeric(e, v, int16_t(type), out)) return temp_new(e, int16_t(type), out, 0);
    return null_of(e, int16_t(type));
  }
  // form_new_row copies #DUP itself before it gets here; for a lookup's default the nullptr makes
  // eval_expr store a null.
  if (is_keyword(text, "#DUP")) return nullptr;
  return text_to_value(e, text, int16_t(type));
}

// Stores the result of expression `x` in its variable, or in its column of the current row buffer
// of table `t`. A column index outside the layout is ignored.
void store_target(FormRun& run, int t, const FormExpr& x, const uint8_t* v) {
  Engine& e = run.e;
  if (x.variable || x.column < 0) {
    var_assign(e, x.target, v);
    return;
  }
  FormTableRun& tr = run.run(t);
  if (size_t(x.column) >= tr.row.layout.columns.size()) return;
  const size_t c = size_t(x.column);
  const ColumnData before = row_column(tr.row.layout, c, tr.row.data.data(), tr.row.len);
  // The old bytes are copied because the store below writes into the same row buffer.
  const std::vector<uint8_t> old(before.data, before.data + before.size);
  const bool was_null = before.null;
  // A value the column cannot take leaves a null there, not the old value.
  if (!row_store_value(e, tr.row.layout, c, tr.row.data.data(), tr.row.len, v))
    row_store_null(e, tr.row.layout, c, tr.row.data.data(), tr.row.len);
  // Only a value that differs counts as a change of the row.
  const ColumnData after = row_column(tr.row.layout, c, tr.row.data.data(), tr.row.len);
  // Null flag, size and bytes must all match. An expression that gives 5 again over a stored 5
  // thus leaves the row unchanged, and moving through rows does not ask for a save. The empty case
  // avoids a memcmp on what may be a null pointer.
  const bool same = after.null == was_null && after.size == old.size() &&
                    (old.empty() || std::memcmp(after.data, old.data(), old.size()) == 0);
  if (!same) mark_changed(run, t, x.column);
}

// Runs the compiled code of `x` against the row buffer. nullptr means that no value was produced,
// which eval_expr reports as an error; a null result comes back as a typed null and is stored.
ValueRef run_value(FormRun& run, int t, const FormExpr& x) {
  Engine& e = run.e;
  if (x.code.size() < 2) return nullptr;
  BufferRow br(run, t);
  RowScope scope(e, &br.row);
  // The expected type belongs to the current call depth, so it is opened to any type for this call
  // and then put back for the code that was already running there.
  uint8_t& expect = e.vm.expect_type[size_t(e.vm.depth)];
  const uint8_t saved = expect;
  expect = kAnyType;
  const InvokeResult r = call_code(e, expr_code(x.code.data()));
  expect = saved;
  if (r.kind != ResultKind::Value) return nullptr;
  return r.value ? r.value : null_of(e, int16_t(x.type));
}

}  // namespace

// Relies on the `found` flags left by the last run of each lookup, so the expressions must have
// been evaluated for the current row first.
bool required_lookup_failed(const FormRun& run, int t) {
  for (const FormExpr& x : run.f.tables[size_t(t)].exprs)
    if (x.kind != 1 && x.required && !x.found) return true;
  return false;
}

// Does nothing while `searching` is set; form_new_row sets that flag to fill a row without making
// it dirty.
void mark_changed(FormRun& run, int t, int layout_index) {
  if (run.searching) return;
  FormTableRun& tr = run.run(t);
  edit_row_mark_changed(tr.row, size_t(layout_index));
  tr.dirty = true;
}

// Runs lookup expression x; the found flag set, the warning shown (once per failed row).
bool run_lookup_expr(FormRun& run, int t, FormExpr& x) {
  Engine& e = run.e;
  LookupSet& set = run.def(t).lookups;
  if (x.lookup < 0 || size_t(x.lookup) >= set.size()) return false;
  const Lookup& l = set.at(size_t(x.lookup));
  // Read before the lookup runs. If lookup 2 reuses lookup 0 and that one has already failed, its
  // warning was shown then and is not repeated for lookup 2.
  const bool reused_failed = l.reuses >= 0 && set.at(size_t(l.reuses)).ran && !set.at(size_t(l.reuses)).found;
  BufferRow br(run, t);
  // Negative is an error with a pending message, 1 is a row found, and anything else is no row.
  const int r = set.run(e, x.lookup, &br.row);
  if (r < 0) {
    prompt_pending_error(run);
    x.found = false;
    return false;
  }
  x.found = r == 1;
  if (!x.found && !reused_failed) {
    if (x.required) {
      prompt_any_key(run, "-WARNING- Required lookup did not succeed - press [ESC] to continue", true);
    } else {
      beep(e);
      prompt_show(run, "-WARNING- No row found for lookup", true);
    }
  }
  return x.found;
}

void eval_expr(FormRun& run, int t, int ei) {
  Engine& e = run.e;
  FormTable& ft = run.def(t);
  if (ei < 0 || size_t(ei) >= ft.exprs.size()) return;
  FormExpr& x = ft.exprs[size_t(ei)];
  // Values made on the way live in the temporary area, so they must be stored before the reset at
  // the end.
  const TempMark mark = temp_mark(e);
  if (x.kind == 1) {
    const ValueRef v = run_value(run, t, x);
    if (v) store_target(run, t, x, v);
    else prompt_pending_error(run);
  } else if (x.kind == kLookupValue) {
    if (run_lookup_expr(run, t, x)) {
      store_target(run, t, x, lookup_value(e, ft.lookups.at(size_t(x.lookup))));
    } else {
      // Without a row the target takes the default, or null if there is none or it does not read,
      // so a value from an earlier lookup does not stay behind.
      ValueRef v = x.has_default ? default_value(run, x.default_text, x.type) : nullptr;
      store_target(run, t, x, v ? v : null_of(e, int16_t(x.type)));
    }
  }
  temp_reset(e, mark);
}

// Expressions run in definition order, each reading the row buffer as the ones before left it, so
// a later one can use an earlier one's column.
void eval_table_exprs(FormRun& run, int t) {
  FormTable& ft = run.def(t);
  ft.lookups.new_round();
  for (size_t i = 0; i < ft.exprs.size(); ++i)
    if (ft.exprs[i].kind != kLookupRow) eval_expr(run, t, int(i));
}

void compute_table(FormRun& run, int t) {
  FormTableRun& tr = run.run(t);
  if (!tr.computed) {
    tr.computed = std::make_shared<ComputedList>();
    if (prepare_computed(run.e, tr.info, *tr.computed) < 0) {
      prompt_pending_error(run);
      return;
    }
  }
  if (tr.computed->entries.empty()) return;
  if (compute_columns(run.e, *tr.computed, tr.row.data.data(), tr.row.len) < 0) prompt_pending_error(run);
}

// Fills the new row in a fixed order: defaults, link columns, expressions, computed columns. Each
// step can read what the earlier ones stored, and a link value replaces a default in the same
// column.
void form_new_row(FormRun& run, int t) {
  Engine& e = run.e;
  FormTable& ft = run.def(t);
  FormTableRun& tr = run.run(t);
  std::vector<uint8_t> prev;
  size_t prev_len = 0;
  const bool had_prev = tr.has_row() || !tr.rows.empty();
  // The current row is copied before edit_row_new reuses its buffer; #DUP defaults read from this
  // copy.
  if (tr.has_row()) {
    prev.assign(tr.row.data.begin(), tr.row.data.begin() + long(tr.row.len));
    prev_len = tr.row.len;
  }
  edit_row_new(e, tr.row, ft.table);
  tr.rows.push_back(FormRowRef{});
  tr.current = int(tr.rows.size()) - 1;
  tr.link_changes.clear();
  region_follow(run, t);
  const TempMark mark = temp_mark(e);
  for (const FormField& f : ft.fields) {
    if (f.default_text.empty()) continue;
    if (is_keyword(f.default_text, "#DUP")) {
      // With no earlier current row to copy from, the column stays as edit_row_new left it.
      if (f.variable || !had_prev || prev.empty() || f.column < 0) continue;
      const ValueRef v = row_value(e, tr.row.layout, size_t(f.column), prev.data(), prev_len);
      row_store_value(e, tr.row.layout, size_t(f.column), tr.row.data.data(), tr.row.len, v);
      continue;
    }
    const ValueRef v = default_value(run, f.default_text, f.type);
    // A default that does not read is skipped, and the column or variable keeps what it had.
    if (!v) continue;
    if (f.variable) var_assign(e, f.name, v);
    else if (f.column >= 0 && size_t(f.column) < tr.row.layout.columns.size())
      row_store_value(e, tr.row.layout, size_t(f.column), tr.row.data.data(), tr.row.len, v);
  }
  // Link columns take the upper rows' values.
  const int last = std::min<int>(ft.link_end[kMaxFormTables - 1], int(run.f.links.size()));
  // The end is capped at the number of links: with link_begin 2, an end of 5 and 4 links, pairs 2
  // and 3 are visited.
  for (int p = ft.link_begin; p < last; ++p) {
    const LinkPair& lp = run.f.links[size_t(p)];
    // Only tables above this one supply values; an upper table without a current row leaves the
    // column alone.
    if (lp.upper_table < 0 || lp.upper_table >= t) continue;
    FormTableRun& up = run.run(lp.upper_table);
    if (!up.has_row()) continue;
    const ValueRef v = row_value(e, up.row.layout, size_t(lp.upper_column), up.row.data.data(), up.row.len);
    row_store_value(e, tr.row.layout, size_t(lp.column), tr.row.data.data(), tr.row.len, v);
  }
  temp_reset(e, mark);
  // The flag is saved because a row may be made while a search is already on, and that search must
  // go on afterwards.
  const bool searching = run.searching;
  run.searching = true;  // nothing of a new row counts as changed yet
  eval_table_exprs(run, t);
  compute_table(run, t);
  run.searching = searching;
  tr.dirty = false;
  draw_table(run, t);
}

}  // namespace zent
