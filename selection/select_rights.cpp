// The read right that selections ask for: the rights layer's check (message 41 on a refusal).
#include "security/access.h"
#include "selection/select_hooks.h"

namespace zent {

bool select_may_read(Engine& e, int table) { return check_access(e, table, AccessKind::Read); }

}  // namespace zent
