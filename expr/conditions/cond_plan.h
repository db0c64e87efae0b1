// A scan's shortcut for the common condition: every term of a sequence compares a column
// of the row under test with a constant ("ID > 5000 AND NAME = A*"). Such a sequence is
// read once into a plan, and each row is then tested without running the sequence's code:
// the plan does what the code does (the same fetch, the same conversion of the constant to
// the column's type, the same comparison, the same connectors), but finds each column once
// and converts each constant once. Any other sequence has no plan and runs as code.
#pragma once
#include <cstdint>
#include <vector>

#include "expr/conditions/conditions.h"

namespace zent {

struct PlanTerm {
  int column = -1;             // as the row source numbers its columns
  uint8_t fetch = 0;           // the fetching instruction: EAh or A0h
  uint8_t test = 0;            // the comparison (72h-7Eh) or CONTAINS (78h, F0h)
  const uint8_t* constant = nullptr;  // the right operand, converted
  uint8_t connector = 0;       // 6Ch-6Fh, or the sequence's end (58h, ADh)
};

struct CondPlan {
  CondPlan() = default;
  // Terms point into `store`: a plan moves, it is never copied.
  CondPlan(const CondPlan&) = delete;
  CondPlan& operator=(const CondPlan&) = delete;
  CondPlan(CondPlan&&) = default;
  CondPlan& operator=(CondPlan&&) = default;

  // Per sequence (index 0: the first): whether it has a plan, and its terms in code order.
  bool planned[2] = {false, false};
  std::vector<PlanTerm> terms[2];
  // Converted constants that live outside the engine's arenas (type word first).
  std::vector<std::vector<uint8_t>> store;
  uint32_t statements_ended = 0;  // when it was made: the settings of that statement
};

// Reads the sequences of `cond` that have the plain shape, resolving names through
// `row` (which must number its columns). Call it where the rows will be tested: the
// constants are converted with the settings in force now.
CondPlan cond_plan_build(Engine& e, const CondView& cond, RowSource& row);

// Whether `plan` was made under the settings in force now (in this statement).
bool cond_plan_current(const Engine& e, const CondPlan& plan);

// cond_test_row with the plan's sequences run from the plan: the same result. Under
// cond_mode 1 or a trace every sequence runs as code.
CondResult cond_test_row_planned(Engine& e, const CondView& cond, const CondPlan& plan, RowSource& row,
                                 int32_t row_number = 1, InListSource* lists = nullptr,
                                 bool* first_passed = nullptr);

}  // namespace zent
