// Helpers for the key tests: an in-memory key file that records its writes, and readers of
// its blocks.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "storage/keys/keys_check.h"
#include "storage/keys/keys_device.h"
#include "storage/keys/keys_layout.h"
#include "storage/keys/keys_tree.h"

namespace zent::testing {

// Records every write with its bytes and every root change, so that the file as it stood
// after any number of writes can be rebuilt.
class RecordingDevice : public MemoryKeyDevice {
 public:
  struct Write {
    int32_t block;
    std::vector<uint8_t> bytes;
  };
  std::vector<Write> log;
  std::vector<std::pair<size_t, int32_t>> root_log;  // (writes done, new root)
  std::vector<std::string> events;                   // "w<block>" and "root<block>"

  void write_block(int32_t block, const uint8_t* data) override {
    MemoryKeyDevice::write_block(block, data);
    log.push_back({block, std::vector<uint8_t>(data, data + 512)});
    events.push_back("w" + std::to_string(block));
  }
  void root_changed(int32_t root) override {
    MemoryKeyDevice::root_changed(root);
    root_log.push_back({log.size(), root});
    events.push_back("root" + std::to_string(root));
  }
};

inline const uint8_t* block_at(const MemoryKeyDevice& d, int32_t block) {
  return d.bytes.data() + size_t(block - 1) * 512;
}

// The entries of a node up to its last one (the one whose key is `end`).
struct Entry {
  KeyValue key;
  int32_t pos;
  uint32_t link;
  bool operator==(const Entry&) const = default;
};
inline std::vector<Entry> node_entries(const MemoryKeyDevice& d, int32_t block, KeyValue end) {
  std::vector<Entry> out;
  const uint8_t* b = block_at(d, block);
  for (int i = 0; i < kNodeEntries; ++i) {
    out.push_back({entry_key(b, i), entry_pos(b, i), entry_link(b, i)});
    if (entry_key(b, i) == end) return out;
  }
  ADD_FAILURE() << "node " << block << " has no entry with the end key";
  return out;
}
inline bool zero_from(const MemoryKeyDevice& d, int32_t block, int offset) {
  const uint8_t* b = block_at(d, block);
  for (int i = offset; i < 512; ++i)
    if (b[i]) return false;
  return true;
}

inline void expect_sound(KeyDevice& d, int type, int32_t root, const char* where = "") {
  const KeyCheckReport r = check_key(d, type, root);
  for (const auto& m : r.damage) ADD_FAILURE() << where << ": " << m;
}

// A key of four inner levels whose rightmost path is full on every level, in blocks first
// (the root) to first + 4 (the rightmost leaf of values 5000..5040, positions 1..41),
// first + 5 (duplicates), first + 6 (stands for every other child).
void write_full_four_level_key(KeyDevice& d, int32_t first);

}  // namespace zent::testing
