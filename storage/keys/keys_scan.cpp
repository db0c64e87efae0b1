/*
 * Delivers the row positions of the key values between two bounds, forwards or backwards. open
 * descends from the root to the starting leaf and keeps one node per level in nodes_, the leaf at
 * 0 and the root at levels_. next then takes leaf entries one by one, follows duplicate chains
 * through dup_record and calls next_leaf when the leaf runs out. open must come before next, as it
 * sets the path, the bounds and the state that next advances.
 */
#include "storage/keys/keys_scan.h"

namespace zent {

void KeyScan::read_node(Node& n, int32_t block, KeyValue end, bool has_lower, KeyValue lower, bool leaf) {
  if (block < 1 || block > dev_.block_count()) key_damaged(dev_, "a key child outside the key file");
  dev_.read_block(block, n.bytes.data());
  n.block = block;
  n.last = -1;
  for (int i = 0; i < kNodeEntries && n.last < 0; ++i)
    if (entry_key(n.bytes.data(), i) == end) n.last = i;
  if (n.last < 0) key_damaged(dev_, "a key node lacks its last entry");
  // The last entry decides the kind of the node: a negative field is a child link, so a leaf must
  // have zero or more there.
  if ((entry_pos(n.bytes.data(), n.last) >= 0) != leaf) key_damaged(dev_, "a key node on the wrong level");
  n.has_lower = has_lower;
  n.lower = lower;
}

// Stops at last even when that entry is not above the bound, so the result is a valid index that
// entry_in_node still has to judge.
int KeyScan::first_above_lower(const Node& n) const {
  int i = 0;
  if (n.has_lower)
    while (i < n.last && !greater(entry_key(n.bytes.data(), i), n.lower)) ++i;
  return i;
}

int KeyScan::lower_bound(const Node& n, KeyValue kv) const {
  int lo = first_above_lower(n), hi = n.last;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (key_less(type_, entry_key(n.bytes.data(), mid), kv))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// A step to index -1, a step past last and a backward step onto a leftover entry all mean the node
// is used up.
bool KeyScan::entry_in_node(const Node& n, int i) const {
  if (i < 0 || i > n.last) return false;
  return !n.has_lower || greater(entry_key(n.bytes.data(), i), n.lower);
}

void KeyScan::enter_child(int level) {
  const Node& parent = nodes_[size_t(level)];
  const uint8_t* b = parent.bytes.data();
  const int i = parent.index;
  const int32_t child = entry_pos(b, i);
  if (child >= 0) key_damaged(dev_, "a leaf entry in an inner key node");
  bool has_lower = parent.has_lower;
  KeyValue lower = parent.lower;
  // With an inherited bound of 50 and integer entries 30, 60, 80, entering 60 keeps 50 because 30
  // is a leftover, and entering 80 raises the bound to 60.
  if (i > 0 && (!has_lower || greater(entry_key(b, i - 1), lower))) {
    has_lower = true;
    lower = entry_key(b, i - 1);
  }
  Node& n = nodes_[size_t(level - 1)];
  read_node(n, entry_child(child), entry_key(b, i), has_lower, lower, level - 1 == 0);
  n.index = descending_ ? n.last : first_above_lower(n);
}

void KeyScan::open(int32_t root, bool descending, KeyValue lower, KeyValue upper, bool lower_inclusive,
                   bool upper_inclusive) {
  descending_ = descending;
  lower_ = lower;
  upper_ = upper;
  lower_inclusive_ = lower_inclusive;
  upper_inclusive_ = upper_inclusive;
  chain_ = 0;
  slpno_ = 0;
  dups_ = {};
  done_ = false;
  started_ = false;
  const KeyValue target = descending ? upper : lower;
  // Read down from the root: the depth is known only at the leaf.
  std::array<Node, kMaxInnerLevels + 1> path{};
  int depth = 0;
  Node* n = &path[0];
  if (root < 1 || root > dev_.block_count()) key_damaged(dev_, "a key root outside the key file");
  dev_.read_block(root, n->bytes.data());
  n->block = root;
  n->last = -1;
  for (int i = 0; i < kNodeEntries && n->last < 0; ++i)
    if (entry_key(n->bytes.data(), i) == kKeySentinel) n->last = i;
  if (n->last < 0) key_damaged(dev_, "a key node lacks its last entry");
  for (;;) {
    // Descending from an upper bound of 25 over integer keys 10, 20, 30 starts at 30, which next
    // skips through side before it delivers 20.
    if (target != kKeySentinel)
      n->index = lower_bound(*n, target);
    else
      n->index = descending ? n->last : first_above_lower(*n);
    const int32_t child = entry_pos(n->bytes.data(), n->index);
    if (child >= 0) break;
    if (depth == kMaxInnerLevels) {
      dev_.set_error_code(-2);
      key_assertion(dev_, "0", "lxw20", 89);
    }
    Node& c = path[size_t(depth + 1)];
    const uint8_t* b = n->bytes.data();
    const int i = n->index;
    bool has_lower = n->has_lower;
    KeyValue low = n->lower;
    if (i > 0 && (!has_lower || greater(entry_key(b, i - 1), low))) {
      has_lower = true;
      low = entry_key(b, i - 1);
    }
    // The kind of the child is checked once the depth is known.
    const int32_t block = entry_child(child);
    if (block < 1 || block > dev_.block_count()) key_damaged(dev_, "a key child outside the key file");
    dev_.read_block(block, c.bytes.data());
    c.block = block;
    c.last = -1;
    for (int k = 0; k < kNodeEntries && c.last < 0; ++k)
      if (entry_key(c.bytes.data(), k) == entry_key(b, i)) c.last = k;
    if (c.last < 0) key_damaged(dev_, "a key node lacks its last entry");
    c.has_lower = has_lower;
    c.lower = low;
    n = &c;
    ++depth;
  }
  levels_ = depth;
  for (int d = 0; d <= depth; ++d) {
    // Turns root-first into leaf-first: at depth 2, path[0] becomes nodes_[2] and the leaf path[2]
    // becomes nodes_[0].
    nodes_[size_t(depth - d)] = path[size_t(d)];
    const Node& x = nodes_[size_t(depth - d)];
    if ((d < depth) == (entry_pos(x.bytes.data(), x.last) >= 0))
      key_damaged(dev_, "a key node on the wrong level");
  }
}

// Climbs until a level has a neighbouring entry, then enters children back down to the leaf;
// enter_child sets anew the indexes of the levels climbed past.
bool KeyScan::next_leaf() {
  int level = 1;
  for (; level <= levels_; ++level) {
    Node& n = nodes_[size_t(level)];
    n.index += descending_ ? -1 : 1;
    if (entry_in_node(n, n.index)) break;
  }
  if (level > levels_) return false;
  for (; level > 0; --level) enter_child(level);
  return true;
}

// Negative means the range is not reached yet, so the scan goes on; positive means it is passed,
// so the scan ends. For integer bounds 10 inclusive to 20 exclusive, 20 gives 1 ascending and -1
// descending.
int KeyScan::side(KeyValue k) const {
  const bool has_lower = lower_ != kKeySentinel, has_upper = upper_ != kKeySentinel;
  const int lc = has_lower ? key_compare(type_, k, lower_) : 1;
  const int uc = has_upper ? key_compare(type_, k, upper_) : -1;
  const bool below = lc < 0 || (lc == 0 && !lower_inclusive_);
  const bool above = uc > 0 || (uc == 0 && !upper_inclusive_);
  if (descending_) return above ? -1 : below ? 1 : 0;
  return below ? -1 : above ? 1 : 0;
}

// The result points into a buffer that a later call may refill, so next copies the fields out at
// once.
const uint8_t* KeyScan::dup_record(uint32_t link) {
  const int r = dup_link_record(link);
  const int32_t block = dup_link_block(link);
  if (r < 1 || r > kDupRecords || block < 1 || block > dev_.block_count())
    key_damaged(dev_, "a duplicate link outside the key file");
  if (!(slpno_ >= 0 && slpno_ < kScanDupBuffers))
    key_assertion(dev_, "kgab->slpno >= 0 && kgab->slpno < TVSLN", "lxw20", 192);
  if (dups_[size_t(slpno_)].block != block) {
    // A chain going from block 5 to 6 and back to 5 needs no third read, as the other buffer still
    // holds 5.
    slpno_ = 1 - slpno_;  // the buffers alternate along a chain
    if (dups_[size_t(slpno_)].block != block) {
      dev_.read_block(block, dups_[size_t(slpno_)].bytes.data());
      dups_[size_t(slpno_)].block = block;
    }
  }
  return dups_[size_t(slpno_)].bytes.data() + (r - 1) * kDupRecordSize;
}

int KeyScan::next(int32_t* pos) {
  const int64_t chain_limit = int64_t(dev_.block_count()) * kDupRecords;
  for (;;) {
    if (done_) return -1;
    if (chain_ != 0) {
      // With 10 blocks the limit is 640 steps, so a longer chain must have repeated a record.
      if (++chain_steps_ > chain_limit) key_damaged(dev_, "a duplicate chain loops");
      const uint8_t* rec = dup_record(chain_);
      chain_ = rd32(rec);
      const int32_t p = rd32s(rec + 4);
      if (p != 0) {
        current_key_ = chain_key_;
        started_ = true;
        *pos = p;
        return 1;
      }
      continue;
    }
    Node& leaf = nodes_[0];
    if (!entry_in_node(leaf, leaf.index)) {
      if (!next_leaf()) done_ = true;
      continue;
    }
    const uint8_t* b = leaf.bytes.data();
    const int i = leaf.index;
    // Moved before any test, so each continue below makes progress and the following call resumes
    // after this entry.
    leaf.index += descending_ ? -1 : 1;
    const KeyValue k = entry_key(b, i);
    if (k == kKeySentinel) continue;
    const int where = side(k);
    if (where < 0) continue;
    if (where > 0) {
      done_ = true;
      continue;
    }
    const int32_t p = entry_pos(b, i);
    const uint32_t link = entry_link(b, i);
    if (p == 0) continue;  // a deleted entry
    if (link_is_chain(link)) {
      // The position field of such an entry is the last link, not a row, so rows come from the
      // chain on the next turns.
      chain_ = link;
      chain_steps_ = 0;
      chain_key_ = k;
      continue;
    }
    current_key_ = k;
    started_ = true;
    *pos = p;
    return 1;
  }
}

}  // namespace zent
