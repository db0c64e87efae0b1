// One open key: a balanced tree of node blocks with duplicate chains, over a KeyDevice, with
// the caches of its use.
//
// Writes are ordered so that the file holds a usable key after a stop at any point: a new
// block is written before any node points at it, the new root before the old one is
// rewritten, duplicate records before the entries and records that link to them, and the
// duplicate cursor in the root before any written node or record uses the records it passed.
// A crash inside a split can leave the old node holding entries at or below its new lower
// bound; searches never reach them and scans pass over them.
// A crash between a chain's new record and its leaf can leave the entry's last link behind
// the chain's end; an append follows the chain to its end before linking.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

#include "storage/keys/key_value.h"
#include "storage/keys/keys_device.h"
#include "storage/keys/keys_layout.h"

namespace zent {

enum class KeyUse {
  Single,  // one row operation
  Kept,    // kept open across many operations of one command
  Build,   // BUILD KEY and the rebuild of all keys
  Minimal,
};

struct KeyCacheSizes {
  int leaves;
  std::array<int, kMaxInnerLevels> inner;  // inner levels 1..4, level 1 just above the leaves
  int dups;                                // duplicate blocks besides the current one
};
KeyCacheSizes key_cache_sizes(KeyUse use);

// Writes a new empty key at the key end: a root leaf holding only the sentinel (position 0,
// third field the link to record 1 of the next block) and an empty duplicate block. Returns
// the root block.
int32_t create_key_blocks(KeyDevice& dev);

struct KeyFound {
  int kind = 0;             // 0 absent (or a deleted entry only), 1 one row, 2 several rows
  int32_t position = 0;     // kind 1: the row; kind 2: the link to the last record
  uint32_t first_link = 0;  // kind 2: the link to the first duplicate record
  int32_t leaf = 0;         // the leaf block and the entry where the search ended
  int entry = 0;
};

class KeyTree {
 public:
  KeyTree(KeyDevice& dev, int type, KeyUse use, bool writable);
  KeyTree(const KeyTree&) = delete;
  KeyTree& operator=(const KeyTree&) = delete;

  // Loads the root and the path of sentinel entries to the rightmost leaf and the duplicate
  // cursor. 0, or -2 (error code -2 reported) when the path needs a fifth descent.
  int open(int32_t root);
  // For a tree that only reads: loads the root alone, and the first search learns the depth
  // from its own path (inner_levels() is -1 until then; a path needing a fifth descent
  // reports error code -2 and finds nothing). A writable tree opens as open() does.
  int open_for_lookup(int32_t root);
  // Writes every changed buffer, the rightmost leaf's sentinel position 1, the duplicate
  // cursor into the root, and the key end (through the device).
  void flush();

  bool is_open() const { return open_; }
  int32_t root() const { return root_block_; }
  int inner_levels() const { return levels_; }
  int type() const { return type_; }
  uint32_t dup_cursor() const { return cursor_; }

  KeyFound find(KeyValue kv);
  void insert(KeyValue kv, int32_t pos);
  // A hint, nothing more: brings the leaf where kv would go into the processor's cache, when
  // the path to it is held in buffers (a build calls it some rows ahead of the insert).
  void prefetch(KeyValue kv) const;
  // 1 removed, 0 not found (the value absent, or no record of it holds `pos`).
  int remove(KeyValue kv, int32_t pos);
  // A remove and an insert; the same key value only rewrites the position in place.
  void replace(KeyValue old_kv, int32_t old_pos, KeyValue new_kv, int32_t new_pos);
  // Calls `fn` for every row held under kv (deleted records skipped), in chain order.
  void for_each_position(KeyValue kv, const std::function<void(int32_t)>& fn);

  // A fifth inner level would be needed to insert kv: reports error code -3 and the
  // consistency failure before anything changes.
  void check_capacity(KeyValue kv);

 private:
  struct NodeBuf {
    int32_t block = 0;
    int last = -1;
    bool dirty = false;
    std::array<uint8_t, kNodeBufferBytes> bytes{};
  };
  struct DupBuf {
    int32_t block = 0;
    bool dirty = false;
    std::array<uint8_t, kKeyBlockSize> bytes{};
  };
  struct Step {
    NodeBuf* node = nullptr;
    int index = 0;
  };

  void reset();
  int find_last(const uint8_t* bytes, KeyValue end);
  int lower_bound(const NodeBuf& n, KeyValue kv) const;
  NodeBuf& take_node_buffer(int level);
  // The buffer of `level` that holds `block`, or nullptr; bind records the buffer's block.
  NodeBuf* cached(int level, int32_t block);
  const NodeBuf* cached(int level, int32_t block) const { return const_cast<KeyTree*>(this)->cached(level, block); }
  bool indexed(int level, int32_t block) const;  // the level's index covers the block
  void bind(NodeBuf& n, int level);
  void unbind(NodeBuf& n, int level);
  NodeBuf& load(int level, int32_t block, KeyValue end);
  void descend(KeyValue kv);  // fills path_ from the root down to the leaf entry
  bool learn_levels(KeyValue kv);  // after open_for_lookup: reads kv's path, sets levels_
  void check_block(int32_t block, const char* what);

  void write_node(NodeBuf& n, int level);
  void write_root();
  void write_dup(DupBuf& d);
  void write_dirty_dups();
  void repair_leaf_root_cursor();
  void make_references_durable();
  void mark_rightmost(NodeBuf& leaf);

  DupBuf& dup_block(int32_t block);

  // Marks a block returned by dup_block changed.

  void mark_dup(DupBuf& d);

  // A slot for a block to be read: a new one while the cache grows, else the next victim.

  DupBuf& dup_slot_for_new(size_t* slot);
  void ensure_current_dup();
  uint32_t take_record(int32_t pos);
  uint32_t check_link(uint32_t link);
  uint32_t chain_end(uint32_t last);  // the chain's real last record, from the entry's link
  void walk_chain(uint32_t first, const std::function<bool(DupBuf&, int)>& visit);

  void insert_entry(NodeBuf& n, int i, KeyValue k, int32_t pos, uint32_t link);
  void split_from(int level);
  void check_path_capacity(KeyValue kv, const KeyFound& f);  // on the path find(kv) left
  void require_writable();

  KeyDevice& dev_;
  int type_;
  bool signed_order_;  // key values order as signed 32-bit integers (key_compare's default)
  KeyCacheSizes sizes_;
  bool writable_;

  bool open_ = false;
  int32_t root_block_ = 0;
  int levels_ = 0;  // inner levels; the root is on level levels_
  NodeBuf root_;
  // [0] leaves, [k] inner level k: grown on demand up to the use's count (a deque keeps
  // every buffer where it is), then replaced in rotation.
  std::array<std::deque<NodeBuf>, kMaxInnerLevels + 1> level_;
  std::array<size_t, kMaxInnerLevels + 1> capacity_{};
  std::array<size_t, kMaxInnerLevels + 1> victim_{};
  // Block number -> the buffer that holds it, for the levels with many buffers (a few
  // buffers are searched in turn: no index to build for a tree opened for one lookup).
  static constexpr size_t kIndexedLevel = 32;
  // By block number from index_base_ (the root when the tree opened: every block a build
  // adds lies above it); the blocks below it (a key kept open after it was built) by a map.
  std::array<std::vector<NodeBuf*>, kMaxInnerLevels + 1> index_;
  std::array<std::unordered_map<int32_t, NodeBuf*>, kMaxInnerLevels + 1> low_index_;
  int32_t index_base_ = 0;
  std::array<Step, kMaxInnerLevels + 1> path_{};

  uint32_t cursor_ = 0;       // next free duplicate record
  uint32_t disk_cursor_ = 0;  // the cursor as the root on disk holds it
  bool rightmost_marked_ = false;
  DupBuf cur_dup_;  // the block of the cursor
  // Cached duplicate blocks, made as first needed up to sizes_.dups (a deque: references stay
  // valid as it grows), found by block number; the slots that became dirty since the last write.
  std::deque<DupBuf> dups_;
  size_t dup_victim_ = 0;
  std::unordered_map<int32_t, size_t> dup_slot_;
  std::vector<size_t> dirty_dups_;
};

}  // namespace zent
