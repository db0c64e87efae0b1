#include "commands/rows.h"

#include "selection/row_pointers.h"

namespace zent {

// Filled by the row-changing commands.

// 8Ah: the pairs handed to the selection layer, from a pointer's current row or a table's
// first selected row.
void op_set_variables_from_row(Engine& e, const SetVariablesOperands& o) {
  std::vector<ColumnToVariable> pairs;
  for (const VariableColumn& p : o.pairs) pairs.push_back(ColumnToVariable{p.variable.text, p.column.text});
  if (o.source.pointer != 0) variables_from_pointer(e, o.source.pointer, pairs);
  else variables_from_table(e, o.source.table.text, o.where.header, o.where.bytes, pairs);
}

}  // namespace zent
