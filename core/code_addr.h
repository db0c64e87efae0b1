// A place in the code: what the interpreter runs and what the operands of commands and
// expressions point to.
#pragma once
#include <cstdint>

namespace zent {

// A code address: the start of the code segment, how many bytes of it may be run
// (fetches and operand reads beyond are an error, never a wild read), and the offset.
struct CodeAddr {
  const uint8_t* base = nullptr;
  uint32_t size = 0;
  uint16_t pc = 0;
};

// Data stored inline after an instruction.
struct InlineData {
  uint16_t length_word = 0;        // as stored: top four bits are flags
  const uint8_t* data = nullptr;   // length_word & 0x0FFF bytes
  uint16_t size() const { return length_word & 0x0FFF; }
};

}  // namespace zent
