// CHANGE (98h): columns set to new values in the rows of a table that a condition selects.
// The table's keys are held for the whole command; a row that grows moves through the
// command's append stream, past the table's last row as it was at the start, so it is not
// visited again.
#include <algorithm>
#include <string>
#include <vector>

#include "commands/row_frame.h"
#include "commands/rows.h"
#include "console/console.h"
#include "console/message_display.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "expr/code_runner.h"
#include "expr/conditions/conditions.h"
#include "messages/messages.h"
#include "selection/cond_run.h"
#include "security/access.h"
#include "security/rules.h"
#include "selection/row_pointers.h"
#include "selection/selection.h"
#include "selection/views/views.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/computed/computed.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/rows/rows_source.h"
#include "values/constants.h"
#include "values/temp_area.h"

namespace zent {

namespace {

constexpr int kNoWhere = 247;
constexpr int kNoColumn = 94;
constexpr int kComputedColumn = 68;
constexpr int kNotAssignable = 2158;
constexpr size_t kMaxKeysInRow = 100;
constexpr int kBadPointer = 493;

const char* type_name(int type) {
  static const char* const names[] = {"?", "INTEGER", "REAL", "TEXT", "DATE", "TIME", "CURRENCY", "DOUBLE", "NOTE"};
  return type >= 1 && type <= 8 ? names[type] : "?";
}

// One assignment resolved to its column's place in the table's layout.
struct Target {
  size_t index = 0;  // layout index
  const Operand* value = nullptr;
};

// The assigned columns of table `table`: 94 for a name it lacks, 68 for a computed column.
int resolve(Engine& e, int table, const TableLayout& l, const std::vector<Assignment>& list,
            std::vector<Target>& out) {
  for (const Assignment& a : list) {
    int column = -1;
    if (find_column(e, a.column.text, table, &column) != 1) {
      set_message_arg(e, a.column.text, 1);
      set_error(e, kNoColumn);
      return -1;
    }
    if (cd_type(column_def(e.storage, column)) < 0) {
      set_message_arg(e, a.column.text, 1);
      set_error(e, kComputedColumn);
      return -1;
    }
    size_t i = 0;
    while (i < l.columns.size() && l.columns[i].column != column) ++i;
    if (i == l.columns.size()) {
      set_error(e, kNoColumn);
      return -1;
    }
    out.push_back(Target{i, &a.value});
  }
  return 0;
}

bool keyed(const Engine& e, const ColumnLayout& c) {
  return c.type != T_NOTE && cd_key(column_def(e.storage, c.column)) > 0;
}

// The value of an assignment on the row: a compiled expression run with the row as its
// context, any other entry the value itself. nullptr when the evaluation failed.
ValueRef assigned_value(Engine& e, const Operand& op, TableRow& row) {
  if (!op.is_code) return op.value;
  RowScope scope(e, &row);
  uint8_t& expect = e.vm.expect_type[size_t(e.vm.depth)];
  const uint8_t saved = expect;
  expect = kAnyType;
  const InvokeResult r = call_code(e, op.code);
  expect = saved;
  switch (r.kind) {
    case ResultKind::Value: return r.value ? r.value : generic_null(e);
    case ResultKind::True: return bool_value(e, true);
    case ResultKind::False: return bool_value(e, false);
    default: return nullptr;
  }
}

// The rows a CHANGE visits: those a selection delivers, or one pointer's current row.
class RowsToChange {
 public:
  virtual ~RowsToChange() = default;
  // 1 and the next row (its position and data), or -1.
  virtual int next(int32_t* pos, const uint8_t** data, size_t* len) = 0;
  // The scan's window when the rows come from the chain, so that it follows the writes.
  virtual RowCursor* window() { return nullptr; }
  virtual bool failed() const { return false; }
};

class SelectedRows : public RowsToChange {
 public:
  explicit SelectedRows(Engine& e) : e_(e) {}
  ~SelectedRows() override { close_selection(e_, s_); }
  // The rows of `source` (the table, or a view of it alone) that the condition selects.
  int open(int source, const WhereCondition& where) {
    if (cond_run_open(e_, cond_, where.header, where.bytes, source) != 0) return -1;
    return open_selection(e_, s_, source, &cond_, nullptr);
  }
  int next(int32_t* pos, const uint8_t** data, size_t* len) override {
    while (selection_next(e_, s_) == 1) {
      *pos = s_.current;
      if (!s_.view) {
        *data = s_.data;
        *len = s_.length;
        return 1;
      }
      // A view's row holds only the view's columns: the table's own row is changed.
      if (read_row(e_, *pos, kRecordBufferSize, record_.data()) != kRecordLive) continue;
      *data = record_.data() + kRowHeaderSize;
      *len = size_t(rec_length(record_.data()));
      return 1;
    }
    return -1;
  }
  RowCursor* window() override {
    if (s_.view) {
      ViewLevel& l = s_.view->levels.front();
      return l.use_chain ? l.cursor.get() : nullptr;
    }
    return s_.path == SelectPath::ChainWalk ? s_.cursor.get() : nullptr;
  }
  bool failed() const override { return s_.failed; }

 private:
  Engine& e_;
  CondRun cond_;
  Selection s_;
  std::vector<uint8_t> record_ = std::vector<uint8_t>(kRecordBufferSize);
};

class OneRow : public RowsToChange {
 public:
  OneRow(int32_t pos, const uint8_t* record) : pos_(pos), record_(record) {}
  int next(int32_t* pos, const uint8_t** data, size_t* len) override {
    if (pos_ == 0) return -1;
    *pos = pos_;
    *data = record_ + kRowHeaderSize;
    *len = size_t(rec_length(record_));
    pos_ = 0;
    return 1;
  }

 private:
  int32_t pos_;
  const uint8_t* record_;
};

// The assignments checked against the table and the keys they alter counted: 0, or -1 with
// the error set (94, 68, or the limit of keys held at once).
struct Prepared {
  TableLayout layout;
  std::vector<Target> targets;
  ComputedList closure;
  TableRules rules;
};

int prepare(Engine& e, int table, const std::vector<Assignment>& list, Prepared& p) {
  p.layout = table_layout(e, table);
  const TableLayout& l = p.layout;
  if (resolve(e, table, l, list, p.targets) != 0) return -1;
  // The keys the command alters: the assigned keyed columns and the keyed computed columns
  // that depend on them. Refused before any row changes when they reach the limit.
  std::vector<int> changed;
  size_t keys = 0;
  for (const Target& t : p.targets) {
    changed.push_back(l.columns[t.index].column);
    if (keyed(e, l.columns[t.index])) ++keys;
  }
  computed_closure(e, table_info_load(e, table), changed, p.closure);
  for (const ComputedEntry& c : p.closure.entries)
    if (keyed(e, l.columns[c.layout_index])) ++keys;
  if (keys >= kMaxKeysInRow) {
    show_error_text(e, "CHANGE of table " + table_name_of(e, table) + " would alter " + std::to_string(keys) +
                           " keys at once; at most 99 can be");
    return -1;
  }
  return load_rules(e, table, p.rules) ? 0 : -1;
}

// The new row from the old one: each value evaluated on the row as it was, converted to
// its column's type, the dependent computed columns recomputed, the rules asked. False
// when the command must stop (the error pending).
bool new_row(Engine& e, Prepared& p, int table, const TableInfo& info, int32_t pos, uint8_t* row, size_t& len) {
  const TableLayout& l = p.layout;
  std::vector<uint8_t> original(row, row + len);
  TableRow before(e, table);
  before.set_row(original.data(), original.size());
  const TempMark mark = temp_mark(e);
  bool ok = true;
  for (const Target& t : p.targets) {
    const ValueRef v = assigned_value(e, *t.value, before);
    if (!v) {
      if (e.vm.pending_error == 0) set_error(e, 2059);
      ok = false;
      break;
    }
    if (is_data_type(value_type(v)) && is_null(v)) {
      row_store_null(e, l, t.index, row, len);
    } else if (!row_store_value(e, l, t.index, row, len, v)) {
      set_message_arg(e, type_name(l.columns[t.index].type), 1);
      set_error(e, kNotAssignable);
      ok = false;
      break;
    }
  }
  temp_reset(e, mark);
  if (!ok || compute_columns(e, p.closure, row, len) != 0) return false;
  if (p.rules.active() && !rules_allow(e, p.rules, info, row, len, pos)) return false;
  if (l.notes) len = row_with_slack(l, row, len);
  return true;
}

// Changes the rows of one locked table. The rows changed so far.
int32_t change_rows(Engine& e, int table, Prepared& p, RowsToChange& rows) {
  TableInfo info = table_info_load(e, table);
  int32_t changed = 0;
  {
    KeyHold held(e, table, row_command_may_hold_keys(e, table));
    AppendStream stream;
    open_append(e, stream, info);
    uint8_t row[kMaxRowLength];
    int32_t pos = 0;
    const uint8_t* data = nullptr;
    size_t len = 0;
    while (rows.next(&pos, &data, &len) == 1) {
      if (abort_prompt(e)) break;
      len = std::min(len, size_t(kMaxRowLength));
      std::copy(data, data + len, row);
      if (p.layout.notes) len = row_used_length(p.layout, row, len);
      if (!new_row(e, p, table, info, pos, row, len)) break;
      changed += rewrite_row(e, rows.window(), pos, row, len, info, stream);
    }
    close_append(e, stream);
    table_info_store(e, info);
    if (!e.storage.multi_user) write_table_def(e, table);
  }
  return changed;
}

void report_changed(Engine& e, int32_t rows, int table) {
  show_note(e, " Columns have been updated in " + std::to_string(rows) + " row(s) in " + table_name_of(e, table));
}

// One table, locked, with its rows selected from `source` (the table or a view of it alone).
void change_in(Engine& e, int table, const std::vector<Assignment>& list, const WhereCondition& where,
               int source) {
  Prepared p;
  if (prepare(e, table, list, p) != 0) return;
  SelectedRows rows(e);
  if (rows.open(source, where) != 0) return;
  const int32_t n = change_rows(e, table, p, rows);
  if (rows.failed() && n == 0) return;
  report_changed(e, n, table);
}

std::vector<std::string> assigned_names(const std::vector<Assignment>& list) {
  std::vector<std::string> out;
  for (const Assignment& a : list) out.push_back(a.column.text);
  return out;
}

// The update right on each assigned column, asked without a message.
bool may_update(Engine& e, int table, const std::vector<Assignment>& list) {
  for (const Assignment& a : list)
    if (!may_access(e, table, AccessKind::Update, a.column.text)) return false;
  return true;
}

// Whether table t has every assigned column as a stored column.
bool has_stored_columns(Engine& e, int table, const std::vector<Assignment>& list) {
  for (const Assignment& a : list) {
    int column = -1;
    if (find_column(e, a.column.text, table, &column) != 1) return false;
    if (cd_type(column_def(e.storage, column)) < 0) return false;
  }
  return true;
}

void change_one_table(Engine& e, const ChangeOperands& o) {
  if (row_command_begin(e, "CHANGE") != 0) return;
  RowFrame f;
  const std::vector<std::string> columns = assigned_names(o.assignments);
  // Through a view the rows are read through it and changed in its one table: the read right
  // on the view (and so on the table), the update right and the lock on the table.
  const bool view = find_table(e, o.table.text, nullptr) == kTableView;
  int locked = row_command_table(e, o.table.text, TableWanted::TableOrView, view ? RowRight::Read : RowRight::Update,
                                 view ? nullptr : "CHANGE", f, view ? nullptr : &columns);
  int table = f.table;
  if (locked == 0 && view) {
    table = view_change_table(e, f.table, columns);
    locked = table < 0 ? -1 : row_command_lock(e, table, RowRight::Update, "CHANGE", &columns);
  }
  row_command_catalog_done(e);
  if (locked != 0) return;
  change_in(e, table, o.assignments, o.where, f.table);
}

// Every table that has the assigned columns, in catalog order, each under its own lock; the
// catalog is read again between tables.
void change_all_tables(Engine& e, const ChangeOperands& o) {
  if (row_command_begin(e, "CHANGE") != 0) return;
  int t = 0;
  while (true) {
    int next = -1;
    for (; t < table_count(e.storage) && next < 0; ++t) {
      const uint8_t* td = table_def(e.storage, t);
      if (td_row_count(td) <= 0 || !has_stored_columns(e, t, o.assignments)) continue;
      if (!may_update(e, t, o.assignments)) continue;  // asked quietly: tables the user may not change are passed over
      next = t;
    }
    if (next < 0) break;
    const std::vector<std::string> columns = assigned_names(o.assignments);
    const int locked = row_command_lock(e, next, RowRight::Update, "CHANGE", &columns);
    row_command_catalog_done(e);
    if (locked != 0) return;
    e.vm.pending_error = 0;
    change_in(e, next, o.assignments, o.where, next);
    if (e.vm.pending_error != 0 && e.vm.pending_error != 2059) return;
    row_command_unlock(e, next);
    if (row_command_begin(e, "CHANGE") != 0) return;
  }
  row_command_catalog_done(e);
}

void change_current_row(Engine& e, const ChangeOperands& o) {
  if (row_command_begin(e, "CHANGE") != 0) return;
  std::vector<uint8_t> record(kRecordBufferSize);
  int table = -1;
  const int32_t pos = row_pointer_current(e, o.pointer, record.data(), &table);
  if (pos == 0 || table < 0) {
    row_command_catalog_done(e);
    if (const RowPointer* v = row_pointer(e, o.pointer); v && v->sel.view) return;  // 24 is set
    const RowPointer* p = row_pointer(e, o.pointer);
    if (!p || !p->set) return set_error(e, kBadPointer);
    return report_changed(e, 0, p->sel.table);
  }
  const std::vector<std::string> columns = assigned_names(o.assignments);
  const int locked = row_command_lock(e, table, RowRight::Update, "CHANGE", &columns);
  row_command_catalog_done(e);
  if (locked != 0) return;
  Prepared p;
  if (prepare(e, table, o.assignments, p) != 0) return;
  OneRow row(pos, record.data());
  report_changed(e, change_rows(e, table, p, row), table);
}

}  // namespace

void op_change(Engine& e, const ChangeOperands& o) {
  switch (o.form) {
    case ChangeForm::CurrentRow: return change_current_row(e, o);
    case ChangeForm::OneTable:
      if (!o.where.present()) return set_error(e, kNoWhere);
      return change_one_table(e, o);
    case ChangeForm::AllTables:
      if (!o.where.present()) return set_error(e, kNoWhere);
      return change_all_tables(e, o);
  }
}

}  // namespace zent
