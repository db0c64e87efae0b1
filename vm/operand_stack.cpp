/*
 * Takes a command's stack entries off in one go, keeping code addresses as code, and turns them
 * into values only when a handler asks for one.
 */
#include "vm/operand_stack.h"

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "vm/interp.h"

namespace zent {

std::vector<Operand> pop_operands(Engine& e, int n) {
  // Negative n is tested first because size_t(n) would wrap. Checking the whole count here faults
  // before anything is popped.
  if (n < 0 || e.vm.stack.size() < e.vm.stack_base + size_t(n)) fatal_error(e, kFatalInvalidInstruction);
  std::vector<Operand> out(static_cast<size_t>(n));
  // The top entry was pushed last, so filling runs backwards: for n = 3 the pops land in out[2],
  // out[1], out[0].
  for (int i = n - 1; i >= 0; --i) {
    const StackItem it = pop_item(e);
    Operand& o = out[size_t(i)];
    o.is_code = it.is_code;
    if (it.is_code) o.code = it.code();
    else o.value = it.ref();
  }
  return out;
}

ValueRef value_of(Engine& e, const Operand& o) {
  // A name or a number pushed as a code-relative literal: the constant that lies there.
  if (o.is_code) return code_item_value(e, StackItem{o.code.base, o.code.size, o.code.pc, true});
  if (!o.value) fatal_error(e, kFatalInvalidInstruction);
  return o.value;
}

std::vector<ValueRef> values_of(Engine& e, const std::vector<Operand>& ops, size_t from, size_t n) {
  std::vector<ValueRef> out;
  out.reserve(n);
  for (size_t i = from; i < from + n && i < ops.size(); ++i) out.push_back(value_of(e, ops[i]));
  return out;
}

}  // namespace zent
