// Expressions and WHERE conditions written as text in assembler source, compiled with
// the engine's own compiler under the default settings.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct Engine;

class TextCompiler {
 public:
  TextCompiler();
  ~TextCompiler();

  // The code of a compiled expression as it runs inside a block: its instructions, fill
  // and constant pool (the form without its length field). False with a reason.
  bool expression(std::string_view text, std::vector<uint8_t>& code, std::string& why);

  // A WHERE condition as an instruction's inline data: the length word (the condition's
  // header) and the bytes that follow it.
  bool where(std::string_view text, uint16_t& header, std::vector<uint8_t>& data, std::string& why);

 private:
  std::unique_ptr<Engine> engine_;
};

// The D operand of the instruction at `instr` (`avail` bytes readable): its length word
// and data. False when the opcode has none or the bytes run short.
bool inline_d_operand(const uint8_t* instr, uint32_t avail, uint16_t& length_word, const uint8_t*& data);

// Comment lines ("; ...") that show a compiled WHERE condition readably: its flags,
// lists, LIMIT text, variable and its code sequences as mnemonics. Empty when the bytes
// are not a condition.
std::string describe_condition(uint16_t header, const uint8_t* data, size_t size, const char* indent);

}  // namespace zent
