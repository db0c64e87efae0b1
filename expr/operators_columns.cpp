/*
 * Answers every lookup with nullptr, meaning no row or column.
 */
#include "expr/operators_columns.h"

namespace zent {

ValueRef current_row_column(Engine&, std::string_view, ColumnFetch) { return nullptr; }

}  // namespace zent
