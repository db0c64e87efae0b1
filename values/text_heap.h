// The text heap of the variable store: blocks in one list in address order, first fit,
// split, merge with both neighbours, compaction that moves used blocks down.
// A block of a text of n characters holds type word, length word, characters and a pad
// byte when n is odd: n + (n odd) + 4 bytes.
#pragma once
#include <cstdint>
#include <string>

namespace zent {

struct Engine;

inline uint32_t text_block_bytes(uint32_t n) { return n + (n & 1) + 4; }

// Empties the heap: descriptor 0 spans it all, the others are on the free list.
void heap_reset(Engine& e);
// A block of `bytes` bytes owned by entry `owner`; compacts once when nothing fits.
// No room: fatal error 30008. Returns the descriptor index.
int16_t heap_alloc(Engine& e, uint32_t bytes, int16_t owner);
// Frees a block and merges it with free neighbours.
void heap_free(Engine& e, int16_t block);
// Moves every used block down, updating its owner's value reference; one free block
// remains above the last used one.
void heap_compact(Engine& e);

// Free bytes in all free blocks, and the largest of them.
uint32_t heap_free_bytes(const Engine& e);
uint32_t heap_largest_free(const Engine& e);
// Checks the list: contiguous cover of the heap in address order, no two free blocks
// adjacent, every used block's owner pointing back at it, descriptors either in the
// list or on the free list. Empty string when sound, else what is wrong.
std::string heap_check(const Engine& e);

}  // namespace zent
