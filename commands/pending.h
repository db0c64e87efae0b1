// The command operations not carried yet.
#pragma once
#include <cstdint>

namespace zent {

// Whether a command opcode's operation (or one of its operations) is still pending.
bool operation_pending(uint8_t opcode);

}  // namespace zent
