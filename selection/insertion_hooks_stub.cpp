// Stand-ins for the validation rules until their layer carries these calls.
#include "selection/insertion_hooks.h"

namespace zent {

bool insertion_rules_prepare(Engine&, int) { return false; }
bool insertion_rules_allow(Engine&, int, const uint8_t*, size_t) { return true; }

}  // namespace zent
