// The SET instruction (8Dh): one setting, chosen by the operand byte; the work is the
// SET operation (commands/settings_set.h).
#include "engine/engine.h"
#include "commands/settings_set.h"
#include "values/settings.h"
#include "vm/ops_internal.h"

namespace zent {

namespace {

void handle_set(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const std::vector<ValueRef> operands = pop_values(e, set_operand_count(b));
  const bool changed = apply_set(e, b, operands);
  reset_stack(e);
  command_end(e, changed);
}

}  // namespace

void register_settings_ops(HandlerTable& t) { t[0x8D] = handle_set; }

}  // namespace zent
