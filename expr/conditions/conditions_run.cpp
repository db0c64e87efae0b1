// Running a compiled condition against one row, and what the instructions ask of the
// running condition: the row's columns, the IN lists, the row's ordinal number.
#include <climits>
#include <string>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "expr/code_runner.h"
#include "expr/compiler/compiler.h"
#include "expr/conditions/cond_compare.h"
#include "expr/conditions/conditions.h"
#include "expr/expr_state.h"
#include "expr/operators/compare.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/temp_area.h"
#include "values/variables.h"

namespace zent {

namespace {

// The command cannot be carried out: a condition that cannot run as it stands.

void refuse_unless_pending(Engine& e) {
  if (e.vm.pending_error == 0) set_error(e, kMsgCannotRun);
}

// A listed value text as a value of the list's type: .name and &name take the
// variable's value, an empty or null text the null, any other text is read.
ValueRef list_value(Engine& e, std::string_view text, int16_t type) {
  if (text.size() >= 2 && (text[0] == '.' || text[0] == '&')) {
    if (ValueRef v = var_read(e, text.substr(1))) return v;
  }
  if (is_null_text(e, text)) return is_data_type(type) ? null_of(e, type) : generic_null(e);
  return text_to_value(e, text, is_data_type(type) ? type : int16_t(T_TEXT));
}

// Equality without wildcard patterns; two nulls are equal.
bool list_equal(Engine& e, const uint8_t* v, const uint8_t* item) {
  const bool nv = is_null(v), ni = is_null(item);
  if (nv || ni) return nv && ni;
  const bool tv = is_text_type(value_type(v)), ti = is_text_type(value_type(item));
  if (tv && ti) return cond_texts_equal(e, text_view(v), text_view(item));
  if (ti) return false;  // the text did not read as the value's type
  return compare_values(e, v, item, kCmpEqual | kCmpConvert);
}

bool value_list_contains(Engine& e, const CondList& list, const uint8_t* v) {
  if (list.subselect) {
    // A sub-select needs the selection layer, which reads the rows of its table.
    refuse_unless_pending(e);
    abort_invocation(e, 1);
  }
  const TempMark mark = temp_mark(e);
  for (std::string_view text : list.values) {
    const ValueRef item = list_value(e, text, value_type(v));
    const bool equal = list_equal(e, v, item);
    temp_reset(e, mark);
    if (equal) return true;
  }
  return false;
}

int32_t leading_integer(std::string_view s) {
  size_t p = 0;
  while (p < s.size() && s[p] == ' ') ++p;
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
  int64_t n = 0;
  for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p) {
    n = n * 10 + (s[p] - '0');
    if (n > INT32_MAX) n = INT32_MAX;
  }
  return int32_t(negative ? -n : n);
}

}  // namespace

// ---- scopes ---------------------------------------------------------------------------

RowScope::RowScope(Engine& e, RowSource* row, RowSource* second) : e_(e) {
  if (ExprState* st = expr_state(e)) {
    row_ = st->row;
    second_ = st->second_row;
    st->row = row;
    st->second_row = second;
  }
}

RowScope::~RowScope() {
  if (ExprState* st = expr_state(e_)) {
    st->row = row_;
    st->second_row = second_;
  }
}

CondScope::CondScope(Engine& e, const CondView& cond, int32_t row_number, InListSource* lists) : e_(e) {
  if (ExprState* st = expr_state(e)) {
    cond_ = st->cond;
    lists_ = st->lists;
    row_number_ = st->row_number;
    st->cond = &cond;
    st->lists = lists;
    st->row_number = row_number;
  }
}

CondScope::~CondScope() {
  if (ExprState* st = expr_state(e_)) {
    st->cond = cond_;
    st->lists = lists_;
    st->row_number = row_number_;
  }
}

// ---- running --------------------------------------------------------------------------

CondResult cond_run_sequence(Engine& e, const CondView& cond, int which) {
  if (!cond.code) {
    refuse_unless_pending(e);  // a condition held in a variable is compiled first
    return CondResult::Failed;
  }
  if (which == 1 ? !cond.has_first() : !cond.has_second()) return CondResult::True;
  const InvokeResult r = call_code(e, cond.sequence(which));
  switch (r.kind) {
    case ResultKind::True: return CondResult::True;
    case ResultKind::False: return CondResult::False;
    case ResultKind::Abort2: return CondResult::Analysis;
    case ResultKind::Abort1: return CondResult::Failed;
    default:
      refuse_unless_pending(e);  // condition code must end with a truth value
      return CondResult::Failed;
  }
}

CondResult cond_test_row(Engine& e, const CondView& cond, RowSource& row, int32_t row_number, RowSource* second,
                         InListSource* lists, bool* first_passed) {
  ExprState* st = expr_state(e);
  RowScope rows(e, &row, second ? second : st ? st->second_row : nullptr);
  CondScope scope(e, cond, row_number, lists);
  const CondResult first = cond_run_sequence(e, cond, 1);
  if (first_passed) *first_passed = first == CondResult::True;
  if (first != CondResult::True) return first;
  return cond_run_sequence(e, cond, 2);
}

// ---- seams ----------------------------------------------------------------------------

ValueRef cond_row_column(Engine& e, std::string_view name, ColumnFetch how) {
  ExprState* st = expr_state(e);
  if (!st) return nullptr;
  RowSource* src = how == ColumnFetch::Second ? st->second_row : st->row;
  return src ? src->column(e, name, how) : nullptr;
}

int cond_in_list(Engine& e, int list, const uint8_t* v) {
  ExprState* st = expr_state(e);
  if (!st || !st->cond || list < 0 || size_t(list) >= st->cond->lists.size()) return -1;
  if (st->lists) return st->lists->contains(e, *st->cond, list, v) ? 1 : 0;
  return value_list_contains(e, st->cond->lists[size_t(list)], v) ? 1 : 0;
}

int cond_row_number(Engine& e) {
  ExprState* st = expr_state(e);
  if (!st || !st->cond || st->row_number <= 0) return -1;
  return st->row_number;
}

// ---- helpers for the selection layer --------------------------------------------------

int32_t cond_limit_value(Engine& e, std::string_view text) {
  size_t p = 0;
  while (p < text.size() && text[p] == ' ') ++p;
  text.remove_prefix(p);
  int32_t n;
  if (text.size() >= 2 && (text[0] == '.' || text[0] == '&')) {
    const ValueRef v = var_find(e, text.substr(1));
    if (!v || is_null(v)) return 0;
    const int16_t t = value_type(v);
    if (is_text_type(t)) n = leading_integer(text_view(v));
    else if (is_numeric_type(t)) n = value_to_integer(e, v);
    else n = 0;  // DATE, TIME
  } else {
    n = leading_integer(text);
  }
  return n < 0 ? 0 : n;
}

bool cond_compile_variable(Engine& e, const CondView& cond, uint8_t* work, size_t size, CondView& out) {
  if (!cond.in_variable()) return false;
  const ValueRef v = var_find(e, cond.variable);
  if (!v || !is_text_type(value_type(v)) || is_null(v)) return false;
  const std::string text(text_view(v));
  if (!expr_compile(e, kModeWhere, text, work, size)) return false;
  if (!cond_read(work, size, out)) return false;
  return !out.in_variable();  // its text is again "&name": indirection stops here
}

}  // namespace zent
