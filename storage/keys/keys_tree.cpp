#include "storage/keys/keys_tree.h"

#include <algorithm>
#include <cstring>

#include "values/value.h"

namespace zent {

namespace {
constexpr int kBuildLeafBuffers = 65536;  // 37 MB at most
constexpr int kBuildInnerBuffers = 4096;
// A deletion or change finds its row in a chain of duplicates whose records lie in blocks
// all over the key: a million entries take about 16000 such blocks.
constexpr int kKeptDupBuffers = 16384;    // 8.5 MB at most
constexpr size_t kReadLeafBuffers = 24;
}  // namespace

KeyCacheSizes key_cache_sizes(KeyUse use) {
  switch (use) {
    case KeyUse::Single:
      return {2, {2, 2, 2, 1}, 2};
    case KeyUse::Kept:
      // Buffers are made as they are first needed: a command that changes a few rows takes a
      // few, one that appends or rewrites many keeps its changed nodes until it ends instead of
      // writing a node each time it changes another. As many as a build takes: rows changed in
      // the order of another column reach the leaves at random, and a key of a million rows has
      // tens of thousands of them.
      return {kBuildLeafBuffers, {kBuildInnerBuffers, 512, 64, 1}, kKeptDupBuffers};
    case KeyUse::Build:
      // Far more than a build needs on a small machine: a key's blocks are written when
      // their buffers are replaced or flushed, never in another form, so the cache's size
      // changes only when blocks are written and how often they are read again (buffers
      // are made as they are first needed).
      return {kBuildLeafBuffers, {kBuildInnerBuffers, 512, 64, 1}, 16};
    case KeyUse::Minimal:
      return {3, {1, 1, 1, 1}, 1};
  }
  return {2, {2, 2, 2, 1}, 2};
}

int32_t create_key_blocks(KeyDevice& dev) {
  const int32_t root = dev.allocate_blocks(2);
  uint8_t block[kKeyBlockSize] = {};
  dev.write_block(root + 1, block);  // the empty duplicate block first: the root links to it
  set_entry(block, 0, kKeySentinel, 0, make_dup_link(root + 1, 1));
  dev.write_block(root, block);
  return root;
}

KeyTree::KeyTree(KeyDevice& dev, int type, KeyUse use, bool writable)
    : dev_(dev), type_(type), sizes_(key_cache_sizes(use)), writable_(writable) {
  const int base = type < 0 ? -type : type;
  signed_order_ = base != T_REAL && base != T_CURRENCY && base != T_TEXT && base != T_NOTE;
  capacity_[0] = size_t(sizes_.leaves);
  // A tree that only reads keeps its leaves only to read them again: a few hot buffers serve
  // scattered reads better than thousands of cold ones (the key file's blocks are cached below).
  if (!writable && capacity_[0] > kReadLeafBuffers) capacity_[0] = kReadLeafBuffers;
  for (int k = 1; k <= kMaxInnerLevels; ++k) capacity_[size_t(k)] = size_t(sizes_.inner[size_t(k - 1)]);
}

void KeyTree::reset() {
  open_ = false;
  root_block_ = 0;
  levels_ = 0;
  root_ = NodeBuf{};
  for (auto& level : level_) level.clear();
  for (auto& index : index_) index.clear();
  for (auto& index : low_index_) index.clear();
  victim_.fill(0);
  path_.fill(Step{});
  cursor_ = disk_cursor_ = 0;
  rightmost_marked_ = false;
  cur_dup_ = DupBuf{};
  dups_.clear();
  dup_victim_ = 0;
  dup_slot_.clear();
  dirty_dups_.clear();
}

void KeyTree::require_writable() {
  if (!open_ || !writable_) key_damaged(dev_, "key changed while not open for writing");
}

void KeyTree::check_block(int32_t block, const char* what) {
  if (block < 1 || block > dev_.block_count()) key_damaged(dev_, what);
}

int KeyTree::find_last(const uint8_t* bytes, KeyValue end) {
  for (int i = 0; i < kNodeEntries; ++i)
    if (entry_key(bytes, i) == end) return i;
  key_damaged(dev_, "a key node lacks its last entry");
}

int KeyTree::lower_bound(const NodeBuf& n, KeyValue kv) const {
  // Over entries 0..last-1 (the last entry is never smaller than a value routed here),
  // without a branch on each comparison: the keys of a build arrive in no order.
  const uint8_t* b = n.bytes.data();
  int first = 0, count = n.last;
  if (signed_order_) {
    while (count > 0) {
      const int step = count / 2;
      const bool less = int32_t(entry_key(b, first + step)) < int32_t(kv);
      first = less ? first + step + 1 : first;
      count = less ? count - step - 1 : step;
    }
    return first;
  }
  while (count > 0) {
    const int step = count / 2;
    const bool less = key_less(type_, entry_key(b, first + step), kv);
    first = less ? first + step + 1 : first;
    count = less ? count - step - 1 : step;
  }
  return first;
}

// ---- opening and flushing --------------------------------------------------------------

int KeyTree::open(int32_t root) {
  reset();
  check_block(root, "a key root outside the key file");
  index_base_ = root;
  // Read the path of sentinel entries first: the level of each node is known only at its end.
  std::vector<std::array<uint8_t, kNodeBufferBytes>> path(1);
  std::vector<int32_t> blocks{root};
  std::vector<int> lasts;
  for (;;) {
    auto& bytes = path.back();
    bytes.fill(0);
    dev_.read_block(blocks.back(), bytes.data());
    lasts.push_back(find_last(bytes.data(), kKeySentinel));
    const int32_t child = entry_pos(bytes.data(), lasts.back());
    if (child >= 0) break;
    if (int(path.size()) > kMaxInnerLevels) {
      dev_.set_error_code(-2);
      return -2;
    }
    check_block(entry_child(child), "a key child outside the key file");
    blocks.push_back(entry_child(child));
    path.emplace_back();
  }
  levels_ = int(path.size()) - 1;
  root_block_ = root;
  root_.block = root;
  root_.bytes = path[0];
  root_.last = lasts[0];
  for (int d = 1; d <= levels_; ++d) {
    NodeBuf& n = take_node_buffer(levels_ - d);
    n.block = blocks[size_t(d)];
    n.bytes = path[size_t(d)];
    n.last = lasts[size_t(d)];
    n.dirty = false;
    bind(n, levels_ - d);
  }
  const uint8_t* leaf = levels_ == 0 ? root_.bytes.data() : path.back().data();
  rightmost_marked_ = entry_pos(leaf, lasts.back()) == 1;
  cursor_ = check_link(entry_link(root_.bytes.data(), root_.last));
  disk_cursor_ = cursor_;
  open_ = true;
  if (levels_ == 0) repair_leaf_root_cursor();
  return 0;
}

int KeyTree::open_for_lookup(int32_t root) {
  if (writable_) return open(root);
  reset();
  check_block(root, "a key root outside the key file");
  index_base_ = root;
  dev_.read_block(root, root_.bytes.data());
  root_.last = find_last(root_.bytes.data(), kKeySentinel);
  root_.block = root_block_ = root;
  cursor_ = disk_cursor_ = check_link(entry_link(root_.bytes.data(), root_.last));
  levels_ = -1;
  open_ = true;
  return 0;
}

bool KeyTree::learn_levels(KeyValue kv) {
  // Every leaf lies at the same depth: the path to kv tells the tree's height.
  std::array<NodeBuf, kMaxInnerLevels> below;  // the nodes under the root, top-down
  const NodeBuf* n = &root_;
  int depth = 0;
  while (entry_pos(n->bytes.data(), n->last) < 0) {
    if (depth == kMaxInnerLevels) {
      dev_.set_error_code(-2);
      open_ = false;
      return false;
    }
    const int i = lower_bound(*n, kv);
    const int32_t child = entry_child(entry_pos(n->bytes.data(), i));
    if (child == 0) key_damaged(dev_, "a leaf entry in an inner key node");
    check_block(child, "a key child outside the key file");
    NodeBuf& next = below[size_t(depth)];
    dev_.read_block(child, next.bytes.data());
    next.last = find_last(next.bytes.data(), entry_key(n->bytes.data(), i));
    next.block = child;
    n = &next;
    ++depth;
  }
  levels_ = depth;
  for (int d = 1; d <= levels_; ++d) {
    NodeBuf& n = take_node_buffer(levels_ - d);
    n = below[size_t(d - 1)];
    bind(n, levels_ - d);
  }
  return true;
}

void KeyTree::repair_leaf_root_cursor() {
  // A stop between writing the duplicate records and the root leaf can leave the cursor in
  // the root behind records its chains reach: move it past them before any is taken again.
  uint32_t last_used = 0;
  auto later = [](uint32_t a, uint32_t b) {
    return dup_link_block(a) != dup_link_block(b) ? dup_link_block(a) > dup_link_block(b)
                                                  : dup_link_record(a) > dup_link_record(b);
  };
  for (int i = 0; i < root_.last; ++i) {
    const uint32_t link = entry_link(root_.bytes.data(), i);
    if (entry_pos(root_.bytes.data(), i) == 0 || !link_is_chain(link)) continue;
    uint32_t at = link;
    walk_chain(link, [&](DupBuf& d, int r) {
      if (last_used == 0 || later(at, last_used)) last_used = at;
      at = dup_next(d.bytes.data(), r);
      return true;
    });
  }
  if (last_used == 0 || later(cursor_, last_used)) return;
  if (dup_link_record(last_used) < kDupRecords) {
    cursor_ = make_dup_link(dup_link_block(last_used), dup_link_record(last_used) + 1);
  } else if (writable_) {
    const int32_t fresh = dev_.allocate_blocks(1);
    const uint8_t zero[kKeyBlockSize] = {};
    dev_.write_block(fresh, zero);
    cursor_ = make_dup_link(fresh, 1);
  }
}

void KeyTree::flush() {
  if (!open_ || !writable_) return;
  if (!rightmost_marked_) {
    descend(kKeySentinel);
    mark_rightmost(*path_[0].node);
  }
  make_references_durable();
  if (root_.dirty) write_root();
  for (int level = levels_ - 1; level >= 0; --level)
    for (auto& n : level_[size_t(level)])
      if (n.dirty) write_node(n, level);
  dev_.save_key_end();
}

void KeyTree::mark_rightmost(NodeBuf& leaf) {
  if (entry_key(leaf.bytes.data(), leaf.last) != kKeySentinel) return;
  if (entry_pos(leaf.bytes.data(), leaf.last) != 1) {
    set_entry_pos(leaf.bytes.data(), leaf.last, 1);
    leaf.dirty = true;
  }
  rightmost_marked_ = true;
}

// ---- node buffers ----------------------------------------------------------------------

KeyTree::NodeBuf* KeyTree::cached(int level, int32_t block) {
  if (!indexed(level, block)) {
    for (auto& n : level_[size_t(level)])
      if (n.block == block) return &n;
    return nullptr;
  }
  if (block < index_base_) {
    const auto& low = low_index_[size_t(level)];
    const auto it = low.find(block);
    return it == low.end() ? nullptr : it->second;
  }
  const auto& index = index_[size_t(level)];
  const size_t at = size_t(block - index_base_);
  return at < index.size() ? index[at] : nullptr;
}

bool KeyTree::indexed(int level, int32_t block) const {
  return block > 0 && capacity_[size_t(level)] >= kIndexedLevel;
}

void KeyTree::bind(NodeBuf& n, int level) {
  if (!indexed(level, n.block)) return;
  if (n.block < index_base_) {
    low_index_[size_t(level)][n.block] = &n;
    return;
  }
  auto& index = index_[size_t(level)];
  const size_t at = size_t(n.block - index_base_);
  if (at >= index.size()) index.resize(at + 1 + index.size() / 2, nullptr);
  index[at] = &n;
}

void KeyTree::unbind(NodeBuf& n, int level) {
  if (!indexed(level, n.block)) return;
  if (n.block < index_base_) {
    auto& low = low_index_[size_t(level)];
    const auto it = low.find(n.block);
    if (it != low.end() && it->second == &n) low.erase(it);
    return;
  }
  auto& index = index_[size_t(level)];
  const size_t at = size_t(n.block - index_base_);
  if (at < index.size() && index[at] == &n) index[at] = nullptr;
}

KeyTree::NodeBuf& KeyTree::take_node_buffer(int level) {
  auto& bufs = level_[size_t(level)];
  size_t& victim = victim_[size_t(level)];
  const size_t capacity = std::max<size_t>(1, capacity_[size_t(level)]);
  if (bufs.size() < capacity) bufs.emplace_back();
  NodeBuf& v = bufs[victim];
  victim = (victim + 1) % capacity;
  if (v.dirty && writable_) write_node(v, level);
  unbind(v, level);
  // The bytes are left as they are: every taker overwrites them (load clears the extra entry).
  v.block = 0;
  v.last = -1;
  v.dirty = false;
  return v;
}

KeyTree::NodeBuf& KeyTree::load(int level, int32_t block, KeyValue end) {
  if (NodeBuf* n = cached(level, block)) return *n;
  check_block(block, "a key child outside the key file");
  NodeBuf& n = take_node_buffer(level);
  dev_.read_block(block, n.bytes.data());
  std::memset(n.bytes.data() + kKeyBlockSize, 0, size_t(kNodeBufferBytes - kKeyBlockSize));
  n.last = find_last(n.bytes.data(), end);
  const bool leaf = entry_pos(n.bytes.data(), n.last) >= 0;
  if (leaf != (level == 0)) key_damaged(dev_, "a key node on the wrong level");
  n.block = block;
  bind(n, level);
  return n;
}

void KeyTree::prefetch(KeyValue kv) const {
  const NodeBuf* n = &root_;
  for (int level = levels_; level > 0; --level) {
    const int32_t child = entry_pos(n->bytes.data(), lower_bound(*n, kv));
    if (child >= 0 || !(n = cached(level - 1, entry_child(child)))) return;
  }
  for (int at = 0; at < kNodeBufferBytes; at += 64) __builtin_prefetch(n->bytes.data() + at, 1);
}

void KeyTree::descend(KeyValue kv) {
  NodeBuf* n = &root_;
  for (int level = levels_; level > 0; --level) {
    const int i = lower_bound(*n, kv);
    path_[size_t(level)] = {n, i};
    const int32_t child = entry_pos(n->bytes.data(), i);
    if (child >= 0) key_damaged(dev_, "a leaf entry in an inner key node");
    n = &load(level - 1, entry_child(child), entry_key(n->bytes.data(), i));
  }
  path_[0] = {n, lower_bound(*n, kv)};
}

void KeyTree::write_node(NodeBuf& n, int level) {
  if (level == 0) {
    make_references_durable();
    mark_rightmost(n);
  }
  dev_.write_block(n.block, n.bytes.data());
  n.dirty = false;
}

void KeyTree::write_root() {
  if (root_.last >= kNodeEntries) key_damaged(dev_, "key root written while overfull");
  if (levels_ == 0) {
    write_dirty_dups();
    mark_rightmost(root_);
  }
  set_entry_link(root_.bytes.data(), root_.last, cursor_);
  dev_.write_block(root_.block, root_.bytes.data());
  root_.dirty = false;
  disk_cursor_ = cursor_;
}

void KeyTree::write_dup(DupBuf& d) {
  // A written record may extend a chain the file reaches: the cursor in the root passes it
  // first. A root that is a leaf links to records itself and is written after them instead
  // (open repairs its cursor).
  if (levels_ > 0 && cursor_ != disk_cursor_) write_root();
  dev_.write_block(d.block, d.bytes.data());
  d.dirty = false;
}

void KeyTree::write_dirty_dups() {
  // The current block first: older records are linked to newer ones, never the reverse.
  if (cur_dup_.dirty) write_dup(cur_dup_);
  for (size_t slot : dirty_dups_)
    if (dups_[slot].dirty) write_dup(dups_[slot]);
  dirty_dups_.clear();
}

void KeyTree::mark_dup(DupBuf& d) {
  if (&d != &cur_dup_ && !d.dirty) {
    const auto it = dup_slot_.find(d.block);
    if (it != dup_slot_.end()) dirty_dups_.push_back(it->second);
  }
  d.dirty = true;
}

KeyTree::DupBuf& KeyTree::dup_slot_for_new(size_t* slot) {
  if (dups_.size() < size_t(std::max(1, sizes_.dups))) {
    *slot = dups_.size();
    return dups_.emplace_back();
  }
  *slot = dup_victim_;
  dup_victim_ = (dup_victim_ + 1) % dups_.size();
  return dups_[*slot];
}

void KeyTree::make_references_durable() {
  write_dirty_dups();
  if (cursor_ != disk_cursor_) write_root();
}

// ---- duplicate records -----------------------------------------------------------------

uint32_t KeyTree::check_link(uint32_t link) {
  const int r = dup_link_record(link);
  if (r < 1 || r > kDupRecords) key_damaged(dev_, "a duplicate link names no record");
  check_block(dup_link_block(link), "a duplicate link outside the key file");
  return link;
}

KeyTree::DupBuf& KeyTree::dup_block(int32_t block) {
  if (cur_dup_.block == block) return cur_dup_;
  if (const auto it = dup_slot_.find(block); it != dup_slot_.end()) return dups_[it->second];
  size_t slot = 0;
  DupBuf& v = dup_slot_for_new(&slot);
  if (v.dirty && writable_) {
    // An older block may link to new records: they go first.
    if (cur_dup_.dirty) write_dup(cur_dup_);
    write_dup(v);
  }
  if (v.block != 0) dup_slot_.erase(v.block);
  v = DupBuf{};
  dev_.read_block(block, v.bytes.data());
  v.block = block;
  dup_slot_[block] = slot;
  return v;
}

void KeyTree::ensure_current_dup() {
  const int32_t block = dup_link_block(cursor_);
  if (cur_dup_.block == block) return;
  if (const auto it = dup_slot_.find(block); it != dup_slot_.end()) {
    // One copy of a block only: move it into the current slot.
    DupBuf& d = dups_[it->second];
    dup_slot_.erase(it);
    cur_dup_ = d;
    d = DupBuf{};
    return;
  }
  cur_dup_ = DupBuf{};
  dev_.read_block(block, cur_dup_.bytes.data());
  cur_dup_.block = block;
}

uint32_t KeyTree::take_record(int32_t pos) {
  ensure_current_dup();
  const uint32_t link = cursor_;
  const int r = dup_link_record(link);
  set_dup(cur_dup_.bytes.data(), r, 0, pos);
  cur_dup_.dirty = true;
  if (r < kDupRecords) {
    cursor_ = make_dup_link(cur_dup_.block, r + 1);
    return link;
  }
  // The block is full: a new zeroed block becomes current, on disk at once so that the file
  // always covers the key end; then the full block is written out. It stays cached for the
  // links still to be set.
  const int32_t fresh = dev_.allocate_blocks(1);
  const uint8_t zero[kKeyBlockSize] = {};
  dev_.write_block(fresh, zero);
  cursor_ = make_dup_link(fresh, 1);
  write_dup(cur_dup_);
  size_t slot = 0;
  DupBuf& keep = dup_slot_for_new(&slot);
  if (keep.dirty) write_dup(keep);
  if (keep.block != 0) dup_slot_.erase(keep.block);
  keep = cur_dup_;
  dup_slot_[keep.block] = slot;
  cur_dup_ = DupBuf{};
  cur_dup_.block = fresh;
  return link;
}

void KeyTree::walk_chain(uint32_t first, const std::function<bool(DupBuf&, int)>& visit) {
  // A sound chain visits each record once; more steps than records in the file is a loop.
  const int64_t limit = int64_t(dev_.block_count()) * kDupRecords;
  uint32_t link = first;
  for (int64_t steps = 0; link != 0; ++steps) {
    if (steps > limit) key_damaged(dev_, "a duplicate chain loops");
    check_link(link);
    DupBuf& d = dup_block(dup_link_block(link));
    const int r = dup_link_record(link);
    if (!visit(d, r)) return;
    link = dup_next(d.bytes.data(), r);
  }
}

uint32_t KeyTree::chain_end(uint32_t last) {
  // A stop after the records of an append were written but before its leaf was can leave the
  // entry naming an earlier record than the chain's end. Linking the next record there would
  // cut off the records behind it, so the append follows the chain to its real end.
  const int64_t limit = int64_t(dev_.block_count()) * kDupRecords;
  for (int64_t steps = 0;; ++steps) {
    if (steps > limit) key_damaged(dev_, "a duplicate chain loops");
    const uint32_t next = dup_next(dup_block(dup_link_block(last)).bytes.data(), dup_link_record(last));
    if (next == 0) return last;
    last = check_link(next);
  }
}

// ---- search ----------------------------------------------------------------------------

KeyFound KeyTree::find(KeyValue kv) {
  KeyFound f;
  if (!open_ || (levels_ < 0 && !learn_levels(kv))) return f;
  descend(kv);
  const NodeBuf& leaf = *path_[0].node;
  const int i = path_[0].index;
  f.leaf = leaf.block;
  f.entry = i;
  const KeyValue k = entry_key(leaf.bytes.data(), i);
  if (k != kv || k == kKeySentinel) return f;
  const int32_t pos = entry_pos(leaf.bytes.data(), i);
  const uint32_t link = entry_link(leaf.bytes.data(), i);
  if (pos == 0) return f;
  f.position = pos;
  if (link_is_chain(link)) {
    f.kind = 2;
    f.first_link = link;
  } else {
    f.kind = 1;
  }
  return f;
}

void KeyTree::for_each_position(KeyValue kv, const std::function<void(int32_t)>& fn) {
  const KeyFound f = find(kv);
  if (f.kind == 1) fn(f.position);
  if (f.kind != 2) return;
  walk_chain(f.first_link, [&](DupBuf& d, int r) {
    const int32_t p = dup_pos(d.bytes.data(), r);
    if (p != 0) fn(p);
    return true;
  });
}

// ---- changes ---------------------------------------------------------------------------

void KeyTree::check_capacity(KeyValue kv) {
  if (levels_ < kMaxInnerLevels) return;
  check_path_capacity(kv, find(kv));
}

void KeyTree::check_path_capacity(KeyValue kv, const KeyFound& f) {
  if (levels_ < kMaxInnerLevels) return;
  const NodeBuf& leaf = *path_[0].node;
  if (entry_key(leaf.bytes.data(), f.entry) == kv && kv != kKeySentinel) return;  // no new entry
  for (int level = 0; level <= levels_; ++level)
    if (path_[size_t(level)].node->last + 1 < kNodeEntries) return;  // a split stops there
  dev_.set_error_code(-3);
  key_assertion(dev_, "0", "bbi", 62);
}

void KeyTree::insert_entry(NodeBuf& n, int i, KeyValue k, int32_t pos, uint32_t link) {
  uint8_t* b = n.bytes.data();
  std::memmove(b + (i + 1) * kEntrySize, b + i * kEntrySize, size_t(n.last + 1 - i) * kEntrySize);
  set_entry(b, i, k, pos, link);
  ++n.last;
  n.dirty = true;
}

void KeyTree::insert(KeyValue kv, int32_t pos) {
  require_writable();
  if (kv == kKeySentinel) kv = 0x7FFFFFFEu;
  const KeyFound f = find(kv);
  check_path_capacity(kv, f);
  NodeBuf& leaf = *path_[0].node;
  const int i = f.entry;
  uint8_t* b = leaf.bytes.data();
  if (entry_key(b, i) != kv) {
    if (leaf.last + 1 == kNodeEntries) make_references_durable();  // a split writes at once
    insert_entry(leaf, i, kv, pos, 0);
    if (leaf.last == kNodeEntries) split_from(0);
    return;
  }
  const int32_t held = entry_pos(b, i);
  const uint32_t link = entry_link(b, i);
  if (held == 0) {  // a deleted entry is reused
    set_entry_pos(b, i, pos);
    set_entry_link(b, i, 0);
    leaf.dirty = true;
    return;
  }
  if (!link_is_chain(link)) {  // one row becomes a chain of two records
    const uint32_t first = take_record(held);
    const uint32_t second = take_record(pos);
    DupBuf& d = dup_block(dup_link_block(first));
    set_dup_next(d.bytes.data(), dup_link_record(first), second);
    mark_dup(d);
    NodeBuf& l = *path_[0].node;
    set_entry_pos(l.bytes.data(), i, int32_t(second));
    set_entry_link(l.bytes.data(), i, first);
    l.dirty = true;
    return;
  }
  // A chain: the new record goes after its last record.
  const uint32_t last = chain_end(check_link(uint32_t(held)));
  const uint32_t added = take_record(pos);
  DupBuf& d = dup_block(dup_link_block(last));
  set_dup_next(d.bytes.data(), dup_link_record(last), added);
  mark_dup(d);
  NodeBuf& l = *path_[0].node;
  set_entry_pos(l.bytes.data(), i, int32_t(added));
  l.dirty = true;
}

void KeyTree::split_from(int level) {
  std::vector<std::pair<NodeBuf*, int>> rewritten;  // existing nodes, bottom-up
  bool new_root = false;
  for (;;) {
    NodeBuf* n = path_[size_t(level)].node;
    uint8_t* b = n->bytes.data();
    // The new block takes entries 0..27; the old block keeps 28..42 and its number, so the
    // parent's entry for it stays valid. The new block is written before anything names it.
    uint8_t left[kKeyBlockSize] = {};
    std::memcpy(left, b, kSplitLeftEntries * kEntrySize);
    const KeyValue separator = entry_key(b, kSplitLeftEntries - 1);
    const int32_t left_block = dev_.allocate_blocks(1);
    dev_.write_block(left_block, left);
    const int kept = kNodeEntries + 1 - kSplitLeftEntries;
    std::memmove(b, b + kSplitLeftEntries * kEntrySize, size_t(kept) * kEntrySize);
    std::memset(b + kept * kEntrySize, 0, size_t(kNodeBufferBytes - kept * kEntrySize));
    n->last = kept - 1;
    n->dirty = true;
    if (level == levels_) {
      // The root split: a new root above it holds the sentinel pointing at the old node and,
      // from now on, the duplicate cursor.
      set_entry_link(b, n->last, 0);
      NodeBuf& moved = take_node_buffer(level);
      moved = *n;
      bind(moved, level);
      n = &moved;
      path_[size_t(level)].node = n;
      root_ = NodeBuf{};
      root_.block = dev_.allocate_blocks(1);
      set_entry(root_.bytes.data(), 0, kKeySentinel, -moved.block, 0);
      root_.last = 0;
      root_.dirty = true;
      root_block_ = root_.block;
      ++levels_;
      path_[size_t(levels_)] = {&root_, 0};
      new_root = true;
    }
    rewritten.push_back({n, level});
    Step& up = path_[size_t(level + 1)];
    insert_entry(*up.node, up.index, separator, -left_block, 0);
    if (up.node->last < kNodeEntries) {
      if (up.node != &root_) rewritten.push_back({up.node, level + 1});
      break;
    }
    ++level;
  }
  // The new root reaches the file (and whoever records it) before the old root is rewritten;
  // then the changed nodes top-down, each still a superset of what its parent routes to it.
  if (root_.dirty || cursor_ != disk_cursor_) write_root();
  if (new_root) dev_.root_changed(root_block_);
  for (auto it = rewritten.rbegin(); it != rewritten.rend(); ++it) write_node(*it->first, it->second);
}

int KeyTree::remove(KeyValue kv, int32_t pos) {
  require_writable();
  const KeyFound f = find(kv);
  if (f.kind == 0) return 0;
  NodeBuf& leaf = *path_[0].node;
  if (f.kind == 1) {
    if (f.position != pos) return 0;
    set_entry_pos(leaf.bytes.data(), f.entry, 0);
    set_entry_link(leaf.bytes.data(), f.entry, kDeletedMark);
    leaf.dirty = true;
    return 1;
  }
  int removed = 0;
  walk_chain(f.first_link, [&](DupBuf& d, int r) {
    if (dup_pos(d.bytes.data(), r) != pos) return true;
    set_dup_pos(d.bytes.data(), r, 0);
    mark_dup(d);
    removed = 1;
    return false;
  });
  return removed;
}

void KeyTree::replace(KeyValue old_kv, int32_t old_pos, KeyValue new_kv, int32_t new_pos) {
  require_writable();
  if (new_kv == kKeySentinel) new_kv = 0x7FFFFFFEu;
  if (old_kv != new_kv) {
    check_capacity(new_kv);  // before the removal: a failure leaves the key untouched
    remove(old_kv, old_pos);
    insert(new_kv, new_pos);
    return;
  }
  if (old_pos == new_pos) return;
  const KeyFound f = find(old_kv);
  bool done = false;
  if (f.kind == 1 && f.position == old_pos) {
    NodeBuf& leaf = *path_[0].node;
    set_entry_pos(leaf.bytes.data(), f.entry, new_pos);
    leaf.dirty = true;
    done = true;
  } else if (f.kind == 2) {
    walk_chain(f.first_link, [&](DupBuf& d, int r) {
      if (dup_pos(d.bytes.data(), r) != old_pos) return true;
      set_dup_pos(d.bytes.data(), r, new_pos);
      mark_dup(d);
      done = true;
      return false;
    });
  }
  // The old position was not held: the key still gets the row.
  if (!done) insert(new_kv, new_pos);
}

}  // namespace zent
