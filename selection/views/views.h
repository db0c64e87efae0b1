// The VIEW command. Views are read through selection/views/view_read.h; their stored
// definition is storage/views/view_catalog.h.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct Engine;

// The VIEW command: the view `name` of `columns` joined from `tables` under `condition`
// (none or empty: no condition). Errors 93, 48, 55 (the name), 739, the condition
// compiler's failure (-16 also when the stored form would not compile to the same
// condition or would pass the stored limit), 2038 (an unknown table, named), 24 (a view
// listed, named), the read right's, -18 (a column no listed table has, named), -19 (the
// first table not linked, named). 0, or -1 with nothing of the view left in the catalog.
int define_view(Engine& e, std::string_view name, const std::vector<std::string>& columns,
                const std::vector<std::string>& tables, std::optional<std::string_view> condition);

// CHANGE through a view: the one table whose rows are changed, or -1 with error 24 (a view of
// more than one table, naming the view) or 68 (an assigned column that is computed, or not a
// column of both the view and its table).
int view_change_table(Engine& e, int view, const std::vector<std::string>& assigned);

}  // namespace zent
