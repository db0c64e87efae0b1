// The row pointers: stepping, setting and releasing them.
#pragma once
#include <optional>

#include "commands/operand_forms.h"

namespace zent {

struct Engine;

// CAh: step a row pointer.
struct StepRowPointerOperands {
  int pointer = 0;                       // 1-3; 0 when the name is no pointer's
  std::optional<Name> status_variable;   // receives the status as an INTEGER
};

// 8Fh: set a row pointer on the first selected row, or release it.
struct SetRowPointerOperands {
  int pointer = 0;                      // 1-3; 0 when the name is no pointer's
  std::optional<Name> status_variable;  // B = 2
  Name table;
  SortList order;
  WhereCondition where;
};
struct ReleaseRowPointerOperands {
  int pointer = 0;  // 1-3; 0 when the name is no pointer's
};

void op_step_row_pointer(Engine& e, const StepRowPointerOperands& o);
void op_set_row_pointer(Engine& e, const SetRowPointerOperands& o);
void op_release_row_pointer(Engine& e, const ReleaseRowPointerOperands& o);

}  // namespace zent
