// The command operations not carried yet. An operation's body that is not carried ends the
// program with fatal error 30007, as a command this engine does not carry would. The work
// that carries an operation replaces its body in its family's file (commands/<family>.cpp)
// and, once no body of an opcode calls not_carried_yet, takes the opcode out of
// kOperationPending below and out of kPendingOpcodes (vm/pending_opcodes.h).
#include "commands/pending.h"

#include "core/errors.h"

namespace zent {

namespace {

// The command opcodes whose operation (or one of whose operations) still calls
// not_carried_yet.
constexpr uint8_t kOperationPending[] = {
    0x60, 0x8A, 0x94, 0x98, 0xFB, 0xFC, 0x61, 0xAB, 0xAC, 0xF5, 0xBE, 0xCE,
    0xD4, 0xCA, 0x8F, 0x69, 0x9A, 0xF6, 0xCB, 0xCC, 0xED, 0x88, 0xDC, 0xDD, 0x9B, 0xAF,
    0xDB, 0x9E, 0xF8, 0x95, 0xCF, 0xEB, 0x63, 0xFD, 0x99,
};

}  // namespace

void not_carried_yet(Engine& e) { fatal_error(e, 7); }

bool operation_pending(uint8_t opcode) {
  for (uint8_t op : kOperationPending)
    if (op == opcode) return true;
  return false;
}

}  // namespace zent
