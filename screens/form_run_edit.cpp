// EDIT USING: the menu turns over the selected master rows and the actions 1-8, F7, F8, F9
// and Esc.
#include <algorithm>

#include "console/console.h"
#include "engine/engine.h"
#include "screens/form_run_internal.h"

namespace zent {

namespace {

bool has_items(const FormMenu& m) { return !m.items.empty() && m.items.front() != -1; }

// "Add new": the values shown for the current table written as a new row.
void add_new(FormRun& run) {
  const int t = run.table;
  FormTableRun& tr = run.run(t);
  if (run.f.read_only || !run.def(t).allows_add()) {
    beep(run.e);
    return;
  }
  if (!tr.has_row()) {
    form_new_row(run, t);
  } else {
    tr.rows.push_back(FormRowRef{});
    tr.current = int(tr.rows.size()) - 1;
    tr.row.pos = 0;
    tr.row.is_new = true;
    tr.link_changes.clear();
    region_follow(run, t);
  }
  if (save_form_row(run, t, SaveAction::Add) == RowSave::Saved) load_lower_tables(run, t);
  draw_page(run);
}

// Quit and Esc: the current row saved if it has changes; true when the command ends.
bool quit(FormRun& run) {
  const int t = run.table;
  FormTableRun& tr = run.run(t);
  if (!tr.has_row() || !tr.row.has_changes()) return true;
  const RowSave s = save_form_row(run, t, SaveAction::Quit);
  return s == RowSave::Saved || s == RowSave::Kept;
}

// Previous and Next: this table's row saved, then the master row before or after.
void master_move(FormRun& run, int delta) {
  const RowSave s = save_form_row(run, run.table, SaveAction::Move);
  if (s == RowSave::Stopped || s == RowSave::Redo) return;
  run.table = 0;
  move_row(run, delta);
}

void save_action(FormRun& run) {
  const int t = run.table;
  if (run.f.read_only || !run.run(t).has_row()) {
    beep(run.e);
    return;
  }
  if (t == 0) {
    move_row(run, 1);
    return;
  }
  if (save_form_row(run, t, SaveAction::SaveLower) != RowSave::Saved) return;
  run.table = 0;
  run.field = -1;
  read_current(run, 0);
  move_row(run, 1);
}

}  // namespace

void run_edit(FormRun& run) {
  FormTableRun& master = run.run(0);
  const int shown = region_rows(run.def(0));
  while (int(master.rows.size()) < shown && fetch_master(run)) {
  }
  if (!master.rows.empty()) make_current(run, 0, 0);
  load_lower_tables(run, 0);
  draw_page(run);
  if (!has_items(run.f.edit_menu)) {
    // No menu: the fields once, and leaving them is Quit.
    while (!run.ended) {
      const LoopEnd end = field_loop(run);
      if (end == LoopEnd::Quit || quit(run)) return;
    }
    return;
  }
  while (!run.ended) {
    if (run.pending_redo) {
      run.pending_redo = false;
      if (field_loop(run) == LoopEnd::Quit) return;
      continue;
    }
    const int choice = run_menu(run, run.f.edit_menu);
    const int t = run.table;
    FormTableRun& tr = run.run(t);
    switch (choice) {
      case 1: add_new(run); break;
      case 2:
        if (field_loop(run) == LoopEnd::Quit) return;
        break;
      case 3:
        if (run.f.read_only || !run.def(t).allows_delete() || !tr.has_row()) beep(run.e);
        else delete_current(run, t);
        break;
      case 4: save_action(run); break;
      case 5:
        if (run.f.read_only || !tr.has_row()) beep(run.e);
        else reset_current(run, t);
        break;
      case 6: master_move(run, -1); break;
      case 7: master_move(run, 1); break;
      case kMenuF7: move_row(run, -1); break;
      case kMenuF8: move_row(run, 1); break;
      case kMenuF9: next_table(run); draw_page(run); break;
      case 8: case kMenuEsc: case kMenuNone:
        if (quit(run)) return;
        break;
      default: beep(run.e); break;
    }
  }
}

}  // namespace zent
