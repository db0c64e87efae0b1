// USER: the current password.
#pragma once
#include <optional>

#include "commands/operand_forms.h"

namespace zent {

struct Engine;

// 60h USER: the current password; without one the operation asks for it.
struct UserOperands {
  std::optional<Name> password;  // at most 8 characters (cut: too long)
};

void op_user(Engine& e, const UserOperands& o);

}  // namespace zent
