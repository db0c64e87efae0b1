/*
 * Builds one entry per byte value, once, on the first call to table(), then serves it by index or
 * by a linear search on the mnemonic. Generic entries go in first and the listed opcodes overwrite
 * theirs, so a lookup by any byte finds a named entry.
 */
#include "vm/opcodes.h"

#include <cctype>
#include <string>

#include "program/opcode_list.h"

namespace zent {

namespace {

struct Row {
  uint8_t op;
  const char* mnemonic;
  Operands operands;
  Guard guard;
};

#define ZENT_OPCODE_ROW(code, name, operands, guard, status) {code, #name, Operands::operands, Guard::guard},
const Row kRows[] = {ZENT_OPCODES(ZENT_OPCODE_ROW)};
#undef ZENT_OPCODE_ROW

// Mnemonics of opcodes the list does not name: "OP" and two hex digits.
struct Table {
  std::array<OpcodeInfo, 256> info{};
  std::array<std::string, 256> fallback_names{};

  Table() {
    static const char* hex = "0123456789ABCDEF";
    for (int op = 0; op < 256; ++op) {
      fallback_names[op] = std::string("OP") + hex[op >> 4] + hex[op & 15];
      // The mnemonic is a view into fallback_names, so the Table must stay where it was built: the
      // views in a copy would still point at the original's strings.
      info[op] = OpcodeInfo{fallback_names[op], Operands::None, Guard::None};
    }
    for (const Row& r : kRows) info[r.op] = OpcodeInfo{r.mnemonic, r.operands, r.guard};
  }
};

const Table& table() {
  static const Table t;
  return t;
}

}  // namespace

const std::array<OpcodeInfo, 256>& opcode_table() { return table().info; }

int opcode_by_mnemonic(std::string_view mnemonic) {
  const auto& info = opcode_table();
  for (int op = 0; op < 256; ++op) {
    std::string_view m = info[op].mnemonic;
    if (m.size() != mnemonic.size()) continue;
    bool same = true;
    for (size_t i = 0; i < m.size() && same; ++i)
      same = std::toupper(static_cast<unsigned char>(mnemonic[i])) == static_cast<unsigned char>(m[i]);
    if (same) return op;
  }
  return -1;
}

}  // namespace zent
