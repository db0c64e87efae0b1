/*
 * Keeps a key file in memory as 512-byte blocks numbered from 1. Allocation only moves key_end;
 * the byte vector grows when a block past its end is written, with zeros filling any gap.
 */
#include "storage/keys_device.h"

#include <cstring>

namespace zent {

void MemoryKeyDevice::read_block(int32_t block, uint8_t* out) {
  const uint64_t at = (uint64_t(uint32_t(block)) - 1) * 512;
  // For block 0 the offset wraps and at + 512 becomes 0, so only the block < 1 test refuses it.
  if (block < 1 || at + 512 > bytes.size()) throw KeyDamaged("read outside the key file");
  std::memcpy(out, bytes.data() + at, 512);
  ++reads;
}

void MemoryKeyDevice::write_block(int32_t block, const uint8_t* data) {
  if (block < 1 || block > block_count()) throw KeyDamaged("write outside the key end");
  const size_t at = size_t(block - 1) * 512;
  if (bytes.size() < at + 512) bytes.resize(at + 512, 0);
  std::memcpy(bytes.data() + at, data, 512);
  ++writes;
  write_log.push_back(block);
}

int32_t MemoryKeyDevice::allocate_blocks(int count) {
  // A key_end of 1024 gives first = 3.
  const int32_t first = int32_t(key_end / 512) + 1;
  key_end += uint32_t(count) * 512;
  return first;
}

void MemoryKeyDevice::damaged(const char* what) { throw KeyDamaged(what); }

void MemoryKeyDevice::assertion(const char* check, const char* source, int line) {
  throw KeyAssertion(check, source, line);
}

}  // namespace zent
