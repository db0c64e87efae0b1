// Enter during ENTER: the master-lookup search over a table's lookup-name fields, the end of
// a row, and the next field or table.
#include <algorithm>

#include "console/console.h"
#include "engine/engine.h"
#include "screens/form_run_internal.h"
#include "storage/rows/rows_source.h"

namespace zent {

namespace {

// Only the first row lookup counts for the search; -1 means the table has none.
int first_row_lookup(const FormTable& ft) {
  for (size_t i = 0; i < ft.exprs.size(); ++i)
    if (ft.exprs[i].kind == kLookupRow) return int(i);
  return -1;
}

// The row lookup of the search: the found row becomes the table's current row, edited.
LoopEnd finish_search(FormRun& run, int t) {
  Engine& e = run.e;
  FormTable& ft = run.def(t);
  const int xi = first_row_lookup(ft);
  if (xi < 0) {
    run.searching = false;
    return LoopEnd::Continue;
  }
  FormExpr& x = ft.exprs[size_t(xi)];
  ft.lookups.new_round();
  FormTableRun& tr = run.run(t);
  // The lookup works on a row built from the edit buffer, that is, on the values the user has just
  // typed.
  TableRow current(e, ft.table);
  current.set_row(tr.row.data.data(), tr.row.len);
  // Below 0 is an error, which includes a lookup number outside the list; 1 is found, and anything
  // else is not found.
  const int r = x.lookup >= 0 && size_t(x.lookup) < ft.lookups.size() ? ft.lookups.run(e, x.lookup, &current) : -1;
  if (r < 0) {
    prompt_pending_error(run);
    return LoopEnd::Continue;
  }
  x.found = r == 1;
  if (x.found) {
    const Lookup& l = ft.lookups.at(size_t(x.lookup));
    // The expression may name another table for the found row; a number outside the form's tables
    // means the searching table itself.
    const int target = x.row_table >= 0 && x.row_table < run.tables() ? x.row_table : t;
    FormTableRun& tt = run.run(target);
    if (!tt.has_row()) {
      tt.rows.push_back(FormRowRef{});
      tt.current = int(tt.rows.size()) - 1;
    }
    // The list entry now refers to the found record and is no longer new, so a later save changes
    // that record instead of adding one.
    tt.rows[size_t(tt.current)] = FormRowRef{l.position, false, false};
    edit_row_load(e, tt.row, run.def(target).table, l.position, l.row.data(), l.row.size());
    tt.dirty = false;
    run.searching = false;
    // Must come before load_lower_tables, which looks for stored lower rows only when entering is
    // off.
    if (target == 0) run.entering = false;
    load_lower_tables(run, target);
    run.field = -1;
    draw_page(run);
    return LoopEnd::Continue;
  }
  // Where a row may not be added, or the lookup is required, searching stays on and the user can
  // only try other values.
  if (!ft.allows_add() || x.required) {
    prompt_any_key(run, "Master lookup fails - Press any key to continue");
    return LoopEnd::Continue;
  }
  // Accepting ends the search and keeps the typed row as a new one; declining leaves the search
  // on.
  if (prompt_ask(run, "Master lookup fails - [ENTER] to add, [ESC] to continue")) {
    run.searching = false;
    run.field = -1;
  }
  return LoopEnd::Continue;
}

}  // namespace

bool takes_part_in_search(const FormRun& run, int t) {
  const FormTable& ft = run.f.tables[size_t(t)];
  return !ft.lookup_names.empty() && first_row_lookup(ft) >= 0;
}

// Searching is on only during ENTER, while a new master row is being entered, and for a table with
// both lookup names and a row lookup.
void start_search(FormRun& run, int t) {
  run.searching = run.enter && run.entering && takes_part_in_search(run, t);
  run.field = -1;
}

// at is the place of the current field in list, the fields open to the user. Enter steps through
// them; after the last one it runs the lookup if searching, otherwise it ends the row.
LoopEnd enter_in_enter(FormRun& run, const std::vector<int>& list, size_t at) {
  const int t = run.table;
  if (run.searching) {
    if (at + 1 < list.size()) {
      run.field = list[at + 1];
      return LoopEnd::Continue;
    }
    return finish_search(run, t);
  }
  if (at + 1 < list.size()) {
    run.field = list[at + 1];
    return LoopEnd::Continue;
  }
  const FormTable& ft = run.def(t);
  if (ft.has_region()) {
    // The region's row is written and the next one started; new upper rows typed into are
    // written first, so that no lower row is left without its upper row.
    for (int u = 0; u < t; ++u) {
      FormTableRun& up = run.run(u);
      const FormRowRef* ref = up.ref();
      // Untouched new rows are passed over here, and stored ones need no write for the link to
      // hold.
      if (!ref || !ref->is_new || !up.dirty) continue;
      if (save_form_row(run, u, SaveAction::Add) != RowSave::Saved) return LoopEnd::Continue;
      // entered counts master rows. Here the master is written on behalf of a lower region; when
      // the region is the master itself, this loop is empty and the count below applies, so no row
      // counts twice.
      if (u == 0) ++run.entered;
    }
    if (save_form_row(run, t, SaveAction::Add) != RowSave::Saved) return LoopEnd::Continue;
    if (t == 0) {
      ++run.entered;
      // A limit of 0 or less means no limit. With a limit of 3 the third written row ends the run.
      if (run.row_limit > 0 && run.entered >= run.row_limit) {
        run.ended = true;
        return LoopEnd::Quit;
      }
    }
    form_new_row(run, t);
    start_search(run, t);
    return LoopEnd::Continue;
  }
  if (t == run.tables() - 1) return LoopEnd::RowComplete;
  run.table = t + 1;
  run.field = -1;
  run.page_changed = false;
  FormTableRun& next = run.run(run.table);
  // A row already there, such as one loaded after a successful lookup, is kept instead of being
  // replaced by a new one.
  if (!next.has_row()) {
    form_new_row(run, run.table);
    start_search(run, run.table);
  }
  draw_form_lines(run);
  return LoopEnd::Continue;
}

}  // namespace zent
