/*
 * Hands out and takes back variable-sized pieces of one byte array, described by a fixed table of
 * descriptors. A descriptor is either in the address-ordered block list, used or free, or on the
 * spare list, and the same next field serves both lists. Allocation splits a free block, freeing
 * merges it with free neighbours, and compaction slides used blocks down when no single free block
 * is large enough. A used block names its owning entry, which lets compaction correct that entry's
 * reference.
 */
#include "values/text_heap.h"

#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"

namespace zent {

namespace {

// The popped descriptor still carries its old next value, so the caller must fill or link it
// before the block list is walked. Returns -1 when none is spare.
int16_t take_descriptor(ValueStore& s) {
  const int16_t d = s.free_block;
  if (d >= 0) s.free_block = s.blocks[size_t(d)].next;
  return d;
}

// Block d must already be unlinked, because its next field is overwritten here with the spare-list
// link.
void give_descriptor(ValueStore& s, int16_t d) {
  TextBlock& b = s.blocks[size_t(d)];
  b = TextBlock{};
  b.next = s.free_block;
  s.free_block = d;
}

// Removes block d from the address list (its neighbours close up).
void unlink(ValueStore& s, int16_t d) {
  TextBlock& b = s.blocks[size_t(d)];
  if (b.prev >= 0) s.blocks[size_t(b.prev)].next = b.next;
  else s.first_block = b.next;
  if (b.next >= 0) s.blocks[size_t(b.next)].prev = b.prev;
  else s.last_block = b.prev;
}

// Inserts block n after block d in the address list.
void link_after(ValueStore& s, int16_t d, int16_t n) {
  TextBlock& b = s.blocks[size_t(d)];
  TextBlock& nb = s.blocks[size_t(n)];
  nb.prev = d;
  nb.next = b.next;
  if (b.next >= 0) s.blocks[size_t(b.next)].prev = n;
  else s.last_block = n;
  b.next = n;
}

// Walks upward from the lowest address and takes the first free block that is large enough, not
// the closest in size.
int16_t first_fit(const ValueStore& s, uint32_t bytes) {
  for (int16_t d = s.first_block; d >= 0; d = s.blocks[size_t(d)].next) {
    const TextBlock& b = s.blocks[size_t(d)];
    if (b.owner < 0 && b.size >= bytes) return d;
  }
  return -1;
}

}  // namespace

void heap_reset(Engine& e) {
  ValueStore& s = e.values;
  const size_t n = s.blocks.size();
  for (size_t i = 0; i < n; ++i) {
    s.blocks[i] = TextBlock{};
    s.blocks[i].next = i + 1 < n ? int16_t(i + 1) : int16_t(-1);
  }
  if (n == 0) {
    s.free_block = s.first_block = s.last_block = -1;
    return;
  }
  // Descriptor 0 leaves the chain built above and becomes the one free block; the spare list then
  // starts at 1.
  s.blocks[0] = TextBlock{0, uint32_t(s.heap.size()), -1, -1, -1};
  s.first_block = s.last_block = 0;
  s.free_block = n > 1 ? 1 : -1;
}

int16_t heap_alloc(Engine& e, uint32_t bytes, int16_t owner) {
  ValueStore& s = e.values;
  // A request larger than the whole heap is refused before a compaction that could not help it.
  if (bytes > s.heap.size()) fatal_error(e, kFatalNoVariableRoom);
  int16_t d = first_fit(s, bytes);
  if (d < 0) {
    // Compaction moves texts, so a text reference a caller took before this call must be read
    // again from its entry.
    heap_compact(e);
    d = first_fit(s, bytes);
    if (d < 0) fatal_error(e, kFatalNoVariableRoom);
  }
  TextBlock& b = s.blocks[size_t(d)];
  if (b.size > bytes) {
    // Without a spare descriptor the block is used whole; its slack returns when freed.
    const int16_t rest = take_descriptor(s);
    if (rest >= 0) {
      TextBlock& r = s.blocks[size_t(rest)];
      // The front part is handed out and the remainder stays free: 10 bytes from a block at offset
      // 0 of size 3004 leave a free block at offset 10 of size 2994.
      r.offset = b.offset + bytes;
      r.size = b.size - bytes;
      r.owner = -1;
      b.size = bytes;
      link_after(s, d, rest);
    }
  }
  s.blocks[size_t(d)].owner = owner;
  return d;
}

// Merges upward first, then downward, so d stays valid until the last step. With free 10, used 20
// and free 30 in a row, freeing the middle gives 50, then 60. Descriptor d may end on the spare
// list, so the caller must drop its index.
void heap_free(Engine& e, int16_t d) {
  ValueStore& s = e.values;
  if (d < 0 || size_t(d) >= s.blocks.size()) return;
  s.blocks[size_t(d)].owner = -1;
  const int16_t next = s.blocks[size_t(d)].next;
  if (next >= 0 && s.blocks[size_t(next)].owner < 0) {
    s.blocks[size_t(d)].size += s.blocks[size_t(next)].size;
    unlink(s, next);
    give_descriptor(s, next);
  }
  const int16_t prev = s.blocks[size_t(d)].prev;
  if (prev >= 0 && s.blocks[size_t(prev)].owner < 0) {
    s.blocks[size_t(prev)].size += s.blocks[size_t(d)].size;
    unlink(s, d);
    give_descriptor(s, d);
  }
}

void heap_compact(Engine& e) {
  ValueStore& s = e.values;
  s.shape += 1;
  uint32_t top = 0;
  int16_t d = s.first_block;
  while (d >= 0) {
    TextBlock& b = s.blocks[size_t(d)];
    // Saved now, because give_descriptor reuses b.next for the spare list.
    const int16_t next = b.next;
    if (b.owner < 0) {
      unlink(s, d);
      give_descriptor(s, d);
    } else {
      if (b.offset != top) {
        // Source and target may overlap, since a block can move down by less than its own size.
        // The whole block size moves, slack included.
        std::memmove(s.heap.data() + top, s.heap.data() + b.offset, b.size);
        b.offset = top;
        s.entries[size_t(b.owner)].ref = s.heap.data() + top + 2;
      }
      top += b.size;
    }
    d = next;
  }
  if (top < s.heap.size()) {
    const int16_t f = take_descriptor(s);  // one was returned above: there was free space
    if (f < 0) return;
    TextBlock& fb = s.blocks[size_t(f)];
    fb = TextBlock{top, uint32_t(s.heap.size()) - top, -1, -1, -1};
    if (s.last_block >= 0) {
      link_after(s, s.last_block, f);
    } else {
      s.first_block = s.last_block = f;
    }
  }
}

// When this sum is well above heap_largest_free, the free space is scattered and a compaction
// would join it. Slack inside used blocks is not counted.
uint32_t heap_free_bytes(const Engine& e) {
  const ValueStore& s = e.values;
  uint32_t sum = 0;
  for (int16_t d = s.first_block; d >= 0; d = s.blocks[size_t(d)].next)
    if (s.blocks[size_t(d)].owner < 0) sum += s.blocks[size_t(d)].size;
  return sum;
}

uint32_t heap_largest_free(const Engine& e) {
  const ValueStore& s = e.values;
  uint32_t best = 0;
  for (int16_t d = s.first_block; d >= 0; d = s.blocks[size_t(d)].next) {
    const TextBlock& b = s.blocks[size_t(d)];
    if (b.owner < 0 && b.size > best) best = b.size;
  }
  return best;
}

std::string heap_check(const Engine& e) {
  const ValueStore& s = e.values;
  const size_t n = s.blocks.size();
  // Shared by both walks below, so a descriptor that turns up twice or in both lists is caught.
  std::vector<int> seen(n, 0);
  uint32_t at = 0;
  int16_t prev = -1;
  bool prev_free = false;
  for (int16_t d = s.first_block; d >= 0; d = s.blocks[size_t(d)].next) {
    if (size_t(d) >= n || seen[size_t(d)]++) return "list loops or leaves the table";
    const TextBlock& b = s.blocks[size_t(d)];
    if (b.prev != prev) return "broken back link at " + std::to_string(d);
    if (b.offset != at) return "gap or overlap at offset " + std::to_string(at);
    if (b.size == 0) return "empty block " + std::to_string(d);
    const bool free = b.owner < 0;
    if (free && prev_free) return "adjacent free blocks at " + std::to_string(d);
    if (!free) {
      if (size_t(b.owner) >= s.entries.size()) return "owner out of range";
      const VarEntry& v = s.entries[size_t(b.owner)];
      if (!v.used || v.slot != d || v.ref != s.heap.data() + b.offset + 2)
        return "owner does not point back at block " + std::to_string(d);
      // A block larger than its text is accepted, because heap_alloc hands out a whole block when
      // no descriptor is spare for the rest.
      if (text_block_bytes(rd16(v.ref)) > b.size) return "text overruns block " + std::to_string(d);
    }
    at += b.size;
    prev = d;
    prev_free = free;
  }
  if (prev != s.last_block) return "last block mismatch";
  if (n > 0 && at != s.heap.size()) return "list does not cover the heap";
  for (int16_t d = s.free_block; d >= 0; d = s.blocks[size_t(d)].next) {
    if (size_t(d) >= n || seen[size_t(d)]++) return "free descriptor list loops or is in the block list";
  }
  for (size_t i = 0; i < n; ++i)
    if (!seen[i]) return "descriptor " + std::to_string(i) + " is lost";
  return {};
}

}  // namespace zent
