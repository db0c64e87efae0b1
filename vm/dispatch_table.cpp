#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "vm/ops_internal.h"
#include "vm/pending_opcodes.h"

namespace zent {

namespace {

// An opcode the instruction set does not define: the invalid instruction.
void handle_undefined(Engine& e, uint8_t) { fatal_error(e, kFatalInvalidInstruction); }

HandlerTable build_table() {
  HandlerTable t;
  t.fill(handle_undefined);
  register_pending_ops(t);
  register_control_ops(t);
  register_variable_ops(t);
  register_command_ops(t);
  register_key_ops(t);
  register_database_ops(t);
  register_settings_ops(t);
  register_function_ops(t);
  register_operator_ops(t);
  register_console_ops(t);
  return t;
}

}  // namespace

const HandlerTable& handler_table() {
  static const HandlerTable table = build_table();  // immutable, shared by every engine
  return table;
}

OpcodeStatus opcode_status(uint8_t opcode) {
  if (handler_table()[opcode] == handle_undefined) return OpcodeStatus::Undefined;
  return listed_status(opcode);
}

}  // namespace zent
