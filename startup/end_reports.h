// What the engine writes for tests and diagnosis: the instruction trace while running
// and the variables at every end.
#pragma once
#include <cstdint>

namespace zent {

struct Engine;

// Opens the --trace file; false when it cannot be created.
bool open_trace(Engine& e);
// One line: block, offset, opcode and mnemonic (operands are never written, so no
// password or other text from the program appears).
void trace_instruction(Engine& e, uint8_t opcode);
// At every end: the --vars dump, and the trace closed.
void write_end_reports(Engine& e);

}  // namespace zent
