// File: create, create-new, reads that stop at the end, writes that must be whole, truncation, times.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "temp_dir.h"

namespace zent {
namespace {

// Drives File through creating, reading, writing, truncating, stamping and moving, mostly on files
// in a temporary directory. Calls report failure by their return value, false or -1, and leave the
// errno value in last_error, so the tests check both. One File is reused for several opens, which
// also shows that a refused open leaves it closed. Contents are read back through TempDir to see
// what reached the disk.
TEST(File, CreateTruncatesAndCreateNewRefusesAnExistingFile) {
  test::TempDir t;
  std::string p = t.put("data.bin", "old contents");
  File f;
  ASSERT_TRUE(f.create(p));
  EXPECT_EQ(f.size(), 0);
  ASSERT_TRUE(f.write("new", 3));
  ASSERT_TRUE(f.close());
  EXPECT_EQ(t.read("data.bin"), "new");

  EXPECT_FALSE(f.create_new(p));
  EXPECT_EQ(f.last_error(), EEXIST);
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(t.read("data.bin"), "new");

  ASSERT_TRUE(f.create_new(t / "fresh.bin"));
  EXPECT_EQ(f.size(), 0);
}

TEST(File, ReadStopsAtTheEndAndSeekTruncateWork) {
  test::TempDir t;
  std::string p = t.put("f", "0123456789");
  File f;
  ASSERT_TRUE(f.open(p, Access::ReadWrite, Share::DenyNone));
  char buf[16] = {};
  EXPECT_EQ(f.seek(6), 6);
  // Sixteen bytes are asked for, but only 10 - 6 = 4 remain; a short read is no error.
  EXPECT_EQ(f.read(buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  // At the end a read gives 0 with no error set, which callers can tell from the -1 of a failed
  // read.
  EXPECT_EQ(f.read(buf, sizeof buf), 0);
  EXPECT_EQ(f.last_error(), 0);

  EXPECT_EQ(f.seek(20), 20);  // past the end, as DOS allowed; a write there extends
  ASSERT_TRUE(f.write("Z", 1));
  EXPECT_EQ(f.size(), 21);
  EXPECT_TRUE(f.write("", 0));  // writes nothing, cuts nothing
  EXPECT_EQ(f.size(), 21);

  EXPECT_EQ(f.seek(3), 3);
  // Truncation cuts at the current offset, so 21 bytes become 3 and the offset stays at the new
  // end.
  ASSERT_TRUE(f.truncate());
  EXPECT_EQ(f.size(), 3);
  EXPECT_EQ(f.position(), 3);
}

TEST(File, FailuresAreReportedNotThrown) {
  test::TempDir t;
  File f;
  EXPECT_FALSE(f.open(t / "missing", Access::ReadOnly, Share::DenyNone));
  EXPECT_EQ(f.last_error(), ENOENT);
  EXPECT_FALSE(f.open(t.path(), Access::ReadOnly, Share::DenyNone));
  EXPECT_EQ(f.last_error(), EISDIR);
  char c;
  // Both opens above failed, so the File has no descriptor and even a one-byte read gives EBADF.
  EXPECT_EQ(f.read(&c, 1), -1);
  EXPECT_EQ(f.last_error(), EBADF);
  EXPECT_FALSE(f.write("x", 1));
  EXPECT_EQ(f.seek(0), -1);

  ASSERT_TRUE(f.open(t.put("ro", "abc"), Access::ReadOnly, Share::DenyNone));
  EXPECT_FALSE(f.write("x", 1));
  EXPECT_EQ(f.last_error(), EBADF);
  EXPECT_EQ(t.read("ro"), "abc");
}

TEST(File, AShortWriteIsAFailure) {
  File f;
  // On Linux this device opens normally but fails every write with ENOSPC, which imitates a full
  // disk.
  ASSERT_TRUE(f.open("/dev/full", Access::ReadWrite, Share::DenyNone));
  EXPECT_FALSE(f.write("data", 4));
  EXPECT_EQ(f.last_error(), ENOSPC);
}

TEST(File, WritesStopAtTheLastThirtyTwoBitOffset) {
  test::TempDir t;
  File f;
  ASSERT_TRUE(f.create(t / "big"));
  EXPECT_EQ(f.seek(0xFFFFFFF0u), int64_t(0xFFFFFFF0u));
  EXPECT_FALSE(f.write("0123456789abcdefg", 17));  // would end past 4 GiB - 1
  EXPECT_EQ(f.last_error(), EFBIG);
  // 4294967280 + 17 passes 4294967295, and the write is refused whole: not even the bytes that
  // would fit are stored.
  EXPECT_EQ(f.size(), 0);
}

TEST(File, DateAndTimeRoundTripAndSurviveLaterWrites) {
  test::TempDir t;
  std::string p = t / "stamped";
  // DOS times count in steps of two seconds, so the even 40 comes back unchanged.
  DosStamp stamp = dos_stamp_pack(2001, 9, 9, 1, 46, 40);
  File f;
  ASSERT_TRUE(f.create(p));
  ASSERT_TRUE(f.set_time(stamp));
  EXPECT_EQ(f.get_time(), stamp);
  ASSERT_TRUE(f.write("after", 5));  // a copy may set the date first and write later
  ASSERT_TRUE(f.close());
  ASSERT_TRUE(f.open(p, Access::ReadOnly, Share::DenyNone));
  EXPECT_EQ(f.get_time(), stamp);

  EXPECT_FALSE(f.set_time(DosStamp{uint16_t((21 << 9) | (13 << 5) | 1), 0}));  // month 13
  EXPECT_EQ(f.last_error(), EINVAL);
  EXPECT_EQ(f.get_time(), stamp);
}

TEST(File, MovingHandsOverTheOpenFileAndItsLocks) {
  test::TempDir t;
  std::string p = t.put("m", "moved");
  File a;
  ASSERT_TRUE(a.open(p, Access::ReadWrite, Share::DenyNone));
  ASSERT_EQ(a.lock(0, 1), LockResult::Ok);
  File b = std::move(a);
  EXPECT_FALSE(a.is_open());
  // An unlock needs a held range that matches exactly, so Ok shows that the record of locks moved
  // along with the descriptor.
  EXPECT_EQ(b.unlock(0, 1), LockResult::Ok);
  char buf[5];
  EXPECT_EQ(b.read(buf, 5), 5);
  EXPECT_EQ(std::memcmp(buf, "moved", 5), 0);
}

}  // namespace
}  // namespace zent
