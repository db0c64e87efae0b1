// The function library's instructions 01h-46h: pop the arguments (AVE, MAX and MIN take
// their count from the operand byte; a count of 0 is a type error), run the function,
// push its one result.
#include "engine/engine.h"
#include "expr/functions/functions.h"
#include "vm/ops_internal.h"

namespace zent {

namespace {

void handle_function(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const FunctionSpec* spec = function_spec(op);
  const int count = spec->args == kCountedArgs ? fetch_b(e) : spec->args;
  const std::vector<ValueRef> args = pop_values(e, count);
  push(e, call_function(e, op, args));
}

}  // namespace

void register_function_ops(HandlerTable& t) {
  for (int op = kFirstFunction; op <= kLastFunction; ++op) t[size_t(op)] = handle_function;
}

}  // namespace zent
