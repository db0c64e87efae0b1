/*
 * Walks a whole key tree and collects damage, counts, rows and used blocks into a report.
 * check_key follows the sentinel entries down from the root to learn the depth, then Checker::node
 * recurses with that depth and hands leaf entries with a duplicate link to chain. One Checker
 * gathers the node blocks, the records reached and the duplicate cursor on the way, so the cursor
 * can be compared with the records only after the walk.
 */
#include "storage/keys/keys_check.h"

#include <array>
#include <map>
#include <set>

#include "storage/keys/keys_layout.h"

namespace zent {

namespace {

using Block = std::array<uint8_t, kKeyBlockSize>;

struct Checker {
  KeyDevice& dev;
  int type;
  KeyCheckReport& r;
  // Filled before a node is read, so it stops both a second visit and a duplicate link into a node
  // already walked.
  std::set<int32_t> node_blocks;
  std::map<int32_t, Block> dup_cache;
  std::set<uint32_t> records;
  uint32_t cursor = 0;

  // Keeps the first 200 findings and drops later ones, which bounds the report on a badly damaged
  // key.
  void fail(const std::string& what) {
    if (r.damage.size() < 200) r.damage.push_back(what);
  }
  bool in_range(int32_t b) const { return b >= 1 && b <= dev.block_count(); }
  bool greater(KeyValue a, KeyValue b) const { return key_compare(type, a, b) > 0; }

  static int find_last(const uint8_t* bytes, KeyValue end) {
    for (int i = 0; i < kNodeEntries; ++i)
      if (entry_key(bytes, i) == end) return i;
    return -1;
  }

  // The block number is not checked here, so callers pass the link through check_record_link
  // first. A std::map does not move its elements, so the returned pointer stays valid while more
  // blocks are cached.
  const uint8_t* dup_block(int32_t b) {
    auto it = dup_cache.find(b);
    if (it != dup_cache.end()) return it->second.data();
    Block& blk = dup_cache[b];
    dev.read_block(b, blk.data());
    return blk.data();
  }

  bool check_record_link(uint32_t link, const std::string& where) {
    // The low byte is the record and the rest the block: link 0x703 is record 3 of block 7.
    const int rec = dup_link_record(link);
    const int32_t b = dup_link_block(link);
    if (rec < 1 || rec > kDupRecords || !in_range(b)) {
      fail(where + ": duplicate link " + std::to_string(link) + " names no record of the file");
      return false;
    }
    if (node_blocks.count(b)) {
      fail(where + ": duplicate link into node block " + std::to_string(b));
      return false;
    }
    return true;
  }

  void chain(KeyValue k, uint32_t first, uint32_t last, const std::string& where) {
    uint32_t link = first, seen_last = 0;
    bool last_seen = false;
    while (link != 0) {
      if (!check_record_link(link, where)) return;
      // The set spans the whole key, so it ends a chain that loops and also reports two chains
      // that share a record.
      if (!records.insert(link).second) {
        fail(where + ": duplicate record " + std::to_string(link) + " reached twice");
        return;
      }
      const uint8_t* b = dup_block(dup_link_block(link));
      const int rec = dup_link_record(link);
      ++r.dup_records;
      const int32_t p = dup_pos(b, rec);
      if (p < 0) fail(where + ": duplicate record holds a negative position");
      if (p > 0) r.rows.push_back({k, p});
      seen_last = link;
      last_seen = last_seen || link == last;
      link = dup_next(b, rec);
    }
    // A stop after a record was linked to the chain but before the entry was rewritten
    // leaves the entry naming an earlier record of the chain.
    if (seen_last == last) return;
    // With a chain of five records, an entry naming the third counts as lagging, while one naming
    // a record outside the chain is damage.
    if (last_seen)
      ++r.lagging_links;
    else
      fail(where + ": the entry's last link is not a record of its chain");
  }

  void node(int32_t block, int level, KeyValue end, bool has_lower, KeyValue lower, bool is_root) {
    const std::string where = "key node " + std::to_string(block);
    if (!in_range(block)) {
      fail(where + ": outside the key end");
      return;
    }
    if (!node_blocks.insert(block).second) {
      fail(where + ": reached twice");
      return;
    }
    Block bytes;
    dev.read_block(block, bytes.data());
    const uint8_t* b = bytes.data();
    ++r.nodes;
    const int last = find_last(b, end);
    if (last < 0) {
      fail(where + ": no entry ends it");
      return;
    }
    // If the last entry has index 2, the entries fill bytes 0 to 35 and the check starts at 36.
    for (int i = (last + 1) * kEntrySize; i < kKeyBlockSize; ++i)
      if (b[i] != 0) {
        fail(where + ": bytes after the last entry are not zero");
        break;
      }
    bool live_seen = false;
    KeyValue prev = 0;
    bool child_has_lower = has_lower;
    KeyValue child_lower = lower;
    for (int i = 0; i <= last; ++i) {
      const KeyValue k = entry_key(b, i);
      const int32_t pos = entry_pos(b, i);
      const uint32_t link = entry_link(b, i);
      const std::string at = where + " entry " + std::to_string(i);
      // With a lower bound of 50, integer keys 30, 40, 60 give two stale entries and one live; a
      // key at or below the bound after 60 is an order fault instead.
      if (has_lower && !greater(k, lower)) {
        if (live_seen)
          fail(at + ": out of order");
        else
          ++r.stale_entries;
        continue;
      }
      if (live_seen && !greater(k, prev)) fail(at + ": out of order");
      live_seen = true;
      prev = k;
      const bool sentinel = k == kKeySentinel;
      if (level > 0) {
        if (pos >= 0) {
          fail(at + ": a leaf entry in an inner node");
          continue;
        }
        if (link != 0 && !(is_root && sentinel)) fail(at + ": inner entry with a non-zero third field");
        // A child holds keys above the previous live entry's key and up to its own: under entries
        // 10 and 20 the first child gets the inherited lower bound, the second gets lower 10 and
        // end 20.
        node(entry_child(pos), level - 1, k, child_has_lower, child_lower, false);
        child_has_lower = true;
        child_lower = k;
        continue;
      }
      if (pos < 0) {
        fail(at + ": an inner entry in a leaf");
        continue;
      }
      if (sentinel) {
        // The third field of a sentinel below the root is not used (a former root keeps its
        // old cursor until rewritten).
        if (pos != 0 && pos != 1) fail(at + ": sentinel position is not 0 or 1");
        continue;
      }
      ++r.entries;
      if (link == kDeletedMark) {
        if (pos != 0) fail(at + ": deleted entry holds a position");
      } else if (link == 0) {
        if (pos > 0) r.rows.push_back({k, pos});
      } else {
        chain(k, link, uint32_t(pos), at);
      }
    }
    if (is_root) cursor = entry_link(b, last);
  }
};

}  // namespace

KeyCheckReport check_key(KeyDevice& dev, int type, int32_t root) {
  KeyCheckReport r;
  Checker c{dev, type, r, {}, {}, {}, 0};
  if (!c.in_range(root)) {
    c.fail("key root " + std::to_string(root) + " outside the key end");
    return r;
  }
  // The depth along the sentinel path; every leaf must lie at it.
  int32_t block = root;
  int levels = 0;
  // Reads at most five nodes, so a child link back up the path cannot keep it running.
  for (;;) {
    Block bytes;
    dev.read_block(block, bytes.data());
    const int last = Checker::find_last(bytes.data(), kKeySentinel);
    if (last < 0) {
      c.fail("key node " + std::to_string(block) + ": the rightmost path lacks its sentinel");
      return r;
    }
    const int32_t child = entry_pos(bytes.data(), last);
    if (child >= 0) break;
    if (levels == kMaxInnerLevels) {
      c.fail("key of more than four inner levels");
      return r;
    }
    if (!c.in_range(entry_child(child))) {
      c.fail("key node " + std::to_string(block) + ": child outside the key end");
      return r;
    }
    block = entry_child(child);
    ++levels;
  }
  r.inner_levels = levels;
  c.node(root, levels, kKeySentinel, false, 0, true);

  // The duplicate cursor names the next free record: every record reached lies before it.
  const std::string where = "duplicate cursor";
  if (c.check_record_link(c.cursor, where)) {
    const int32_t cb = dup_link_block(c.cursor);
    const int cr = dup_link_record(c.cursor);
    for (uint32_t link : c.records) {
      const int32_t b = dup_link_block(link);
      // Order is by block, then record: with the cursor at block 9 record 4, record 3 of block 9
      // passes, while record 4 or anything in block 10 is reported.
      if (b > cb || (b == cb && dup_link_record(link) >= cr)) {
        c.fail(where + " " + std::to_string(c.cursor) + ": record " + std::to_string(link) +
               " in use at or after it");
        break;
      }
    }
    // Records after it may hold data of operations that never reached a node: they are
    // free space and are overwritten when taken.
    c.dup_block(cb);
  }
  std::set<int32_t> blocks(c.node_blocks.begin(), c.node_blocks.end());
  // The cache also holds the block of a valid cursor, so that block is listed even when no chain
  // reaches it.
  for (const auto& d : c.dup_cache) blocks.insert(d.first);
  r.blocks.assign(blocks.begin(), blocks.end());
  return r;
}

}  // namespace zent
