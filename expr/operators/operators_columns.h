// Names resolved to a column of the current row.
//
// The condition run installs the row under test (cond_row_column in
// expr/conditions/conditions.h); without one every lookup answers "none": the fetchers
// that fall back to a variable (C0h, 56h) do so, the others (55h, EAh, A0h) abort the
// invocation.
#pragma once
#include <cstdint>
#include <string_view>

#include "values/value.h"

namespace zent {

struct Engine;

// Which fetcher an instruction names: the first and second column fetchers of
// expressions (the second reads the row of a second table), and the row fetcher with
// its flag 0 or 1.
enum class ColumnFetch : uint8_t { First, Second, RowFlag0, RowFlag1 };

// The value of column `name` (at most 8 characters, already cut) in the current row
// of the fetcher's table, or nullptr when there is no current row or no such column.
ValueRef current_row_column(Engine& e, std::string_view name, ColumnFetch how);

}  // namespace zent
