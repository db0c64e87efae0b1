// File::read_at / write_at: positional transfers that leave the current offset alone.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/file.h"
#include "temp_dir.h"

namespace zent {
namespace {

TEST(FilePositional, ReadAndWriteAtAnOffsetKeepTheCurrentOffset) {
  test::TempDir t;
  File f;
  ASSERT_TRUE(f.open(t.put("f", "0123456789"), Access::ReadWrite, Share::DenyNone));
  ASSERT_EQ(f.seek(2), 2);
  char buf[16] = {};
  EXPECT_EQ(f.read_at(7, buf, sizeof buf), 3);  // stops at the end
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(f.read_at(10, buf, 4), 0);
  ASSERT_TRUE(f.write_at(12, "AB", 2));  // past the end: the gap reads as zeros
  EXPECT_EQ(f.size(), 14);
  EXPECT_EQ(f.position(), 2);
  EXPECT_EQ(f.read(buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "23");
  ASSERT_TRUE(f.close());
  EXPECT_EQ(t.read("f"), std::string("0123456789\0\0AB", 14));
}

TEST(FilePositional, FailuresAreReported) {
  test::TempDir t;
  File f;
  char buf[4];
  EXPECT_EQ(f.read_at(0, buf, 4), -1);
  EXPECT_EQ(f.last_error(), EBADF);
  EXPECT_FALSE(f.write_at(0, "x", 1));
  EXPECT_EQ(f.last_error(), EBADF);

  ASSERT_TRUE(f.open(t.put("ro", "abc"), Access::ReadOnly, Share::DenyNone));
  EXPECT_FALSE(f.write_at(0, "x", 1));
  EXPECT_EQ(f.last_error(), EBADF);
  ASSERT_TRUE(f.close());

  ASSERT_TRUE(f.create(t / "big"));
  EXPECT_FALSE(f.write_at(0xFFFFFFFEu, "xy", 2));  // past 4 GiB - 1
  EXPECT_EQ(f.last_error(), EFBIG);
  EXPECT_TRUE(f.write_at(0, "", 0));
}

}  // namespace
}  // namespace zent
