// What the expression and condition layer keeps in the engine: the rows that names
// resolve against and the condition being run against a row.
#pragma once
#include <cstdint>

namespace zent {

struct Engine;
struct RowSource;
struct InListSource;
struct CondView;

struct ExprState {
  RowSource* row = nullptr;         // the current row / the row under test (C0h, EAh, A0h)
  RowSource* second_row = nullptr;  // the row of a second table (56h, 55h)
  const CondView* cond = nullptr;   // the condition being run (its IN lists)
  InListSource* lists = nullptr;    // its prepared lists, when the selection made them
  int32_t row_number = 0;           // ordinal among the rows that passed the first sequence; 0 none
};

// The engine's ExprState; nullptr while the engine does not carry one.
ExprState* expr_state(Engine& e);

}  // namespace zent
