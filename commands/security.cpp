#include "commands/security.h"

#include "commands/pending.h"

namespace zent {

// Filled by passwords and access rights.
void op_user(Engine& e, const UserOperands&) { not_carried_yet(e); }

}  // namespace zent
