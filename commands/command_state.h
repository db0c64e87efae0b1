// The command subsystem's state in the engine.
#pragma once
#include <functional>

#include "commands/operands.h"

namespace zent {

struct Engine;

// Receives a command's decoded operands instead of its operation (tests and tools that
// look at what the instructions decode). Empty: the operation runs.
using CommandTap = std::function<void(Engine&, const CommandOperands&)>;

struct CommandState {
  CommandTap tap;
};

}  // namespace zent
