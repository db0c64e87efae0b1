// The tests that only make sense while a condition is run against a row: IN lists and
// the row-count (COUNT) terms. The instructions decode their operands and ask here.
//
// The condition run (expr/conditions/conditions.h) holds the state of the condition being
// evaluated: its value lists and the ordinal of the row under test. Outside a condition
// run, or with a row-count operand that is not an integer, these report message 2044 and
// abort the invocation (kind 1).
#pragma once
#include <cstdint>

#include "values/value.h"

namespace zent {

struct Engine;

// Whether `v` equals a value of list record `list` (the instruction's operand byte,
// as the compiler numbered the records) of the condition being evaluated.
bool in_list_test(Engine& e, int list, const uint8_t* v);

// The ordinal number, among the rows that passed the condition's first sequence, of
// the row being tested (1 for the first).
int current_row_number(Engine& e);

// COUNT op n: the operand must be an INTEGER or a TEXT that reads as one (else, or
// when it is null, message 2044 and an abort of kind 1); the row number is compared
// with it by the comparison kind (kCmpEqual, kCmpLess, kCmpGreater bits).
bool row_count_test(Engine& e, const uint8_t* operand, int kind);

}  // namespace zent
