// Stand-ins of the layers the definition statements call, until those layers land:
// single-user locking, every user the owner, no validation rules.
#include "startup/messages.h"
#include "storage/catalog.h"
#include "storage/definitions.h"
#include "storage/definitions_hooks.h"

namespace zent {

// Multi-user locking: the exclusive DEFINE lock comes with the locking protocol.
bool definition_lock(Engine&) { return true; }
void definition_unlock(Engine&) {}

// Security: until passwords and rights are checked, every user has owner rights, and the
// USER is not recorded.
bool definition_owner_rights(Engine&) { return true; }
void definition_user_set(Engine&, std::string_view) {}

// Validation rules are refused.
int rule_define(Engine& e, std::string_view, const std::vector<RuleEntry>&) {
  show_error_text(e, "Validation rules are not available in this version");
  return -1;
}

}  // namespace zent
