// BUILD KEY (97h): in push order the column name and the table name.
#include <vector>

#include "commands/maintenance.h"
#include "engine/engine.h"
#include "values/value.h"
#include "vm/ops_internal.h"
namespace zent {

namespace {

void handle_build_key(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  if (!check_command(e, opcode_table()[op].guard)) return;
  CommandScope scope(e);
  const std::vector<ValueRef> v = pop_values(e, 2);
  BuildKeyOperands o;
  o.column = catalog_name(e, v[0]);
  o.table = catalog_name(e, v[1]);
  reset_stack(e);
  op_build_key(e, o);
  command_end(e, true);
}

}  // namespace

void register_key_ops(HandlerTable& t) { t[0x97] = handle_build_key; }

}  // namespace zent
