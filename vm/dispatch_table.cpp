#include "startup/engine.h"
#include "startup/errors.h"
#include "vm/ops_internal.h"

namespace zent {

namespace {

// An opcode the instruction set does not define: the invalid instruction.
void op_undefined(Engine& e, uint8_t) { fatal_error(e, 0); }

HandlerTable build_table() {
  HandlerTable t;
  t.fill(op_undefined);
  register_pending_ops(t);
  register_control_ops(t);
  register_variable_ops(t);
  return t;
}

}  // namespace

const HandlerTable& handler_table() {
  static const HandlerTable table = build_table();  // immutable, shared by every engine
  return table;
}

}  // namespace zent
