// ENTER: new master rows through the fields, and the actions 8-12, F7, F8, F9 and Esc.
#include <algorithm>

#include "console/console.h"
#include "engine/engine.h"
#include "screens/form_run_internal.h"
#include "storage/rows/rows.h"

namespace zent {

namespace {

bool has_items(const FormMenu& m) { return !m.items.empty() && m.items.front() != -1; }

// A fresh master row: the lower tables emptied, the fields from the first.
void next_master_row(FormRun& run) {
  run.entering = true;
  for (int t = 1; t < run.tables(); ++t) {
    FormTableRun& tr = run.run(t);
    tr.rows.clear();
    tr.current = -1;
    tr.first_shown = 0;
    tr.link_changes.clear();
    tr.dirty = false;
    edit_row_new(run.e, tr.row, run.def(t).table);
  }
  run.table = 0;
  run.page = 0;
  run.page_changed = false;
  form_new_row(run, 0);
  start_search(run, 0);
  draw_page(run);
}

// Writes the master row and the new rows of the lower tables (`typed_only`: only rows that
// were typed into). False when a write failed.
bool write_rows(FormRun& run, bool typed_only = false) {  // NOLINT
  FormTableRun& master = run.run(0);
  const bool was_new = master.has_row() && master.rows[size_t(master.current)].is_new;
  if (!typed_only || master.dirty || master.row.has_changes()) {
    const RowSave s = save_form_row(run, 0, SaveAction::Add);
    if (s != RowSave::Saved && s != RowSave::Kept) return false;
    if (was_new && !master.rows[size_t(master.current)].is_new) ++run.entered;
  }
  for (int t = 1; t < run.tables(); ++t) {
    FormTableRun& tr = run.run(t);
    if (!tr.has_row()) continue;
    const FormRowRef& ref = tr.rows[size_t(tr.current)];
    // A lower row that was never typed into is not entered.
    (void)ref;
    if (!tr.dirty && !tr.row.has_changes()) continue;
    const RowSave r = save_form_row(run, t, SaveAction::Add);
    if (r != RowSave::Saved && r != RowSave::Kept) {
      run.table = t;
      return false;
    }
  }
  return true;
}

bool limit_reached(const FormRun& run) { return run.row_limit > 0 && run.entered >= run.row_limit; }

// "Add": false when the command ends.
bool add(FormRun& run) {
  if (!write_rows(run)) return true;
  if (limit_reached(run)) return false;
  next_master_row(run);
  return true;
}

// A copy of row data as a new row of table t (the links then follow the upper rows).
void copy_as_new(FormRun& run, int t, const std::vector<uint8_t>& data, size_t len) {
  FormTableRun& tr = run.run(t);
  tr.rows.push_back(FormRowRef{});
  tr.current = int(tr.rows.size()) - 1;
  edit_row_new(run.e, tr.row, run.def(t).table);
  std::copy(data.begin(), data.begin() + long(std::min(len, data.size())), tr.row.data.begin());
  tr.row.len = len;
  tr.link_changes.clear();
  region_follow(run, t);
}

// "Duplicate": false when the command ends.
bool duplicate(FormRun& run) {
  const int t = run.table;
  FormTableRun& tr = run.run(t);
  if (run.searching || !run.def(t).allows_add() || !tr.has_row()) {
    beep(run.e);
    return true;
  }
  if (t == 0 ? !write_rows(run) : save_form_row(run, t, SaveAction::Add) != RowSave::Saved) return true;
  const std::vector<uint8_t> data(tr.row.data.begin(), tr.row.data.begin() + long(tr.row.len));
  const size_t len = tr.row.len;
  // The lower rows written for this row, to copy when asked.
  std::vector<std::pair<int, std::vector<uint8_t>>> lower;
  if (t < run.tables() - 1) {
    for (int u = t + 1; u < run.tables(); ++u) {
      FormTableRun& ur = run.run(u);
      if (!run.def(u).allows_add() || !ur.has_row() || !ur.rows[size_t(ur.current)].written) continue;
      lower.emplace_back(u, std::vector<uint8_t>(ur.row.data.begin(), ur.row.data.begin() + long(ur.row.len)));
    }
  }
  if (t == 0 && limit_reached(run)) return false;
  copy_as_new(run, t, data, len);
  if (t == 0) {
    for (int u = 1; u < run.tables(); ++u) {
      run.run(u).rows.clear();
      run.run(u).current = -1;
      edit_row_new(run.e, run.run(u).row, run.def(u).table);
    }
  }
  if (!lower.empty() && prompt_ask(run, "[ENTER] to duplicate lower tables, [ESC] to continue")) {
    if (t != 0 || save_form_row(run, t, SaveAction::Add) == RowSave::Saved) {
      if (t == 0) ++run.entered;
      for (auto& [u, bytes] : lower) {
        copy_as_new(run, u, bytes, bytes.size());
        save_form_row(run, u, SaveAction::Add);
      }
    }
  }
  draw_page(run);
  return true;
}

// "Discard": the current row dropped; a row written during this run is deleted again.
void discard(FormRun& run) {
  const int t = run.table;
  FormTableRun& tr = run.run(t);
  if (!tr.has_row()) {
    beep(run.e);
    return;
  }
  if (!prompt_ask(run, "Press [ENTER] to discard row, [ESC] to keep row")) return;
  if (t == 0) {
    for (int u = 1; u < run.tables(); ++u) {
      FormTableRun& ur = run.run(u);
      const bool any = std::any_of(ur.rows.begin(), ur.rows.end(), [](const FormRowRef& r) { return r.written; });
      if (!any) continue;
      if (!prompt_ask(run, "[ENTER] to discard rows in " + run.def(u).name + ", [ESC] to keep rows")) continue;
      for (const FormRowRef& r : ur.rows) {
        if (!r.written || r.pos <= 0) continue;
        EditRow row;
        std::vector<uint8_t> rec(kRecordBufferSize);
        int32_t pos = r.pos;
        if (read_row_at(run.e, pos, rec.data()) != kRecordLive) continue;
        edit_row_load(run.e, row, run.def(u).table, pos, rec.data() + kRowHeaderSize,
                      size_t(std::max(0, rec_length(rec.data()))));
        delete_edit_row(run.e, row);
      }
    }
  }
  FormRowRef& ref = tr.rows[size_t(tr.current)];
  if (ref.written && !ref.is_new) {
    const SaveResult r = delete_edit_row(run.e, tr.row);
    if (!r.ok()) {
      beep(run.e);
      prompt_any_key(run, r.message, true);
      return;
    }
    if (t == 0 && run.entered > 0) --run.entered;
  }
  if (t == 0) {
    tr.rows.clear();
    tr.current = -1;
    next_master_row(run);
    return;
  }
  tr.rows.erase(tr.rows.begin() + tr.current);
  make_current(run, t, int(tr.rows.size()) - 1);
  draw_page(run);
}

// Esc: true when the command ends.
bool escape(FormRun& run) {
  const int t = run.table;
  FormTableRun& tr = run.run(t);
  const FormTable& ft = run.def(t);
  const bool unsaved_new = tr.has_row() && tr.rows[size_t(tr.current)].is_new && tr.dirty;
  if (!run.searching && unsaved_new && !ft.lookup_names.empty() && ft.change_rule() == 1)
    return prompt_ask(run, "-WARNING- Unsaved changes - Press [ENTER] to discard, [ESC] to continue");
  return true;
}

}  // namespace

void run_enter(FormRun& run) {
  run.entering = true;
  next_master_row(run);
  const bool menu = has_items(run.f.enter_menu);
  bool to_fields = true;
  while (!run.ended) {
    if (to_fields || run.pending_redo) {
      run.pending_redo = false;
      const LoopEnd end = field_loop(run);
      if (end == LoopEnd::Quit) return;
      if (!menu) {
        if (end == LoopEnd::RowComplete) {
          if (!add(run)) return;
        } else if (escape(run)) {
          return;
        }
        continue;
      }
    }
    to_fields = false;
    const int choice = run_menu(run, run.f.enter_menu);
    switch (choice) {
      case 9:
        if (!add(run)) return;
        to_fields = true;
        break;
      case 10:
        if (!duplicate(run)) return;
        to_fields = true;
        break;
      case 11: to_fields = true; break;
      case 12:
        discard(run);
        to_fields = true;
        break;
      case 8:
        // The rows typed into are written; a failed write brings the menu back.
        if (write_rows(run, true)) return;
        break;
      case kMenuF7: move_row(run, -1); break;
      case kMenuF8: move_row(run, 1); break;
      case kMenuF9: next_table(run); draw_page(run); break;
      case kMenuEsc: case kMenuNone:
        if (escape(run)) return;
        to_fields = true;
        break;
      default: beep(run.e); break;
    }
  }
}

}  // namespace zent
