// The block assembler: source text to the code file and the block directory.
// The syntax is described in docs/assembler.md.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct AsmOutput {
  std::vector<uint8_t> code;  // the code file: the module blocks, concatenated
  std::vector<uint8_t> dir;   // the block directory, byte for byte
};

struct AsmDiagnostic {
  int line = 0;  // 1-based source line of the error
  std::string message;
};

// An assembly stops after this many errors.
constexpr size_t kAsmErrorLimit = 20;

// Assembles `source`. On errors returns false with every error in the order met (up to
// kAsmErrorLimit; the assembly goes on with the next line after each), `out` untouched.
// The directory written has passed parse_block_dir against the code written.
bool assemble(std::string_view source, AsmOutput& out, std::vector<AsmDiagnostic>& errors);
// The same, keeping only the first error.
bool assemble(std::string_view source, AsmOutput& out, AsmDiagnostic& diag);

}  // namespace zent
