// What the expressions and conditions need from the interpreter: running a piece of code as
// a guarded invocation, pushing an argument for it, and aborting the invocation. The
// interpreter (vm/) implements it; the arrow from expr to vm goes through here only.
#pragma once
#include <cstdint>

#include "core/code_addr.h"
#include "values/value.h"

namespace zent {

struct Engine;

// What an invocation returns.
// Pair: the two-entry record of opcode A7h (pair_record).
enum class ResultKind : uint8_t { Abort1, False, True, Value, None, Abort2, Pair };
struct InvokeResult {
  ResultKind kind = ResultKind::None;
  ValueRef value = nullptr;  // for Value
};

// Pushes a value on the evaluation stack.
void push(Engine& e, ValueRef v);
// A guarded nested invocation: aborts of kind 1/2 end here with Abort1/Abort2.
InvokeResult call_code(Engine& e, const CodeAddr& at);
// Ends the innermost guarded invocation (kind 1: result 0, kind 2: result 100).
[[noreturn]] void abort_invocation(Engine& e, int kind);

}  // namespace zent
