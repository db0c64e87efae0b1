// The disassembler: a code file and its block directory back to assembler source.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zent {

// Writes the source of `dir_bytes` + `code` into `source`; false with `error` when the
// directory does not load. When the source does not reassemble to identical bytes (a
// directory zasm cannot express exactly), `warning` says where they differ; otherwise
// it is left empty.
bool disassemble(const std::vector<uint8_t>& dir_bytes, const std::vector<uint8_t>& code, std::string& source,
                 std::string& error, std::string& warning);

}  // namespace zent
