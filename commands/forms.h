// The forms: ENTER and EDIT USING a form.
#pragma once
#include <cstdint>
#include <optional>

#include "commands/operand_forms.h"

namespace zent {

struct Engine;

// 9Ah ENTER with a form.
struct EnterFormOperands {
  Name form;
  std::optional<int32_t> row_limit;  // B AND 0Fh = 1
  std::optional<Name> file;          // B AND 0Fh = 2
  std::optional<int> start_line;     // 0-based
};

// F6h EDIT USING a form.
struct EditUsingFormOperands {
  Name form;
  SortList order;
  std::optional<int> start_line;  // 0-based
  WhereCondition where;
};

void op_enter_form(Engine& e, const EnterFormOperands& o);
void op_edit_using_form(Engine& e, const EditUsingFormOperands& o);

}  // namespace zent
