// Expanded lists (type -1): one variable standing for a list of names or of names with
// options. Payload: u16 item count, then the items' value references.
#pragma once
#include <string>
#include <vector>

#include "values/value.h"

namespace zent {

struct Engine;

constexpr int kMaxListItems = 800;

// Builds the list of mode 0 (names), 1 (name, value), 2 (name, width, total) or
// 3 (name, descending) from the variable `name`, in the temporary area.
ValueRef expand_list(Engine& e, const std::string& name, int mode);

std::vector<ValueRef> list_items(const uint8_t* list);

// Values in push order with every expanded list replaced by its items.
std::vector<ValueRef> flatten_lists(const std::vector<ValueRef>& values);

}  // namespace zent
