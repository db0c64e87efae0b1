// Fuzzes the disassembler with arbitrary directory and code bytes: it refuses them or
// prints a listing, never crashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "asm/disassembler.h"
#include "platform/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first two bytes give the directory's length; the code file follows it.
  if (size < 2) return 0;
  const size_t dir_len = zent::rd16(data);
  if (dir_len > size - 2) return 0;
  std::vector<uint8_t> dir(data + 2, data + 2 + dir_len), code(data + 2 + dir_len, data + size);
  std::string listing, error, warning;
  zent::disassemble(dir, code, listing, error, warning);
  return 0;
}
