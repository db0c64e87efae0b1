// The pending lists, derived from the opcode list (program/opcode_list.h).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "program/opcode_list.h"

namespace zent {

constexpr size_t count_listed(OpcodeStatus s) {
  size_t n = 0;
  for (int op = 0; op < 256; ++op) n += listed_status(uint8_t(op)) == s ? 1 : 0;
  return n;
}

template <OpcodeStatus S>
constexpr std::array<uint8_t, count_listed(S)> listed_opcodes() {
  std::array<uint8_t, count_listed(S)> out{};
  size_t k = 0;
  for (int op = 0; op < 256; ++op)
    if (listed_status(uint8_t(op)) == S) out[k++] = uint8_t(op);
  return out;
}

// Commands the compiler can emit but this engine does not carry.
inline constexpr auto kNotProvidedOpcodes = listed_opcodes<OpcodeStatus::NotProvided>();

// Commands decoded whose operation is pending: their handlers decode the operands, pass
// the guard and call an operation that still ends with fatal error 30007.
inline constexpr auto kPendingOpcodes = listed_opcodes<OpcodeStatus::Pending>();

// What the dispatch table does with an opcode: the list's status.
OpcodeStatus opcode_status(uint8_t opcode);

}  // namespace zent
