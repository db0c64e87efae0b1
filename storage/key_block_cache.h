// Key blocks read before, kept in memory while nobody else can change the key file: in
// single-user mode the file is this engine's alone, so a block read stays what the file holds
// until this engine writes the file, and a lookup reads its path from memory instead of the
// file. Every write of the key file, and every open and close of a database, drops them all.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace zent {

class KeyBlockCache {
 public:
  static constexpr size_t kBlockBytes = 512;

  // The block at `offset`, copied into `out`; false when it is not held.
  bool get(uint32_t offset, void* out) {
    if (!data_) return false;
    const uint32_t block = offset / kBlockBytes;
    const size_t set = block % kSets;
    for (size_t way = 0; way < kWays; ++way) {
      const Tag& t = tags_[set * kWays + way];
      if (t.generation == generation_ && t.block == block) {
        std::memcpy(out, data_.get() + (set * kWays + way) * kBlockBytes, kBlockBytes);
        recent_[set] = uint8_t(way);
        return true;
      }
    }
    return false;
  }
  // Holds the block just read from `offset`, in place of the set's less recently used one.
  void put(uint32_t offset, const void* bytes) {
    if (!data_) {
      data_ = std::make_unique<uint8_t[]>(kSets * kWays * kBlockBytes);
      tags_ = std::make_unique<Tag[]>(kSets * kWays);
      recent_ = std::make_unique<uint8_t[]>(kSets);
    }
    const uint32_t block = offset / kBlockBytes;
    const size_t set = block % kSets;
    size_t way = recent_[set] ^ 1u;
    for (size_t w = 0; w < kWays; ++w)
      if (tags_[set * kWays + w].generation != generation_) way = w;
    tags_[set * kWays + way] = {block, generation_};
    std::memcpy(data_.get() + (set * kWays + way) * kBlockBytes, bytes, kBlockBytes);
    recent_[set] = uint8_t(way);
  }
  // Forgets every block held.
  void drop() {
    if (++generation_ != 0) return;
    // The counter went round: old tags could match again.
    if (tags_) for (size_t i = 0; i < kSets * kWays; ++i) tags_[i] = {};
    generation_ = 1;
  }

 private:
  // 4096 blocks (2 MB) in sets of two, made at the first block held.
  static constexpr size_t kSets = 2048;
  static constexpr size_t kWays = 2;
  struct Tag {
    uint32_t block = 0;
    uint32_t generation = 0;  // valid while it equals generation_
  };
  uint32_t generation_ = 1;
  std::unique_ptr<uint8_t[]> data_;
  std::unique_ptr<Tag[]> tags_;
  std::unique_ptr<uint8_t[]> recent_;
};

}  // namespace zent
