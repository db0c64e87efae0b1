// Saving a form table's current row: expressions again, the required lookups, the change
// prompt, then the write through the saving layer (rights, rules, the multi-user merge) and
// what each refusal leaves the user with. A link change asked for when a field was stored
// reaches the lower rows only after the upper row's write succeeded.
#include <algorithm>

#include "console/console.h"
#include "engine/engine.h"
#include "screens/form_run_internal.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"

namespace zent {

namespace {

// The whole table is drawn plain first, then the conflicting fields again blinking over it.
void draw_conflicts(FormRun& run, int t) {
  FormTableRun& tr = run.run(t);
  draw_table(run, t);
  if (!tr.row.blink_conflicts) return;
  const FormTable& ft = run.def(t);
  for (size_t i = 0; i < ft.fields.size(); ++i) {
    const FormField& f = ft.fields[i];
    if (!f.variable && f.column >= 0 && edit_row_conflicting(tr.row, size_t(f.column)))
      draw_field(run, t, int(i), true);
  }
}

// The first field on a conflicting column becomes current.
void field_on_conflict(FormRun& run, int t) {
  const FormTable& ft = run.def(t);
  for (size_t i = 0; i < ft.fields.size(); ++i) {
    const FormField& f = ft.fields[i];
    if (!f.variable && f.column >= 0 && edit_row_conflicting(run.run(t).row, size_t(f.column))) {
      run.table = t;
      run.field = int(i);
      run.page = f.page;
      return;
    }
  }
}

// The link columns of a new lower row take the upper rows' values as they are now.
void apply_links(FormRun& run, int t) {
  Engine& e = run.e;
  FormTableRun& tr = run.run(t);
  const FormTable& ft = run.def(t);
  const int last = std::min<int>(ft.link_end[kMaxFormTables - 1], int(run.f.links.size()));
  // The values taken from the upper rows are released together after the loop, once they have been
  // stored in the new row.
  const TempMark mark = temp_mark(e);
  for (int p = ft.link_begin; p < last; ++p) {
    const LinkPair& lp = run.f.links[size_t(p)];
    // A pair whose upper table has no current row is skipped, so that link column keeps what it
    // has.
    if (lp.upper_table < 0 || lp.upper_table >= t || !run.run(lp.upper_table).has_row()) continue;
    FormTableRun& up = run.run(lp.upper_table);
    const ValueRef v = row_value(e, up.row.layout, size_t(lp.upper_column), up.row.data.data(), up.row.len);
    row_store_value(e, tr.row.layout, size_t(lp.column), tr.row.data.data(), tr.row.len, v);
  }
  temp_reset(e, mark);
}

// Takes the row off the list only; no record is deleted here.
void drop_row(FormRun& run, int t) {
  FormTableRun& tr = run.run(t);
  if (!tr.has_row()) return;
  const int i = tr.current;
  tr.rows.erase(tr.rows.begin() + i);
  // When the last listed master row goes, one more is fetched so that the user moves on, not back.
  // With 3 rows and i = 2, the erase leaves 2, the fetch makes it 3 again, and index 2 is the new
  // row.
  if (t == 0 && i >= int(tr.rows.size())) fetch_master(run);
  make_current(run, t, std::min(i, int(tr.rows.size()) - 1));
  load_lower_tables(run, t);
  draw_page(run);
}

}  // namespace

// Saved also covers having nothing to write, so callers may go on. Kept means the user declined
// the change prompt, Redo that the row is to be edited again, Removed that the changes or the row
// itself were given up, and Stopped that nothing was written.
RowSave save_form_row(FormRun& run, int t, SaveAction action) {
  Engine& e = run.e;
  FormTableRun& tr = run.run(t);
  FormTable& ft = run.def(t);
  FormRowRef* ref = tr.ref();
  if (!ref || run.f.read_only) return RowSave::Saved;
  // The calculated expressions (kind 1) run before the test for changes, since they may change the
  // row themselves. The searching flag is put back afterwards, whatever the evaluation did to it.
  if (!run.entering && !ref->is_new) {
    const bool searching = run.searching;
    for (size_t i = 0; i < ft.exprs.size(); ++i)
      if (ft.exprs[i].kind == 1) eval_expr(run, t, int(i));
    run.searching = searching;
  }
  if (!ref->is_new && !tr.row.has_changes()) {
    tr.dirty = false;
    return RowSave::Saved;
  }
  // A new row nobody typed into is not written by moving away from it.
  if (ref->is_new && !tr.dirty && action == SaveAction::Move) return RowSave::Saved;
  if (required_lookup_failed(run, t)) {
    prompt_required_lookup(run);
    return RowSave::Stopped;
  }
  // The question comes only for a stored row under change rule 1, and not for SaveLower. Declining
  // drops the changes from the buffer before the table is redrawn.
  if (!ref->is_new && ft.change_rule() == 1 && action != SaveAction::SaveLower &&
      !prompt_ask(run, "Press [ENTER] to change row, [ESC] to keep row")) {
    edit_row_drop_changes(tr.row);
    tr.link_changes.clear();
    tr.dirty = false;
    draw_table(run, t);
    return RowSave::Kept;
  }
  // The links are copied in just before the write, so an upper row changed since this row was
  // started still passes on its latest values.
  if (ref->is_new) {
    apply_links(run, t);
    edit_row_mark_new(tr.row);
  }
  // A second round happens only when the user puts back a row that someone else deleted; each
  // other outcome returns.
  for (;;) {
    const SaveResult r = save_row(e, tr.row);
    switch (r.status) {
      case SaveStatus::Saved: {
        // Noted before is_new is cleared, so that written marks only rows that were added.
        const bool was_new = ref->is_new;
        ref->pos = tr.row.pos;
        ref->is_new = false;
        if (was_new) ref->written = true;
        tr.dirty = false;
        apply_link_changes(run, t);
        draw_table(run, t);
        return RowSave::Saved;
      }
      case SaveStatus::RuleViolation:
        beep(e);
        prompt_any_key(run, r.message, true);
        run.pending_redo = true;
        return RowSave::Redo;
      case SaveStatus::Conflict: {
        draw_conflicts(run, t);
        // Accepting moves to the first conflicting field for another try. Declining drops the
        // user's changes and returns Removed, although the row stays on the list.
        if (prompt_ask(run, r.message)) {
          field_on_conflict(run, t);
          run.pending_redo = true;
          return RowSave::Redo;
        }
        edit_row_drop_changes(tr.row);
        tr.link_changes.clear();
        tr.dirty = false;
        draw_table(run, t);
        return RowSave::Removed;
      }
      case SaveStatus::DeletedByOther:
        if (prompt_ask(run, kDeletedByOtherText)) {
          edit_row_mark_new(tr.row);
          ref->is_new = true;
          // The old position is of no use once the record is deleted; the next round saves the row
          // as a new one and the Saved case fills in its new position.
          ref->pos = 0;
          continue;
        }
        drop_row(run, t);
        return RowSave::Removed;
      case SaveStatus::NoRight:
      case SaveStatus::Failed:
        beep(e);
        prompt_any_key(run, r.message.empty() ? std::string("Error") : r.message, true);
        return RowSave::Stopped;
    }
    return RowSave::Stopped;
  }
}

// Any outcome but Saved becomes -1, including a change the user declined. The action is Add, so
// even a new row nobody typed into is written.
int form_write_row(FormRun& run, int table) {
  if (table < 0 || table >= run.tables()) return -1;
  return save_form_row(run, table, SaveAction::Add) == RowSave::Saved ? 0 : -1;
}

// Takes back what was typed. A new row is replaced by a fresh one, while a stored row is read
// again from its record.
void reset_current(FormRun& run, int t) {
  FormTableRun& tr = run.run(t);
  FormRowRef* ref = tr.ref();
  if (!ref) return;
  tr.link_changes.clear();
  tr.dirty = false;
  if (ref->is_new) {
    tr.rows.erase(tr.rows.begin() + tr.current);
    tr.current = tr.rows.empty() ? -1 : int(tr.rows.size()) - 1;
    form_new_row(run, t);
  } else if (!edit_row_reread(run.e, tr.row)) {
    // The record can no longer be read, so the row goes. drop_row draws the whole page itself,
    // hence the early return.
    drop_row(run, t);
    return;
  }
  draw_table(run, t);
}

// True only when the current row is gone; a refusal by the user, a failure in a lower table or a
// failed delete gives false.
bool delete_current(FormRun& run, int t) {
  Engine& e = run.e;
  FormTableRun& tr = run.run(t);
  FormRowRef* ref = tr.ref();
  if (!ref) return false;
  if (!prompt_ask(run, "Press [ENTER] to delete row, [ESC] to cancel")) return false;
  // A new row has no record yet, so taking it off the list is enough and no lower table is asked
  // about.
  if (ref->is_new) {
    drop_row(run, t);
    return true;
  }
  // The lower tables linked to this row that the user lets go with it.
  std::vector<int> cascade;
  if (run.def(t).deletes_lower()) {
    for (int u = t + 1; u < run.tables(); ++u) {
      int b = 0, en = 0;
      pair_range(run, u, t, &b, &en);
      // An empty pair range means the table is not linked to this one, so there is nothing to ask
      // about.
      if (b >= en || !run.def(u).allows_delete()) continue;
      if (prompt_ask(run, "[ENTER] to delete rows in " + run.def(u).name + ", [ESC] to keep rows"))
        cascade.push_back(u);
    }
  }
  // Deleting starts only after all questions are answered and goes from the lowest table up. A
  // failure stops it before the current row itself is deleted.
  for (auto it = cascade.rbegin(); it != cascade.rend(); ++it) {
    if (delete_linked_rows(run, *it, t) < 0) return false;
  }
  const SaveResult r = delete_edit_row(e, tr.row);
  if (!r.ok()) {
    beep(e);
    prompt_any_key(run, r.message, true);
    return false;
  }
  drop_row(run, t);
  return true;
}

}  // namespace zent
