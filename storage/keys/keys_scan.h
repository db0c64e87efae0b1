// A range scan along a key (the scan state kgab): rows in key order, ascending or descending,
// between two bounds, each inclusive or exclusive or absent.
//
// The scan reads the key file itself (a path of node buffers, one leaf, two duplicate-block
// buffers): a key open for writing must be flushed before a scan of it is opened.
//
// Bounds are tested per entry: entries on the start side of the range (below the lower
// bound, or equal to an exclusive one, when ascending) are passed over with their whole
// chain, and the first entry beyond the far bound ends the scan.
#pragma once
#include <array>
#include <cstdint>

#include "storage/keys/key_value.h"
#include "storage/keys/keys_device.h"
#include "storage/keys/keys_layout.h"

namespace zent {

constexpr int kScanDupBuffers = 2;  // TVSLN

class KeyScan {
 public:
  KeyScan(KeyDevice& dev, int type) : dev_(dev), type_(type) {}

  // Positions the scan at its first entry. A bound equal to kKeySentinel is no bound.
  // A descent below four inner levels is the consistency failure of the scanner.
  void open(int32_t root, bool descending, KeyValue lower, KeyValue upper, bool lower_inclusive,
            bool upper_inclusive);
  // 1 and the next row position, or -1 at the end.
  int next(int32_t* pos);
  // The key value of the entry the last row came from.
  KeyValue current_key() const { return current_key_; }
  int inner_levels() const { return levels_; }

 private:
  struct Node {
    int32_t block = 0;
    int last = -1;
    int index = 0;
    bool has_lower = false;  // entries at or below `lower` are left over from a split
    KeyValue lower = 0;
    std::array<uint8_t, kKeyBlockSize> bytes{};
  };
  struct DupBuf {
    int32_t block = 0;
    std::array<uint8_t, kKeyBlockSize> bytes{};
  };

  void read_node(Node& n, int32_t block, KeyValue end, bool has_lower, KeyValue lower, bool leaf);
  int first_above_lower(const Node& n) const;
  int lower_bound(const Node& n, KeyValue kv) const;
  bool entry_in_node(const Node& n, int i) const;
  // Loads the child of nodes_[level] at its index into nodes_[level - 1].
  void enter_child(int level);
  bool next_leaf();
  int side(KeyValue k) const;  // -1 before the range, 0 inside, 1 beyond
  const uint8_t* dup_record(uint32_t link);
  bool greater(KeyValue a, KeyValue b) const { return key_compare(type_, a, b) > 0; }

  KeyDevice& dev_;
  int type_;
  int levels_ = 0;
  bool descending_ = false;
  std::array<Node, kMaxInnerLevels + 1> nodes_{};  // [0] the leaf, [levels_] the root
  std::array<DupBuf, kScanDupBuffers> dups_{};
  int slpno_ = 0;
  uint32_t chain_ = 0;  // the next duplicate record to read; 0 when no chain is followed
  int64_t chain_steps_ = 0;
  KeyValue chain_key_ = 0;
  KeyValue lower_ = kKeySentinel, upper_ = kKeySentinel;
  bool lower_inclusive_ = true, upper_inclusive_ = true;
  bool started_ = false;
  bool done_ = true;
  KeyValue current_key_ = 0;
};

}  // namespace zent
