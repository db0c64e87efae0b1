// The field loop: the fields of the current table visited in definition order, each edited
// with the field editor, the value stored, and the keys that leave a field.
#include <algorithm>
#include <exception>

#include "console/console.h"
#include "console/keys.h"
#include "engine/engine.h"
#include "screens/definition_rows.h"
#include "screens/field_editor.h"
#include "screens/form_help.h"
#include "screens/form_run_internal.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"
#include "values/variables.h"

namespace zent {

namespace {

// Edits the fields of the current table one at a time. field_loop builds the list of fields it can
// visit, opens the editor on one, passes a changed value to store_field and turns the leaving key
// into the next position. That position is run.table, run.page and run.field, which the row, table
// and page moves also change, so it is checked afresh on each pass. store_field also serves
// form_store_text, which stores a value given as text without the editor.
constexpr uint16_t kKeyF5 = 0x3F00, kKeyF7 = 0x4100, kKeyF8 = 0x4200, kKeyF9 = 0x4300;
constexpr uint16_t kKeyShiftF10 = 0x5D00;

bool is_lookup_name(const FormTable& ft, const FormField& f) {
  for (const std::string& n : ft.lookup_names)
    if (definition_names_equal(n, f.name)) return true;
  return false;
}

// The fields the loop visits on the current page.
std::vector<int> visit_list(const FormRun& run, int t) {
  std::vector<int> out;
  const FormTable& ft = run.f.tables[size_t(t)];
  for (size_t i = 0; i < ft.fields.size(); ++i) {
    if (ft.fields[i].page != run.page || !field_editable(run, t, int(i))) continue;
    // While a lookup search runs, only the lookup fields are visited, so Tab and Enter circle
    // among them alone.
    if (run.searching && !is_lookup_name(ft, ft.fields[i])) continue;
    out.push_back(int(i));
  }
  return out;
}

// The first field the loop can visit on any page (the page follows it).
int first_field_anywhere(FormRun& run, int t) {
  // Applies the same tests as visit_list apart from the page. The two must agree, or field_loop
  // would turn to a page where it finds nothing to visit. Returns -1 when no field qualifies.
  const FormTable& ft = run.def(t);
  for (size_t i = 0; i < ft.fields.size(); ++i) {
    if (!field_editable(run, t, int(i))) continue;
    if (run.searching && !is_lookup_name(ft, ft.fields[i])) continue;
    return int(i);
  }
  return -1;
}

// Turns the form rectangle, counted from 1, into a screen box counted from 0: left 5 and right 14
// give left 4 and width 10. In a region the offset is that of the current row from the first one
// shown, so current 7 with first_shown 5 gives region row 2.
FieldBox field_box(const FormRun& run, int t, int fi) {
  const FormTableRun& tr = run.t[size_t(t)];
  const int region_row = run.f.tables[size_t(t)].has_region() ? std::max(0, tr.current - tr.first_shown) : 0;
  const FormRect r = field_form_rect(run, t, fi, region_row);
  FieldBox b;
  b.top = int((int64_t(r.top) - 1) % kFormPageRows + run.start_line);
  b.left = r.left - 1;
  b.width = std::max(1, r.right - r.left + 1);
  b.lines = std::max(1, r.bottom - r.top + 1);
  return b;
}

// The column length is passed on only for a field that maps to a real column of the row.
size_t max_length(const FormRun& run, int t, int fi, const FieldBox& box) {
  const FormField& f = run.f.tables[size_t(t)].fields[size_t(fi)];
  FieldTarget target;
  target.type = f.type;
  target.variable = f.variable;
  const FormTableRun& tr = run.t[size_t(t)];
  if (!f.variable && f.column >= 0 && size_t(f.column) < tr.row.layout.columns.size()) {
    target.column_length = tr.row.layout.columns[size_t(f.column)].length;
    if (f.type == T_NOTE) {
      const ColumnData d = row_column(tr.row.layout, size_t(f.column), tr.row.data.data(), tr.row.len);
      // A note may grow into whatever the other columns leave free. In a row of 300 bytes whose
      // note takes 100, rest is 200 and the room is kMaxRowLength less 200.
      const size_t rest = tr.row.len > d.size ? tr.row.len - d.size : 0;
      target.note_room = rest < size_t(kMaxRowLength) ? size_t(kMaxRowLength) - rest : 0;
    }
  }
  return field_max_length(target, box, EditMode::Form);
}

// A read-only form blocks variables too. Otherwise a variable can always be changed, while a
// column needs a current row that is either new or in a table whose change rule is not 0.
bool can_change(const FormRun& run, int t, int fi) {
  if (run.f.read_only) return false;
  const FormField& f = run.f.tables[size_t(t)].fields[size_t(fi)];
  if (f.variable) return true;
  const FormTableRun& tr = run.t[size_t(t)];
  if (!tr.has_row()) return false;
  const FormRowRef& ref = tr.rows[size_t(tr.current)];
  return ref.is_new || run.f.tables[size_t(t)].change_rule() != 0;
}

void show_no_fields(FormRun& run) {
  const std::string what = run.entering ? "accessable" : "editable";
  const std::string where = run.page_changed ? "this page" : "this table";
  prompt_show(run, "No " + what + " data in " + where + " - Press a key from list");
}

}  // namespace

bool field_editable(const FormRun& run, int t, int fi) {
  const FormField& f = run.f.tables[size_t(t)].fields[size_t(fi)];
  // Computed fields get their values from compute_table, so neither command lets the user visit
  // them.
  if (f.computed) return false;
  return run.entering ? f.editable_in_enter() : f.editable_in_edit();
}

bool store_field(FormRun& run, int t, int fi, const uint8_t* value) {
  Engine& e = run.e;
  FormTable& ft = run.def(t);
  const FormField& f = ft.fields[size_t(fi)];
  FormTableRun& tr = run.run(t);
  // The old value is copied out before row_store_value writes to the row buffer, because
  // offer_link_change needs it to find the lower rows that still hold it.
  std::vector<uint8_t> old_bytes;
  bool old_null = false;
  if (f.variable) {
    if (!var_assign(e, f.name, value)) return false;
  } else {
    if (f.column < 0 || size_t(f.column) >= tr.row.layout.columns.size()) return false;
    const ColumnData old = row_column(tr.row.layout, size_t(f.column), tr.row.data.data(), tr.row.len);
    old_bytes.assign(old.data, old.data + old.size);
    old_null = old.null;
    if (!row_store_value(e, tr.row.layout, size_t(f.column), tr.row.data.data(), tr.row.len, value)) return false;
    mark_changed(run, t, f.column);
  }
  ft.lookups.new_round();
  // The recalculation list counts expressions from 1, so entry 3 runs exprs[2]. Numbers out of
  // range and row lookups are passed over.
  for (const int n : f.recalc) {
    if (n < 1 || n > int(ft.exprs.size()) || ft.exprs[size_t(n - 1)].kind == kLookupRow) continue;
    eval_expr(run, t, n - 1);
  }
  // Comes after the recalculation, so the computed columns start from the values those expressions
  // just stored.
  if (!f.variable) compute_table(run, t);
  // A value typed for a search is not an edit of the row and must not mark it for saving.
  if (!run.searching) tr.dirty = true;
  run.changed_mark = true;
  draw_table(run, t);
  const FormRowRef* ref = tr.ref();
  if (!run.enter && !f.variable && f.offers_to_lower() && ref && !ref->is_new && !run.searching) {
    offer_link_change(run, t, f.column, old_bytes, old_null);
  }
  return true;
}

bool form_store_text(FormRun& run, int table, int field, std::string_view text) {
  if (table < 0 || table >= run.tables() || field < 0 || size_t(field) >= run.def(table).fields.size())
    return false;
  std::vector<uint8_t> v;
  // The value proper starts after two leading bytes, so a shorter result is refused.
  if (!read_field_value(run.e, text, run.def(table).fields[size_t(field)].type, v) || v.size() < 2) return false;
  const TempMark mark = temp_mark(run.e);
  // The result is held in ok so that the temporaries are released after a refused value as well.
  const bool ok = store_field(run, table, field, v.data() + 2);
  temp_reset(run.e, mark);
  return ok;
}

namespace {

// The standing prompt while the fields are edited (only with the help and status lines).
struct MenuHint {
  FormRun& run;
  // Compared again in the destructor: an equal count means field_loop is returning normally, a
  // higher one that an exception is passing through, and then nothing is drawn.
  int unwinding = std::uncaught_exceptions();
  explicit MenuHint(FormRun& r) : run(r) {
    if (shows_lines(run)) run.prompt.text = "Press [ESC] for the menu";
    prompt_clear(run);
  }
  ~MenuHint() {
    // Emptied first, because prompt_clear puts back whatever text the prompt holds.
    run.prompt.text.clear();
    if (!run.ended && std::uncaught_exceptions() == unwinding) prompt_clear(run);
  }
};

}  // namespace

LoopEnd field_loop(FormRun& run) {
  Engine& e = run.e;
  MenuHint hint(run);
  int last_field = -1, last_table = -1;
  for (;;) {
    run.pending_redo = false;  // already back in the fields
    if (run.ended) return LoopEnd::Quit;
    const int t = run.table;
    std::vector<int> list = visit_list(run, t);
    if (std::find(list.begin(), list.end(), run.field) == list.end()) {
      run.field = list.empty() ? -1 : list.front();
      // The page follows the field only while the user has not chosen the page; after change_page
      // an empty page stays and gets the "No ... data" prompt.
      if (run.field < 0 && !run.page_changed) {
        const int any = first_field_anywhere(run, t);
        const FormTable& ft = run.def(t);
        if (any >= 0 && ft.fields[size_t(any)].page != run.page) {
          run.page = ft.fields[size_t(any)].page;
          draw_page(run);
          // The list was built for the old page, so it has to be built again.
          continue;
        }
      }
    }
    uint16_t key = 0;
    size_t at = 0;
    if (run.field < 0) {
      show_no_fields(run);
      key = read_key(e);
      prompt_clear(run);
    } else {
      at = size_t(std::find(list.begin(), list.end(), run.field) - list.begin());
      // "Changed" stays until another field is entered.
      if (run.field != last_field || t != last_table) run.changed_mark = false;
      last_field = run.field;
      last_table = t;
      draw_form_lines(run);
      FieldEditSpec spec;
      spec.box = field_box(run, t, run.field);
      const FormField& f = run.def(t).fields[size_t(run.field)];
      spec.type = f.type;
      spec.max_len = max_length(run, t, run.field, spec.box);
      spec.attr = form_attr(run, f.fg, f.bg);
      spec.can_change = can_change(run, t, run.field);
      spec.mode = EditMode::Form;
      const TempMark mark = temp_mark(e);
      const std::string start = field_start_text(e, field_value(run, t, run.field), run.enter);
      // The start text is already a string of its own, so the temporaries can go before the editor
      // opens.
      temp_reset(e, mark);
      FieldEditResult r = edit_field(e, spec, start, run.prompt);
      key = r.key;
      if (r.outcome == FieldOutcome::Changed && r.ref()) {
        const TempMark m2 = temp_mark(e);
        // A value that does not fit only beeps; draw_field below then shows what is really stored.
        if (!store_field(run, t, run.field, r.ref())) beep(e);
        temp_reset(e, m2);
        draw_form_lines(run);
      }
      if (run.field >= 0) draw_field(run, t, run.field);
      // After a reset the same field is opened again and the key is not acted on.
      if (r.outcome == FieldOutcome::Reset) continue;
    }
    if (run.ended) return LoopEnd::Quit;
    const size_t n = list.size();
    switch (key) {
      case KEY_TAB: case KEY_RIGHT: case KEY_DOWN:
        if (n) run.field = list[(at + 1) % n];
        break;
      case KEY_SHIFT_TAB: case KEY_LEFT: case KEY_UP: case KEY_BKSP:
        // Adding n first keeps the unsigned index from dropping below zero: with 3 fields, place 0
        // goes to (0 + 3 - 1) % 3 = 2. An empty list is skipped, as the remainder by 0 is
        // undefined.
        if (n) run.field = list[(at + n - 1) % n];
        break;
      case KEY_ENTER:
        if (run.enter) {
          const LoopEnd end = enter_in_enter(run, list, at);
          if (end != LoopEnd::Continue) return end;
          break;
        }
        if (n == 0 || at + 1 < n) {
          if (n) run.field = list[(at + 1) % n];
          break;
        }
        // Reached only from the last field of a list that is not empty. A successful move sets the
        // field to -1 itself, so this choice counts when the move is refused.
        run.field = list.front();
        if (run.def(t).has_region() || run.tables() == 1) move_row(run, 1);
        else next_table(run);
        break;
      case KEY_PGUP: change_page(run, -1); break;
      case KEY_PGDN: change_page(run, 1); break;
      // Accepted without a beep; the field is simply opened again.
      case kKeyF5: break;
      case kKeyF7: move_row(run, -1); break;
      case kKeyF8: move_row(run, 1); break;
      case kKeyF9: next_table(run); break;
      case KEY_F10: show_help(run, run.enter ? kHelpTopicEnter : kHelpTopicEdit); break;
      case kKeyShiftF10:
        run.help_text = next_help_line_text(run.help_text);
        draw_form_lines(run);
        break;
      case KEY_ESC:
        if (run.field >= 0) draw_field(run, t, run.field);
        return LoopEnd::Menu;
      default: beep(e); break;
    }
  }
}

}  // namespace zent
