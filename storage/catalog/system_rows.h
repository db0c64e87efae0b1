// Deleting and renaming by name in the rows of a system table (FORMS, REPORTS, RULES,
// VIEWS, VIEWWHER, COMPCOLS): the maintenance commands' edits of the stored definitions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zent {

struct Engine;

// Deletes the rows of table t whose first column holds `name` (a TEXT column, names
// compared as catalog names). The number deleted.
int32_t delete_rows_named(Engine& e, int table, std::string_view name);
// Deletes the rows whose first column (INTEGER) is `number`. The number deleted.
int32_t delete_rows_numbered(Engine& e, int table, int32_t number);

// Every row whose TEXT column `column` (layout index) holds `old_name` gets `new_name`,
// written in place; with `only_table`, only rows whose first column holds that name. The
// number of rows changed.
int32_t rename_values(Engine& e, int table, size_t column, std::string_view old_name, std::string_view new_name,
                      std::optional<std::string_view> only_table = std::nullopt);

// The number of live rows whose TEXT columns (layout indexes) hold the given names.
int32_t count_rows_with(Engine& e, int table, const std::vector<std::pair<size_t, std::string_view>>& names);

// The layout index of the table's column of that name, -1 when it has none.
int column_position(const Engine& e, int table, std::string_view name);

}  // namespace zent
