// Row pointers: set (8Fh), release (8Fh B = 0), step (CAh), and variables from a row (8Ah).
#include "selection/row_pointers.h"

#include <string>

#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "selection/select_hooks.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/rows/rows_format.h"
#include "values/constants.h"
#include "values/temp_area.h"
#include "values/variables.h"

namespace zent {

namespace {

constexpr int kNoColumn = -18;

// The selection keeps a pointer to p.cond, so it is closed before the condition is destroyed. A
// fresh CondRun is then built in the same place, which leaves the RowPointer ready for another
// set.
void drop(Engine& e, RowPointer& p) {
  close_selection(e, p.sel);
  p.cond.~CondRun();
  new (&p.cond) CondRun();
  p.set = false;
}

// The table or view a name gives, or -1 with the error set (a view's rows are joined by the
// selection as they are read).
int look_up(Engine& e, std::string_view name) {
  int t = -1;
  const int found = find_table(e, name, &t);
  if (found == kTableFound || found == kTableView) return t;
  set_message_arg(e, name, 1);
  set_error(e, kMsgNoSuchTable);
  return -1;
}

}  // namespace

void set_row_pointer(Engine& e, int n, std::string_view table, const SortOrder& order, uint16_t where_header,
                     const std::vector<uint8_t>& where) {
  if (!e.storage.open) return set_error(e, kMsgNoDatabase);
  if (select_begin_command(e, "SET POI") != 0) return;
  // From here on each return runs ~End and releases the frame; the return above does not, since
  // the frame was refused.
  struct End {
    Engine& e;
    ~End() { select_end_command(e); }
  } end{e};
  RowPointer* p = row_pointer(e, n);
  if (!p) return set_error(e, kMsgBadRowPointer);
  drop(e, *p);
  const int t = look_up(e, table);
  if (t < 0 || !select_may_read(e, t)) return;
  if (table_info_load(e, t).row_count == 0) {
    show_warning(e, kMsgSelectionFailed, "-WARNING- No row exists in this table");
    return;
  }
  CondRunOptions opt;
  opt.max_code = kHeldConditionArea;
  if (cond_run_open(e, p->cond, where_header, where, t, opt) != 0) return;
  SelectOptions so;
  so.cache_rows = false;
  if (open_selection(e, p->sel, t, &p->cond, &order, so) != 0) return;
  // The pointer counts as set even when the first read finds no row: row_pointer_current then
  // gives 0 and a step reports the end of data. An error already pending is kept in place of the
  // general one.
  p->set = true;
  if (selection_next(e, p->sel) != 1 && e.vm.pending_error == 0) set_error(e, kMsgSelectionFailed);
}

namespace {

// A column's value as a variable takes it: TEXT and NOTE without trailing blanks unless
// they are all blanks.
ValueRef variable_value(Engine& e, const TableLayout& l, size_t i, const uint8_t* row, size_t len) {
  const ColumnData d = row_column(l, i, row, len);
  if (d.null || (l.columns[i].type != T_TEXT && l.columns[i].type != T_NOTE))
    return row_value(e, l, i, row, len);
  // TEXT is cut to the column's declared length before blanks are dropped: "AB  " becomes "AB",
  // while three blanks leave cut at 0 and stay three blanks.
  size_t n = l.columns[i].type == T_TEXT ? std::min<size_t>(d.size, size_t(l.columns[i].length)) : d.size;
  size_t cut = n;
  while (cut > 0 && d.data[cut - 1] == ' ') --cut;
  if (cut > 0) n = cut;
  return make_text(e, std::string_view(reinterpret_cast<const char*>(d.data), n));
}

// Assigns the pairs from a row (nullptr: the nulls of the columns' types). Every column is
// found first: one the table lacks is -18 with its name, and nothing is assigned.
void assign_pairs(Engine& e, int table, const std::vector<ColumnToVariable>& pairs, const uint8_t* row, size_t len) {
  const TableLayout l = table_layout(e, table);
  // Layout index of each pair's column, in the order of pairs.
  std::vector<size_t> at;
  for (const ColumnToVariable& vc : pairs) {
    int column = -1;
    size_t i = 0;
    if (find_column(e, vc.column, table, &column) == 1)
      while (i < l.columns.size() && l.columns[i].column != column) ++i;
    if (column < 0 || i == l.columns.size()) {
      set_message_arg(e, vc.column, 1);
      set_error(e, kNoColumn);
      return;
    }
    at.push_back(i);
  }
  for (size_t k = 0; k < pairs.size(); ++k) {
    // Temporary values of one pair are given back before the next, so a long list of pairs does
    // not fill the temporary area.
    const TempMark mark = temp_mark(e);
    const ValueRef v = row ? variable_value(e, l, at[k], row, len) : null_of(e, int16_t(l.columns[at[k]].type));
    var_assign(e, pairs[k].variable, v);
    temp_reset(e, mark);
  }
}

}  // namespace

RowPointer* row_pointer(Engine& e, int n) {
  if (n < 1 || n > 3) return nullptr;
  // The slot's object is kept when the pointer is dropped, so an address got here stays valid
  // across set and release.
  std::shared_ptr<RowPointer>& p = e.select.pointers[size_t(n - 1)];
  if (!p) p = std::make_shared<RowPointer>();
  // Registers the closer with the storage state as soon as a pointer is used, so that selections
  // can be dropped from there without a call to this layer by name.
  e.storage.close_selections = close_row_pointers;
  return p.get();
}

int32_t row_pointer_current(Engine& e, int n, uint8_t* buf, int* table) {
  RowPointer* p = row_pointer(e, n);
  if (!p || !p->set || p->sel.current <= 0) return 0;
  if (p->sel.view) {
    // A view's row is joined from rows of several tables: no one record to act on.
    set_message_arg(e, catalog_name_text(table_def(e.storage, p->sel.table) + kTdName), 1);
    set_error(e, kMsgViewNotTable);
    return 0;
  }
  int32_t pos = p->sel.current;
  if (read_row_at(e, pos, buf) != kRecordLive) return 0;
  if (table) *table = p->sel.table;
  return pos;
}

void close_row_pointers(Engine& e) {
  // Slots never used hold no object and are passed over.
  for (auto& p : e.select.pointers)
    if (p) drop(e, *p);
}

void release_row_pointer(Engine& e, int n) {
  RowPointer* p = row_pointer(e, n);
  if (!p) return set_error(e, kMsgBadRowPointer);
  drop(e, *p);
}

void step_row_pointer(Engine& e, int n) {
  // Cleared first, so that the test after selection_next sees only an error raised by this step.
  e.vm.pending_error = 0;
  RowPointer* p = row_pointer(e, n);
  if (!p || !p->set) return set_error(e, kMsgBadRowPointer);
  if (!select_may_read(e, p->sel.table)) return;
  if (selection_next(e, p->sel) != 1 && e.vm.pending_error == 0)
    show_warning(e, kMsgEndOfData, "-WARNING- End-of-data encountered");
}

void variables_from_pointer(Engine& e, int n, const std::vector<ColumnToVariable>& pairs) {
  RowPointer* p = row_pointer(e, n);
  if (!p || !p->set) return set_error(e, kMsgBadRowPointer);
  std::vector<uint8_t> buf(kRecordBufferSize);
  int table = p->sel.table;
  // A view has no single record to read again, so its joined row comes from the selection's
  // memory; other tables go through row_pointer_current, where a row deleted since gives nulls.
  if (p->sel.view) {
    // The joined row as the pointer read it.
    if (p->sel.current > 0 && p->sel.data) assign_pairs(e, table, pairs, p->sel.data, p->sel.length);
    else assign_pairs(e, table, pairs, nullptr, 0);
    return;
  }
  const int32_t pos = row_pointer_current(e, n, buf.data(), &table);
  if (pos > 0) assign_pairs(e, table, pairs, buf.data() + kRowHeaderSize, size_t(rec_length(buf.data())));
  else assign_pairs(e, table, pairs, nullptr, 0);
}

void variables_from_table(Engine& e, std::string_view table, uint16_t where_header, const std::vector<uint8_t>& where,
                          const std::vector<ColumnToVariable>& pairs) {
  if (!e.storage.open) return set_error(e, kMsgNoDatabase);
  // In a shared database the catalog is reloaded before the name is looked up, so the table number
  // belongs to the current catalog.
  if (e.storage.multi_user && reload_catalog(e) != 0) return;
  const int t = look_up(e, table);
  if (t < 0 || !select_may_read(e, t)) return;
  // cond is declared before s because s keeps a pointer to it and must not outlive it.
  CondRun cond;
  if (cond_run_open(e, cond, where_header, where, t) != 0) return;
  Selection s;
  if (open_selection(e, s, t, &cond, nullptr) != 0) return;
  // With no row selected nothing is assigned and the variables keep their values, unlike
  // variables_from_pointer, which assigns nulls.
  if (selection_next(e, s) == 1) assign_pairs(e, t, pairs, s.data, s.length);
  close_selection(e, s);
}

}  // namespace zent
