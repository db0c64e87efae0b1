/*
 * Two block stores: one holds newly allocated blocks in memory and passes them to its base on
 * commit, the other keeps the whole file in a byte vector. Both check the block number before
 * writing.
 */
#include "storage/keys/keys_device.h"

#include <cstring>

namespace zent {

void OverlayKeyDevice::read_block(int32_t block, uint8_t* out) {
  const size_t i = size_t(int64_t(block) - first_);
  if (block < first_ || i >= present_.size() || !present_[i]) return base_.read_block(block, out);
  std::memcpy(out, data_.data() + i * 512, 512);
}

void OverlayKeyDevice::write_block(int32_t block, const uint8_t* data) {
  if (block < 1 || block > base_.block_count()) key_damaged(base_, "write outside the key end");
  if (block < first_) return base_.write_block(block, data);
  const size_t i = size_t(block - first_);
  // Blocks may arrive out of order: with first_ 11, writing block 13 makes slots 0 to 2 and marks
  // only slot 2.
  if (i >= present_.size()) {
    present_.resize(i + 1, false);
    data_.resize((i + 1) * 512);
  }
  if (!present_[i]) {
    present_[i] = true;
    ++held_;
  }
  std::memcpy(data_.data() + i * 512, data, 512);
  if (held_ >= limit_) commit();
}

void OverlayKeyDevice::commit() {
  for (size_t i = 0; i < present_.size(); ++i)
    if (present_[i]) base_.write_block(first_ + int32_t(i), data_.data() + i * 512);
  // Blocks allocated before this point but not yet written now go straight to the base.
  first_ = base_.block_count() + 1;
  data_.clear();
  present_.clear();
  held_ = 0;
}

void MemoryKeyDevice::read_block(int32_t block, uint8_t* out) {
  const uint64_t at = (uint64_t(uint32_t(block)) - 1) * 512;
  // For block 0 the offset wraps and at + 512 becomes 0, so only the test for block < 1 rejects
  // it.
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
  // With key_end 1024 the next block is 3; bytes grows only when a block is written.
  const int32_t first = int32_t(key_end / 512) + 1;
  key_end += uint32_t(count) * 512;
  return first;
}

void MemoryKeyDevice::damaged(const char* what) { throw KeyDamaged(what); }

void MemoryKeyDevice::assertion(const char* check, const char* source, int line) {
  throw KeyAssertion(check, source, line);
}

}  // namespace zent
