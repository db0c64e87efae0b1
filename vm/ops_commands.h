// What the command instruction handlers share: the way a decoded command runs (guard,
// operation, cmd_busy, stack, command end) and the registration of each group.
#pragma once
#include <optional>

#include "commands/command_state.h"
#include "vm/interp.h"
#include "vm/operand_stack.h"

namespace zent {

struct Engine;

// The command guard; false when the command is skipped (the guard has reset the stack).
bool command_begin(Engine& e, Guard guard);
// The engine's command tap, or nullptr when the operations run.
const CommandTap* command_tap(Engine& e);
// After the operation: the stack back to the invocation base, then the command end.
void command_finish(Engine& e, bool changed);
// A command whose operands were refused while they were decoded (the message is pending):
// the temporary area and the stack are reset and the program goes on.
void command_skip(Engine& e);

// Clears cmd_busy on every way out of a guarded command.
class GuardedScope {
 public:
  GuardedScope(Engine& e, Guard g) {
    if (g != Guard::None) scope_.emplace(e);
  }

 private:
  std::optional<CommandScope> scope_;
};

// Hands the operands to the operation, or to the tap when one is installed.
template <class Ops>
void deliver(Engine& e, const Ops& ops, void (*operation)(Engine&, const Ops&)) {
  if (const auto* tap = command_tap(e)) (*tap)(e, CommandOperands(ops));
  else operation(e, ops);
}

// The whole frame of a command whose operands are decoded.
template <class Ops>
void run_command(Engine& e, Guard guard, bool changed, const Ops& ops, void (*operation)(Engine&, const Ops&)) {
  if (!command_begin(e, guard)) return;
  GuardedScope scope(e, guard);
  deliver(e, ops, operation);
  command_finish(e, changed);
}

// The guard of an opcode as the opcode table gives it.
Guard table_guard(uint8_t opcode);

void register_row_command_ops(HandlerTable& t);
void register_catalog_command_ops(HandlerTable& t);
void register_display_command_ops(HandlerTable& t);
void register_file_command_ops(HandlerTable& t);
void register_exchange_command_ops(HandlerTable& t);

}  // namespace zent
