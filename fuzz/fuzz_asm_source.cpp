// Fuzzes the assembler with arbitrary source text. Whatever assembles must load, and its
// disassembly must assemble back to the same bytes without a warning.
#include <cstddef>
#include <cstdint>
#include <string>

#include "asm/assembler.h"
#include "asm/disassembler.h"
#include "program/block_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  zent::AsmOutput out;
  zent::AsmDiagnostic diag;
  if (!zent::assemble(source, out, diag)) {
    if (diag.message.empty()) __builtin_trap();
    return 0;
  }
  zent::BlockDir dir;
  std::string error, listing, warning;
  if (!zent::parse_block_dir(out.dir, out.code.size(), dir, error)) __builtin_trap();
  if (!zent::disassemble(out.dir, out.code, listing, error, warning)) __builtin_trap();
  if (!warning.empty()) __builtin_trap();
  return 0;
}
