// The instruction trace written while running (--trace), for tests and diagnosis.
#pragma once
#include <cstdint>

namespace zent {

struct Engine;

// Opens the --trace file; false when it cannot be created.
bool open_trace(Engine& e);
// One line: block, offset, opcode and mnemonic (operands are never written, so no
// password or other text from the program appears).
void trace_instruction(Engine& e, uint8_t opcode);

// The exit code of a run that spent its instruction budget.
constexpr int kBudgetSpentExitCode = 5;
// Bounds the run to `instructions` more dispatched instructions (0: no bound); past them the
// program ends in order with kBudgetSpentExitCode.
void set_instruction_budget(Engine& e, uint64_t instructions);
// The dispatch loop's per-instruction work while a trace or a budget is on.
void watch_instruction(Engine& e, uint8_t opcode);

}  // namespace zent
