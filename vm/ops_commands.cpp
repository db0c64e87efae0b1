// The frame shared by the command instructions, and their registration.
#include "vm/ops_commands.h"

#include "engine/engine.h"
#include "values/temp_area.h"
#include "vm/ops_internal.h"

namespace zent {

bool command_begin(Engine& e, Guard guard) { return check_command(e, guard); }

const CommandTap* command_tap(Engine& e) { return e.commands.tap ? &e.commands.tap : nullptr; }

// run_command calls this with its GuardedScope still alive, so command_end runs before that
// scope's destructor clears cmd_busy.
void command_finish(Engine& e, bool changed) {
  reset_stack(e);
  command_end(e, changed);
}

// Handlers return through here before run_command, so neither guard nor command_end runs;
// temporaries made while decoding go back to this call level's entry mark.
void command_skip(Engine& e) {
  temp_reset(e, e.vm.frames[size_t(e.vm.depth)].temp_mark);
  reset_stack(e);
}

Guard table_guard(uint8_t opcode) { return opcode_table()[opcode].guard; }

void register_command_ops(HandlerTable& t) {
  register_row_command_ops(t);
  register_catalog_command_ops(t);
  register_display_command_ops(t);
  register_file_command_ops(t);
  register_exchange_command_ops(t);
}

}  // namespace zent
