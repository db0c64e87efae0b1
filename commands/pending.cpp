// The command operations not carried yet. An operation's body that is not carried ends the
// program with fatal error 30007, as a command this engine does not carry would. The work
// that carries an operation replaces its body in its family's file (commands/<family>.cpp)
// and, once no body of an opcode calls not_carried_yet, marks the opcode Wired in the
// opcode list (program/opcode_list.h); tests/commands/pending_test.cpp checks both agree.
#include "commands/pending.h"

#include "core/errors.h"
#include "core/message_numbers.h"
#include "program/opcode_list.h"

namespace zent {

void not_carried_yet(Engine& e) { fatal_error(e, kFatalNotAvailable); }

bool operation_pending(uint8_t opcode) { return listed_status(opcode) == OpcodeStatus::Pending; }

}  // namespace zent
