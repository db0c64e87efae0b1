// The instruction set as data: for every opcode its mnemonic, operand layout and guard.
// The decoder, the assembler and the disassembler all read this one table.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace zent {

// Operand layouts, in the order the operands stand after the opcode byte.
//   B: byte; W: word; BBB: three bytes; L: word N then N bytes;
//   D: length word (low 12 bits = byte count, top 4 bits flags) then the data;
//   w: a word that precedes a D.
enum class Operands : uint8_t {
  None,
  B,
  W,
  BBB,
  L,
  D,
  B_D,      // B, then D
  W_D,      // W, then D
  B_w_D,    // B, w, D
  w_D,      // w, D
  w_w_D,    // w, w, D
  W_W,      // W, W
  B_B_bytes_w_D,  // B1, B2, then B2 bytes, w, D (row display with chosen columns)
};

enum class Guard : uint8_t { None, Command, CommandChanges };

struct OpcodeInfo {
  std::string_view mnemonic;  // unique, upper case; "" never (every opcode has one)
  Operands operands;
  Guard guard;
};

const std::array<OpcodeInfo, 256>& opcode_table();

// Opcode by mnemonic (case-insensitive), or -1.
int opcode_by_mnemonic(std::string_view mnemonic);

}  // namespace zent
