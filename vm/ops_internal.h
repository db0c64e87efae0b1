// Helpers shared by the instruction handlers.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "commands/operand_forms.h"
#include "commands/pending.h"
#include "vm/interp.h"
#include "vm/operand_stack.h"

namespace zent {

struct Engine;

// Reads a boolean result; anything but a boolean is error 2179 and abort kind 1.
bool pop_bool(Engine& e);

// Returns from the running invocation.
void do_return(Engine& e, ResultKind kind, ValueRef value = nullptr);

// Runs a directory entry's block as a call level with parameters; the result is kept
// valid in the caller's temporary area.
InvokeResult block_call(Engine& e, int entry, const std::vector<ValueRef>& params);

// Transfer of control to the module `name` (does not return).
[[noreturn]] void transfer_control(Engine& e, const std::string& name);

// Fills the handler table with the handlers of each group of opcodes.
void register_control_ops(HandlerTable& t);
void register_variable_ops(HandlerTable& t);
// The command instructions: each decodes its operands and hands them to its operation.
void register_command_ops(HandlerTable& t);
void register_key_ops(HandlerTable& t);
void register_database_ops(HandlerTable& t);
void register_settings_ops(HandlerTable& t);
void register_function_ops(HandlerTable& t);
void register_operator_ops(HandlerTable& t);
void register_pending_ops(HandlerTable& t);
// The handler of the opcodes that end with fatal error 30007.
Handler pending_handler();
void register_console_ops(HandlerTable& t);

}  // namespace zent
