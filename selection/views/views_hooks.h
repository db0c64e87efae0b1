// Where views call the access-rights layer (views_rights.cpp).
#pragma once

namespace zent {

struct Engine;

// The read right on table `table`: true, or false with the error set.
bool view_may_read(Engine& e, int table);

}  // namespace zent
