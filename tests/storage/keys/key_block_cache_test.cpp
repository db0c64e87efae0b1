// The cache of key blocks read in single-user mode: what it holds, what it replaces, and that
// a drop (every write of the key file, every open and close) leaves nothing behind.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "storage/key_block_cache.h"

namespace zent {
namespace {

using Block = std::array<uint8_t, KeyBlockCache::kBlockBytes>;

Block filled(uint8_t b) {
  Block x;
  x.fill(b);
  return x;
}

TEST(KeyBlockCache, HoldsTwoBlocksASetReplacesTheLessRecentAndForgetsAllOnDrop) {
  KeyBlockCache c;
  Block out{};
  EXPECT_FALSE(c.get(0, out.data()));  // nothing made yet
  // Blocks 1, 2049 and 4097 share a set (2048 sets of two).
  const uint32_t a = 1 * 512, b = 2049 * 512, d = 4097 * 512;
  c.put(a, filled(1).data());
  c.put(b, filled(2).data());
  ASSERT_TRUE(c.get(a, out.data()));  // a is now the more recent
  EXPECT_EQ(out, filled(1));
  c.put(d, filled(3).data());  // replaces b
  EXPECT_FALSE(c.get(b, out.data()));
  ASSERT_TRUE(c.get(a, out.data()));
  EXPECT_EQ(out, filled(1));
  ASSERT_TRUE(c.get(d, out.data()));
  EXPECT_EQ(out, filled(3));
  // Another block's set is untouched by these.
  c.put(512 * 7, filled(7).data());
  c.drop();
  for (uint32_t off : {a, b, d, uint32_t(512 * 7)}) EXPECT_FALSE(c.get(off, out.data())) << off;
  // After a drop a set's slots are free again: both new blocks stay.
  c.put(a, filled(4).data());
  c.put(b, filled(5).data());
  ASSERT_TRUE(c.get(a, out.data()));
  EXPECT_EQ(out, filled(4));
  ASSERT_TRUE(c.get(b, out.data()));
  EXPECT_EQ(out, filled(5));
}

}  // namespace
}  // namespace zent
