/*
 * Sets the user from a given password, or prompts when none came.
 */
#include "commands/security.h"

#include "security/passwords.h"

namespace zent {

void op_user(Engine& e, const UserOperands& o) {
  if (o.password) set_user_scrambled(e, o.password->text, o.password->cut);
  else prompt_user(e);
}

}  // namespace zent
