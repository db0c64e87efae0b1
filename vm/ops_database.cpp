// Database instructions: B3h opens a database (B = 1: read-only), 9Fh closes it.
#include <string>

#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "vm/ops_internal.h"

namespace zent {

namespace {

constexpr size_t kNameOperandMax = 255;  // the open checks the length itself (error 32)

std::string trimmed(std::string s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

void op_open_database(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  if (!check_command(e, opcode_table()[op].guard)) return;
  CommandScope scope(e);
  const std::string name = trimmed(name_operand(e, pop_value(e), kNameOperandMax, false));
  reset_stack(e);
  open_database(e, name, b == 1);
  command_end(e, false);
}

void op_close_database(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  if (!check_command(e, opcode_table()[op].guard)) return;
  CommandScope scope(e);
  close_database(e);
  command_end(e, false);
}

}  // namespace

void register_database_ops(HandlerTable& t) {
  t[0xB3] = op_open_database;
  t[0x9F] = op_close_database;
}

}  // namespace zent
