// The command operations not carried yet.
#pragma once
#include <cstdint>

namespace zent {

struct Engine;

// The body of an operation not carried yet: fatal error 30007.
[[noreturn]] void not_carried_yet(Engine& e);

// Whether a command opcode's operation (or one of its operations) is still pending.
bool operation_pending(uint8_t opcode);

}  // namespace zent
