// The interpreter core: dispatch, operand decoding, the evaluation stack, nested
// invocations, call levels, aborts, the command guard and the statement end.
#pragma once
#include <array>
#include <concepts>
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

// Malformed code (an operand past the segment, a stack popped below its base): fatal 30000.
[[noreturn]] void code_fault(Engine& e);

// The decoders and the stack operations below are inline, since every instruction uses them.
// They are templates only so that their bodies compile where the engine is complete (the
// engine's own header reaches this one); E is always Engine.
#define ZENT_ENGINE template <class E> requires std::same_as<E, Engine>

// Operand decoders: each reads at pc and advances it; reading past the running
// segment is fatal error 30000 (never a wild read).
ZENT_ENGINE inline void need(E& e, uint32_t bytes) {
  if (uint32_t(e.vm.cur.pc) + bytes > e.vm.cur.size) [[unlikely]] code_fault(e);
}
ZENT_ENGINE inline uint8_t fetch_b(E& e) {
  need(e, 1);
  return e.vm.cur.base[e.vm.cur.pc++];
}
ZENT_ENGINE inline uint16_t fetch_w(E& e) {
  need(e, 2);
  const uint16_t w = rd16(e.vm.cur.base + e.vm.cur.pc);
  e.vm.cur.pc = uint16_t(e.vm.cur.pc + 2);
  return w;
}
// D: length word, then the data
ZENT_ENGINE inline InlineData fetch_d(E& e) {
  InlineData d;
  d.length_word = fetch_w(e);
  need(e, d.size());
  d.data = e.vm.cur.base + e.vm.cur.pc;
  e.vm.cur.pc = uint16_t(e.vm.cur.pc + d.size());
  return d;
}
// L: word N, then N bytes (all 16 bits count)
ZENT_ENGINE inline InlineData fetch_l(E& e) {
  InlineData d;
  d.length_word = fetch_w(e);
  need(e, d.length_word);
  d.data = e.vm.cur.base + e.vm.cur.pc;
  e.vm.cur.pc = uint16_t(e.vm.cur.pc + d.length_word);
  return d;
}
// Skips the operands of `opcode` as the opcode table lays them out.
void skip_operands(Engine& e, uint8_t opcode);

// Evaluation stack. push_value is what `push` (expr/code_runner.h, for the layers below)
// does, inline for the handlers.
ZENT_ENGINE inline void push_value(E& e, ValueRef v) {
  if (e.vm.stack.full()) [[unlikely]] code_fault(e);
  e.vm.stack.push_back(StackItem{v, 0, 0, false});
}
ZENT_ENGINE inline void push_code(E& e, const CodeAddr& a) {
  if (e.vm.stack.full()) [[unlikely]] code_fault(e);
  e.vm.stack.push_back(StackItem{a.base, a.size, a.pc, true});
}
ZENT_ENGINE inline StackItem pop_item(E& e) {
  // Popping below the invocation base means malformed code: refuse it.
  if (e.vm.stack.size() <= e.vm.stack_base) [[unlikely]] code_fault(e);
  const StackItem it = e.vm.stack.back();
  e.vm.stack.pop_back();
  return it;
}
// A code address where a value is wanted: the constant that lies there (see interp.cpp).
ValueRef code_item_value(Engine& e, const StackItem& it);
// A value; a code address where a value is wanted: fatal 30000 unless a constant lies there.
ZENT_ENGINE inline ValueRef pop_value(E& e) {
  const StackItem it = pop_item(e);
  if (it.is_code || !it.ptr) [[unlikely]] return code_item_value(e, it);
  return it.ref();
}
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
