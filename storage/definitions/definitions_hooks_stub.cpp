// Stand-ins of the layers the definition statements call, until those layers land:
// single-user locking.
#include "storage/definitions/definitions_hooks.h"

namespace zent {

// Multi-user locking: the exclusive DEFINE lock comes with the locking protocol.
bool definition_lock(Engine&) { return true; }
void definition_unlock(Engine&) {}

}  // namespace zent
