// The interpreter core: dispatch, operand decoding, the evaluation stack, nested
// invocations, call levels, aborts, the command guard and the statement end.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vm/machine.h"
#include "vm/opcodes.h"

namespace zent {

struct Engine;

// One handler per opcode; it decodes its operands (advancing pc) and does its work.
using Handler = void (*)(Engine& e, uint8_t opcode);
using HandlerTable = std::array<Handler, 256>;

// Operand decoders: each reads at pc and advances it; reading past the running
// segment is fatal error 30000 (never a wild read).
uint8_t fetch_b(Engine& e);
uint16_t fetch_w(Engine& e);
InlineData fetch_d(Engine& e);     // D: length word, then the data
InlineData fetch_l(Engine& e);     // L: word N, then N bytes (all 16 bits count)
// Skips the operands of `opcode` as the opcode table lays them out.
void skip_operands(Engine& e, uint8_t opcode);

// Evaluation stack.
void push_code(Engine& e, const CodeAddr& a);
StackItem pop_item(Engine& e);
ValueRef pop_value(Engine& e);      // a code address where a value is wanted: fatal 30000
CodeAddr pop_code(Engine& e);       // a value where a code address is wanted: fatal 30000
ValueRef peek_value(Engine& e);
// Pops n values and returns them in push order.
std::vector<ValueRef> pop_values(Engine& e, int n);
void reset_stack(Engine& e);        // back to the invocation base

// Runs from an address until a return instruction.
InvokeResult run_code(Engine& e, const CodeAddr& at);

// The command guard: false when the command is skipped (read-only database, error 41).
bool check_command(Engine& e, Guard guard);

// Held by a command handler after its guard passed: clears cmd_busy on every way out,
// also when an abort or the end of the program unwinds through the command.
class CommandScope {
 public:
  explicit CommandScope(Engine& e) : e_(e) {}
  ~CommandScope();
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;

 private:
  Engine& e_;
};
// Last step of every command operation.
void command_end(Engine& e, bool changed);
// The statement end (opcode 53h).
void statement_end(Engine& e);

// The handler table with every subsystem's opcodes registered.
const HandlerTable& handler_table();

}  // namespace zent
