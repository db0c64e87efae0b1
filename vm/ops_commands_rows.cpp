// Command instructions on rows: variables from a row (8Ah), APPEND (94h), CHANGE (98h),
// DELETE (FBh), DELETE ROWS (FCh), row pointers (CAh, 8Fh) and statistics (F8h).
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "vm/ops_commands.h"

namespace zent {

namespace {

// 8Ah: B AND 7Fh pairs (variable name, column name), then a row pointer or a table on top.
void handle_set_variables(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const InlineData d = fetch_d(e);
  const int pairs = b & 0x7F;
  const std::vector<ValueRef> v = pop_values(e, 2 * pairs + 1);
  SetVariablesOperands o;
  o.flags = b & 0x80;
  const ValueRef top = v.back();
  if (looks_like_row_pointer(e, top)) {
    if (!read_row_pointer(e, top, o.source.pointer)) return command_skip(e);
  } else {
    o.source.table = catalog_name(e, top);
    o.where = where_condition(d);
  }
  for (int i = 0; i < pairs; ++i)
    o.pairs.push_back(VariableColumn{catalog_name(e, v[size_t(2 * i)]), catalog_name(e, v[size_t(2 * i + 1)])});
  run_command(e, table_guard(op), false, o, op_set_variables_from_row);
}

// 94h APPEND: the source table, then the target table.
void handle_append(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const InlineData d = fetch_d(e);
  const std::vector<ValueRef> v = pop_values(e, 2);
  AppendOperands o;
  o.source = catalog_name(e, v[0]);
  o.target = catalog_name(e, v[1]);
  o.where = where_condition(d);
  run_command(e, table_guard(op), true, o, op_append);
}

// 98h CHANGE: W AND 7Fh pairs (column name, new value), then the pointer (form 0) or the
// table (form 2) on top; form 1 has no top entry.
void handle_change(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint16_t w = fetch_w(e);
  const InlineData d = fetch_d(e);
  const int form = w >> 8;
  if (form > 2) fatal_error(e, kFatalInvalidInstruction);  // no such form: the stack cannot be read
  const int pairs = w & 0x7F;
  const bool has_top = form != 1;
  const std::vector<Operand> v = pop_operands(e, 2 * pairs + (has_top ? 1 : 0));
  ChangeOperands o;
  o.form = ChangeForm(form);
  if (form == 0) {
    if (!read_row_pointer(e, value_of(e, v.back()), o.pointer)) return command_skip(e);
  } else {
    if (form == 2) o.table = catalog_name(e, value_of(e, v.back()));
    o.where = where_condition(d);
  }
  for (int i = pairs - 1; i >= 0; --i)
    o.assignments.push_back(Assignment{catalog_name(e, value_of(e, v[size_t(2 * i)])), v[size_t(2 * i + 1)]});
  run_command(e, table_guard(op), true, o, op_change);
}

// FBh DELETE: B = 0 the current row of the pointer on top, 1 the duplicate rows of the
// table on top, 2 the key of a column (column name, then table name).
void handle_delete(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const Guard g = table_guard(op);
  switch (b) {
    case 0: {
      DeleteCurrentRowOperands o;
      if (!read_row_pointer(e, pop_value(e), o.pointer)) return command_skip(e);
      return run_command(e, g, true, o, op_delete_current_row);
    }
    case 1: {
      DeleteDuplicatesOperands o{catalog_name(e, pop_value(e))};
      return run_command(e, g, true, o, op_delete_duplicates);
    }
    case 2: {
      const std::vector<ValueRef> v = pop_values(e, 2);
      DropKeyOperands o{catalog_name(e, v[1]), catalog_name(e, v[0])};
      return run_command(e, g, true, o, op_drop_key);
    }
    default: fatal_error(e, kFatalInvalidInstruction);  // no such form
  }
}

// FCh DELETE ROWS: the table on top.
void handle_delete_rows(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const InlineData d = fetch_d(e);
  DeleteRowsOperands o;
  o.table = catalog_name(e, pop_value(e));
  o.where = where_condition(d);
  run_command(e, table_guard(op), true, o, op_delete_rows);
}

// CAh: the pointer's name, then a variable name when B is not 0. A name that is no
// pointer's reaches the operation as pointer 0: it reports 493 and stores that status.
void handle_step_pointer(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const std::vector<ValueRef> v = pop_values(e, b != 0 ? 2 : 1);
  StepRowPointerOperands o;
  o.pointer = row_pointer_number(e, v[0]);
  if (b != 0) o.status_variable = catalog_name(e, v[1]);
  run_command(e, table_guard(op), false, o, op_step_row_pointer);
}

// 8Fh: B = 0 releases the pointer named on top. Otherwise the pointer's name, a variable
// name when B = 2, the table name and the sort entries of w.
void handle_set_pointer(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const uint16_t w = fetch_w(e);
  const InlineData d = fetch_d(e);
  if (b == 0) {
    ReleaseRowPointerOperands o{row_pointer_number(e, pop_value(e))};
    return run_command(e, table_guard(op), false, o, op_release_row_pointer);
  }
  const bool has_var = b == 2;
  const int nsort = sort_entry_count(w);
  const std::vector<ValueRef> v = pop_values(e, 2 + (has_var ? 1 : 0) + nsort);
  size_t at = 0;
  SetRowPointerOperands o;
  o.pointer = row_pointer_number(e, v[at++]);
  if (has_var) o.status_variable = catalog_name(e, v[at++]);
  o.table = catalog_name(e, v[at++]);
  o.order = sort_list(e, w, std::vector<ValueRef>(v.begin() + std::ptrdiff_t(at), v.end()));
  o.where = where_condition(d);
  run_command(e, table_guard(op), false, o, op_set_row_pointer);
}

// F8h statistics: the variable name (B bit 7), the column (absent with bit 6; a name with
// bit 5, else compiled code), the table name.
void handle_statistics(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const InlineData d = fetch_d(e);
  const bool store = b & 0x80, rows = b & 0x40, named = b & 0x20;
  const std::vector<Operand> v = pop_operands(e, (store ? 1 : 0) + (rows ? 0 : 1) + 1);
  size_t at = 0;
  StatisticsOperands o;
  o.statistic = b & 0x0F;
  o.row_count = rows;
  o.column_is_name = named;
  if (store) o.result_variable = catalog_name(e, value_of(e, v[at++]));
  if (!rows) {
    if (named) o.column = catalog_name(e, value_of(e, v[at]));
    else o.expression = v[at];
    ++at;
  }
  o.table = catalog_name(e, value_of(e, v[at]));
  o.where = where_condition(d);
  run_command(e, table_guard(op), false, o, op_statistics);
}

}  // namespace

void register_row_command_ops(HandlerTable& t) {
  t[0x8A] = handle_set_variables;
  t[0x94] = handle_append;
  t[0x98] = handle_change;
  t[0xFB] = handle_delete;
  t[0xFC] = handle_delete_rows;
  t[0xCA] = handle_step_pointer;
  t[0x8F] = handle_set_pointer;
  t[0xF8] = handle_statistics;
}

}  // namespace zent
