// Placement of blocks in the code area and the residency of the call levels.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "vm/program_image.h"

namespace zent {
namespace {

struct CodeAreaTest : ::testing::Test {
  Engine e;
  char path[32] = "/tmp/zent-code-XXXXXX";
  void SetUp() override {
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> code(256);
    for (size_t i = 0; i < code.size(); ++i) code[i] = uint8_t(0x80 | (i / 16));  // paragraph marks
    ASSERT_EQ(::write(fd, code.data(), code.size()), ssize_t(code.size()));
    e.image.code_fd = fd;
    ASSERT_TRUE(allocate_code_area(e, 160));  // code_limit 192 bytes
  }
  void TearDown() override { ::unlink(path); }
};

TEST_F(CodeAreaTest, AShortReadLeavesZerosNotStaleBytes) {
  std::memset(e.image.area, 0xEE, e.image.area_bytes);
  const uint32_t seg = load_block(e, 224, 64, false);  // only 32 bytes are left in the file
  EXPECT_EQ(seg, 0u);
  EXPECT_EQ(e.image.area[0], 0x80 | 14);
  EXPECT_EQ(e.image.area[31], 0x80 | 15);
  for (int i = 32; i < 64; ++i) EXPECT_EQ(e.image.area[i], 0) << i;
}

TEST_F(CodeAreaTest, PlacementAndOverwrittenLevels) {
  // Level 0 runs a 64-byte block at paragraph 0; level 1 is a piece of it (shared).
  e.vm.depth = 1;
  e.vm.frames[0] = CallFrame{};
  e.vm.frames[0].blk_size = 64;
  e.vm.frames[0].blk_seg = load_block(e, 0, 64, false);
  e.vm.frames[0].residency = LOADED;
  e.vm.frames[1].residency = SHARED;
  EXPECT_EQ(e.image.code_next, 4u);

  // 64 more bytes fit above it (4 * 16 + 64 = 128 < 192): placed at code_next, nothing overwritten.
  e.vm.depth = 2;
  EXPECT_EQ(load_block(e, 64, 64, true), 4u);
  EXPECT_EQ(e.vm.frames[0].residency, LOADED);

  // 112 bytes do not fit above paragraph 8: read at code_base over level 0's block.
  e.vm.frames[2].blk_size = 64;
  e.vm.frames[2].blk_seg = 4;
  e.vm.frames[2].residency = LOADED;
  e.vm.depth = 3;
  EXPECT_EQ(load_block(e, 128, 112, true), 0u);
  EXPECT_EQ(e.vm.frames[2].residency, OVERWRITTEN);  // [64,128) overlaps [0,112)
  EXPECT_EQ(e.vm.frames[0].residency, OVERWRITTEN);
  EXPECT_EQ(e.image.area[0], 0x80 | 8);

  // Returning to level 0 (through the shared level 1) reads its block again.
  e.vm.depth = 1;
  CodeAddr cur{e.image.area + 16 * 0, 64, 10};
  return_to_level(e, 1, cur);
  EXPECT_EQ(e.vm.frames[0].residency, LOADED);
  EXPECT_EQ(e.image.area[0], 0x80 | 0);
  EXPECT_EQ(cur.pc, 10);
  EXPECT_EQ(e.image.code_next, 4u);
}

}  // namespace
}  // namespace zent
