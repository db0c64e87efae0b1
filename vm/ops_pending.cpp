// Opcodes whose operation this engine does not carry: they decode their operands, pass
// their guard and end the program with fatal error 30007. The command decoders register
// over the pending opcodes afterwards; this handler is their fallback.
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "vm/ops_internal.h"
#include "vm/pending_opcodes.h"

namespace zent {

namespace {

void handle_not_carried(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  skip_operands(e, op);
  Guard g = opcode_table()[op].guard;
  if (!check_command(e, g)) return;
  fatal_error(e, kFatalNotAvailable);
}

}  // namespace

Handler pending_handler() { return handle_not_carried; }

void register_pending_ops(HandlerTable& t) {
  for (uint8_t op : kNotProvidedOpcodes) t[op] = handle_not_carried;
  for (uint8_t op : kPendingOpcodes) t[op] = handle_not_carried;
}

}  // namespace zent
