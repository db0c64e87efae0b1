/*
 * Answers the list, row-number and row-count tests of a condition. Negative results from the
 * condition calls and unusable operands all end in refuse, which records the error and aborts the
 * invocation, so a caller gets a result only on success.
 */
#include "expr/conditions/compare_conditions.h"

#include <string_view>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "expr/code_runner.h"
#include "expr/conditions/conditions.h"
#include "values/formats.h"

namespace zent {

namespace {

// Message 2044: no condition is being evaluated, or a row-count operand is bad.
[[noreturn]] void refuse(Engine& e) {
  set_error(e, kMsgCountNotInteger);
  abort_invocation(e, 1);
}

}  // namespace

bool in_list_test(Engine& e, int list, const uint8_t* v) {
  const int r = cond_in_list(e, list, v);
  if (r < 0) refuse(e);
  return r == 1;
}

int current_row_number(Engine& e) {
  const int n = cond_row_number(e);
  if (n < 0) refuse(e);
  return n;
}

bool row_count_test(Engine& e, const uint8_t* operand, int kind) {
  int32_t n = 0;
  const int16_t t = value_type(operand);
  if (is_null(operand)) refuse(e);
  if (t == T_INTEGER) {
    n = rd32s(operand);
  } else if (is_text_type(t)) {
    uint8_t p[8] = {};
    if (!read_as(e, text_view(operand), T_INTEGER, p).accepted()) refuse(e);
    n = rd32s(p);
  } else {
    refuse(e);
  }
  const int row = current_row_number(e);
  // Equal is 1, less 2, greater 4: row 3 against 5 gives 2, which passes a mask of 3 (<=) but not
  // one of 1 (=).
  const int outcome = row == n ? 1 : row < n ? 2 : 4;
  return (outcome & kind) != 0;
}

}  // namespace zent
