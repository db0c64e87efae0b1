// The read right that views ask for on each of their tables: the rights layer's check.
#include "security/access.h"
#include "selection/views/views_hooks.h"

namespace zent {

bool view_may_read(Engine& e, int table) { return check_access(e, table, AccessKind::Read); }

}  // namespace zent
