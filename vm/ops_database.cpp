// Database instructions: B3h opens a database (B = 1: read-only), 9Fh closes it.
#include <string>

#include "commands/database.h"
#include "engine/engine.h"
#include "vm/ops_internal.h"

namespace zent {

namespace {

constexpr size_t kNameOperandMax = 255;  // the open checks the length itself (error 32)

void handle_open_database(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  if (!check_command(e, opcode_table()[op].guard)) return;
  CommandScope scope(e);
  OpenDatabaseOperands o;
  o.name = name_operand(e, pop_value(e), kNameOperandMax, false);
  o.read_only = b == 1;
  reset_stack(e);
  op_open_database(e, o);
  command_end(e, false);
}

void handle_close_database(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  if (!check_command(e, opcode_table()[op].guard)) return;
  CommandScope scope(e);
  op_close_database(e);
  command_end(e, false);
}

}  // namespace

void register_database_ops(HandlerTable& t) {
  t[0xB3] = handle_open_database;
  t[0x9F] = handle_close_database;
}

}  // namespace zent
