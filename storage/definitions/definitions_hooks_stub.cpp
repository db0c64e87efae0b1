// Stand-ins of the layers the definition statements call, until those layers land:
// single-user locking, every user the owner, no validation rules.
#include "console/message_display.h"
#include "messages/messages.h"
#include "storage/catalog/catalog.h"
#include "storage/definitions/definitions.h"
#include "storage/definitions/definitions_hooks.h"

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
