// What the view files share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "storage/catalog/table_info.h"

namespace zent {

struct Engine;

// The index in `l` of the column called `name` when it has type `type`, else -1.
int layout_column(const TableLayout& l, std::string_view name, int type);
// Calls `visit` with the data of each live row of the table, in chain order, until it
// returns false.
void for_each_row(Engine& e, int table, const std::function<bool(const uint8_t*, size_t)>& visit);

}  // namespace zent
