// Operators, comparisons, conversions, the condition tests and the column fetchers.
#include <string>

#include "engine/engine.h"
#include "expr/conditions/compare_conditions.h"
#include "expr/operators/compare.h"
#include "expr/operators/operators.h"
#include "expr/operators/operators_columns.h"
#include "values/constants.h"
#include "values/temp_area.h"
#include "values/variables.h"
#include "vm/ops_internal.h"

namespace zent {

namespace {

constexpr size_t kNameChars = 8;

// Pops the two operands (right on top) of a binary instruction.
struct Operands2 {
  ValueRef left, right;
};
Operands2 pop2(Engine& e) {
  const ValueRef right = pop_value(e);
  const ValueRef left = pop_value(e);
  return {left, right};
}

void release2(Engine& e, const Operands2& o) {
  temp_release(e, o.right);
  temp_release(e, o.left);
}

ArithOp arith_op_of(uint8_t op) {
  switch (op) {
    case 0x47: return ArithOp::Add;
    case 0x48: return ArithOp::Subtract;
    case 0x49: return ArithOp::Multiply;
    case 0x4A: return ArithOp::Divide;
    case 0x4B: return ArithOp::Power;
    default: return ArithOp::Percent;  // 4Dh
  }
}

void handle_arith(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const Operands2 o = pop2(e);
  push_value(e, arith(e, arith_op_of(op), o.left, o.right));
}

void handle_join(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const Operands2 o = pop2(e);
  push_value(e, join_texts(e, o.left, o.right, true));
}

void handle_negate(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  push_value(e, negate_value(e, pop_value(e)));
}

void handle_to_expected(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  push_value(e, convert_to_expected(e, pop_value(e)));
}

void handle_to_value(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  push_value(e, convert_by_standard_order(e, pop_value(e)));
}

void handle_compare(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const Operands2 o = pop2(e);
  const bool r = compare_values(e, o.left, o.right, comparison_kind_of(op));
  release2(e, o);
  push_value(e, bool_value(e, r));
}

void handle_contains(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const Operands2 o = pop2(e);
  const bool r = contains_test(e, o.left, o.right);
  release2(e, o);
  push_value(e, bool_value(e, op == 0x78 ? r : !r));
}

void handle_between(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const ValueRef hi = pop_value(e);
  const ValueRef lo = pop_value(e);
  const ValueRef v = pop_value(e);
  const bool r = between_test(e, v, lo, hi);
  temp_release(e, hi);
  temp_release(e, lo);
  temp_release(e, v);
  push_value(e, bool_value(e, op == 0xEE ? r : !r));
}

void handle_in(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t list = fetch_b(e);
  const ValueRef v = pop_value(e);
  const bool r = in_list_test(e, list, v);
  temp_release(e, v);
  push_value(e, bool_value(e, op == 0xF1 ? r : !r));
}

void handle_exists(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const ValueRef v = pop_value(e);
  const bool null = is_null(v);
  temp_release(e, v);
  push_value(e, bool_value(e, op == 0x70 ? !null : null));
}

int row_count_kind(uint8_t op) {
  switch (op) {
    case 0x7F: return 1;  // =
    case 0x82: return 2;  // <
    case 0x83: return 3;  // <=
    case 0x81: return 4;  // >
    case 0x80: return 5;  // >=
    default: return 6;    // 4Ch <>
  }
}

void handle_row_count(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const ValueRef n = pop_value(e);
  const bool r = row_count_test(e, n, row_count_kind(op));
  temp_release(e, n);
  push_value(e, bool_value(e, r));
}

// The characters of a name operand, and whether it can name a column or a variable at
// all (a name longer than 8 characters never does).
struct NameOperand {
  std::string name;
  bool usable = true;
};
NameOperand column_name(Engine& e, ValueRef v) {
  NameOperand n;
  n.name = name_operand(e, v, 0xFFFF, false);
  n.usable = !n.name.empty() && n.name.size() <= kNameChars;
  return n;
}

// C0h, 56h: the column, else the variable, else the name itself; a null number found
// either way reads as zero while null_as_zero is on.
void handle_column_or_variable(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const ValueRef name_ref = pop_value(e);
  const NameOperand n = column_name(e, name_ref);
  ValueRef v = nullptr;
  if (n.usable) {
    v = current_row_column(e, n.name, op == 0xC0 ? ColumnFetch::First : ColumnFetch::Second);
    if (!v) v = var_read(e, n.name);
  }
  push_value(e, v ? null_as_zero_value(e, v) : name_ref);
}

// 55h, EAh, A0h: the column must exist in the current row, else the invocation ends.
// 55h and A0h read a null number as zero while null_as_zero is on; EAh does not.
void handle_column(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const NameOperand n = column_name(e, pop_value(e));
  const ColumnFetch how = op == 0x55 ? ColumnFetch::Second : op == 0xEA ? ColumnFetch::RowFlag0 : ColumnFetch::RowFlag1;
  const ValueRef v = n.usable ? current_row_column(e, n.name, how) : nullptr;
  if (!v) abort_invocation(e, 1);
  push_value(e, op == 0xEA ? v : null_as_zero_value(e, v));
}

// D7h-DAh (DRIVE, PATH, DISKSP, FILE): no operation; the argument of DISKSP and FILE
// is taken and the generic null given.
void handle_no_function(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  if (op == 0xD9 || op == 0xDA) temp_release(e, pop_value(e));
  push_value(e, generic_null(e));
}

}  // namespace

void register_operator_ops(HandlerTable& t) {
  for (uint8_t op : {0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4D}) t[op] = handle_arith;
  t[0x68] = handle_join;
  t[0x54] = handle_negate;
  t[0xAE] = handle_to_expected;
  t[0xB0] = handle_to_value;
  for (uint8_t op : {0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E}) t[op] = handle_compare;
  t[0x78] = t[0xF0] = handle_contains;
  t[0xEE] = t[0xEF] = handle_between;
  t[0xF1] = t[0xF2] = handle_in;
  t[0x70] = t[0x71] = handle_exists;
  for (uint8_t op : {0x7F, 0x80, 0x81, 0x82, 0x83, 0x4C}) t[op] = handle_row_count;
  t[0xC0] = t[0x56] = handle_column_or_variable;
  t[0x55] = t[0xEA] = t[0xA0] = handle_column;
  for (uint8_t op : {0xD7, 0xD8, 0xD9, 0xDA}) t[op] = handle_no_function;
}

}  // namespace zent
