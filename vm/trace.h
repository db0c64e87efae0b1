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

}  // namespace zent
