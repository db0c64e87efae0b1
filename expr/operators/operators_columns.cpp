/*
 * Forwards a column lookup to the condition run's row, arguments unchanged.
 */
#include "expr/operators/operators_columns.h"

#include "expr/conditions/conditions.h"

namespace zent {

ValueRef current_row_column(Engine& e, std::string_view name, ColumnFetch how) {
  return cond_row_column(e, name, how);
}

}  // namespace zent
