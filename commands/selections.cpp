// The row-pointer operations (8Fh, CAh): the decoded operands handed to the selection
// layer, the status stored where the instruction asks for it.
#include "commands/selections.h"

#include "engine/engine.h"
#include "selection/row_pointers.h"
#include "values/variables.h"

namespace zent {

namespace {

void store_status(Engine& e, const std::optional<Name>& variable) {
  if (variable) var_set_integer(e, variable->text, e.vm.pending_error);
}

}  // namespace

void op_set_row_pointer(Engine& e, const SetRowPointerOperands& o) {
  SortOrder order;
  for (const SortKey& k : o.order) order.push_back(SortBy{k.column, k.descending});
  set_row_pointer(e, o.pointer, o.table.text, order, o.where.header, o.where.bytes);
  store_status(e, o.status_variable);
}

void op_release_row_pointer(Engine& e, const ReleaseRowPointerOperands& o) { release_row_pointer(e, o.pointer); }

void op_step_row_pointer(Engine& e, const StepRowPointerOperands& o) {
  step_row_pointer(e, o.pointer);
  store_status(e, o.status_variable);
}

}  // namespace zent
