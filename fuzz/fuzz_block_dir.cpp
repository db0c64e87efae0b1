// Fuzzes the block directory reader: any bytes are refused or yield a directory in which
// every lookup terminates and stays in range.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "program/block_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first four bytes give the code file's size, the rest is the directory.
  if (size < 4) return 0;
  const uint64_t code_size = zent::rd32(data);
  std::vector<uint8_t> bytes(data + 4, data + size);
  zent::BlockDir dir;
  std::string error;
  if (!zent::parse_block_dir(bytes, code_size, dir, error)) return 0;

  if (zent::serialize_block_dir(dir) != bytes) __builtin_trap();
  std::vector<std::string> names;
  for (const auto& e : dir.entries)
    if (names.size() < 64) names.push_back(e.name_str());
  for (const auto& module : names) {
    for (const auto& name : names) {
      for (uint8_t type : {1, 2, 4, 8, 16, 32, 64}) {
        int i = zent::find_block(dir, type, name, module);
        if (i < -1 || i >= int(dir.entries.size())) __builtin_trap();
        int h = zent::find_hashed(dir, name, type);
        if (h < -1 || h >= int(dir.entries.size())) __builtin_trap();
      }
    }
  }
  return 0;
}
