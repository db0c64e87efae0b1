// Block layouts of the key file: 512-byte node blocks of 12-byte entries and duplicate blocks
// of 8-byte records.
//
// Node entry: key value (4 bytes), then
//   leaf:  row position (i32; 0 for a deleted entry; in the sentinel entry 1, 0 in a new key),
//          then 0 (one row), FFFFFFFFh (deleted) or the link to the first duplicate record;
//          with a chain, the position field holds the link to the last record;
//   inner: the child's block number negated (< 0), then 0 (in the root's sentinel entry: the
//          duplicate cursor, the link to the next free duplicate record).
// A node has no count: its last entry is the one whose key equals the key of the parent entry
// that points at it (the sentinel on the rightmost path).
// Duplicate link: byte 0 the record (1..64) in its block, bytes 1..3 the block number; 0 ends
// a chain. Duplicate record: link to the next record, row position (0 once deleted).
#pragma once
#include <cstdint>

#include "platform/bytes.h"
#include "storage/keys/key_value.h"

namespace zent {

constexpr int kKeyBlockSize = 512;
constexpr int kEntrySize = 12;
constexpr int kNodeEntries = 42;       // entries that fit a block
constexpr int kSplitLeftEntries = 28;  // the new (left) block of a split
constexpr int kMaxInnerLevels = 4;
constexpr int kDupRecordSize = 8;
constexpr int kDupRecords = 64;
constexpr uint32_t kDeletedMark = 0xFFFFFFFFu;

// Node bytes in memory: room for one extra entry during an insertion.
constexpr int kNodeBufferBytes = (kNodeEntries + 1) * kEntrySize;

inline KeyValue entry_key(const uint8_t* node, int i) { return rd32(node + i * kEntrySize); }
inline int32_t entry_pos(const uint8_t* node, int i) { return rd32s(node + i * kEntrySize + 4); }
inline uint32_t entry_link(const uint8_t* node, int i) { return rd32(node + i * kEntrySize + 8); }
inline void set_entry(uint8_t* node, int i, KeyValue k, int32_t pos, uint32_t link) {
  uint8_t* p = node + i * kEntrySize;
  wr32(p, k);
  wr32(p + 4, uint32_t(pos));
  wr32(p + 8, link);
}
inline void set_entry_pos(uint8_t* node, int i, int32_t pos) {
  wr32(node + i * kEntrySize + 4, uint32_t(pos));
}
inline void set_entry_link(uint8_t* node, int i, uint32_t link) { wr32(node + i * kEntrySize + 8, link); }

// The block an inner entry points at; 0 (no block) for a field that is not a child link.
inline int32_t entry_child(int32_t field) { return field < 0 && field != INT32_MIN ? -field : 0; }

// A leaf entry holds a chain when its third field is a link (neither 0 nor the deleted mark).
inline bool link_is_chain(uint32_t link) { return link != 0 && link != kDeletedMark; }

inline uint32_t make_dup_link(int32_t block, int record) { return uint32_t(record) | (uint32_t(block) << 8); }
inline int32_t dup_link_block(uint32_t link) { return int32_t(link >> 8); }
inline int dup_link_record(uint32_t link) { return int(link & 0xFF); }

inline uint32_t dup_next(const uint8_t* block, int record) {
  return rd32(block + (record - 1) * kDupRecordSize);
}
inline int32_t dup_pos(const uint8_t* block, int record) {
  return rd32s(block + (record - 1) * kDupRecordSize + 4);
}
inline void set_dup(uint8_t* block, int record, uint32_t next, int32_t pos) {
  wr32(block + (record - 1) * kDupRecordSize, next);
  wr32(block + (record - 1) * kDupRecordSize + 4, uint32_t(pos));
}
inline void set_dup_next(uint8_t* block, int record, uint32_t next) {
  wr32(block + (record - 1) * kDupRecordSize, next);
}
inline void set_dup_pos(uint8_t* block, int record, int32_t pos) {
  wr32(block + (record - 1) * kDupRecordSize + 4, uint32_t(pos));
}

}  // namespace zent
