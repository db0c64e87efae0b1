// Byte-range locks with DOS semantics, and sharing modes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"
#include "temp_dir.h"

namespace zent {
namespace {

// Checks that byte-range locks belong to a File and not to the process, and that sharing modes
// refuse conflicting opens. The fixture opens one 200-byte file through two handles that deny
// nothing, so a conflict between them comes from the ranges alone. Most tests lock through one
// handle and probe with the other to see what is really held. The sharing tests use their own
// files instead, because the mode of each open is what they vary.
class Locks : public ::testing::Test {
 protected:
  void SetUp() override {
    path = t.put("db1.qdx", std::string(200, '\0'));
    ASSERT_TRUE(a.open(path, Access::ReadWrite, Share::DenyNone));
    ASSERT_TRUE(b.open(path, Access::ReadWrite, Share::DenyNone));
  }
  test::TempDir t;
  std::string path;
  File a, b;  // two handles on one file in one process: like two users
};

TEST_F(Locks, TwoHandlesInOneProcessConflict) {
  // Start 10 and length 5 cover bytes 10 to 14, so 14 conflicts while 9 and 15 are free.
  ASSERT_EQ(a.lock(10, 5), LockResult::Ok);
  EXPECT_EQ(b.lock(14, 1), LockResult::Conflict);
  EXPECT_EQ(b.lock(0, 80), LockResult::Conflict);
  EXPECT_EQ(b.lock(15, 1), LockResult::Ok);  // adjacent bytes are free
  EXPECT_EQ(b.lock(9, 1), LockResult::Ok);
  ASSERT_EQ(a.unlock(10, 5), LockResult::Ok);
  EXPECT_EQ(b.lock(10, 5), LockResult::Ok);
}

TEST_F(Locks, ALockOverlappingOneOfTheSameHandleIsRefused) {
  ASSERT_EQ(a.lock(56, 1), LockResult::Ok);
  // The OS lets one open file lock its own range again, so this refusal has to come from File's
  // own record of held ranges.
  EXPECT_EQ(a.lock(56, 1), LockResult::Conflict);   // again
  EXPECT_EQ(a.lock(56, 80), LockResult::Conflict);  // all table bytes while holding one
  EXPECT_EQ(a.lock(57, 1), LockResult::Ok);
  ASSERT_EQ(a.unlock(56, 1), LockResult::Ok);
  EXPECT_EQ(a.unlock(56, 1), LockResult::NotHeld);
  EXPECT_EQ(b.lock(56, 1), LockResult::Ok);
  // Unlocking 56 released that byte only; the first handle still holds 57.
  EXPECT_EQ(b.lock(57, 1), LockResult::Conflict);
}

TEST_F(Locks, UnlockMustNameAHeldRangeExactly) {
  ASSERT_EQ(a.lock(0, 10), LockResult::Ok);
  EXPECT_EQ(a.unlock(0, 5), LockResult::NotHeld);
  // This range, bytes 2 to 11, overlaps the held one without matching it. Passed on to the OS, it
  // would release bytes 2 to 9 and leave the record wrong.
  EXPECT_EQ(a.unlock(2, 10), LockResult::NotHeld);
  EXPECT_EQ(a.unlock(20, 1), LockResult::NotHeld);
  EXPECT_EQ(b.lock(0, 1), LockResult::Conflict);  // the refused unlocks left the OS lock whole
  EXPECT_EQ(b.lock(9, 1), LockResult::Conflict);
  EXPECT_EQ(a.unlock(0, 10), LockResult::Ok);
  EXPECT_EQ(b.lock(0, 10), LockResult::Ok);
}

TEST_F(Locks, UnlockingOneOfTwoAdjacentRangesKeepsTheOther) {
  ASSERT_EQ(a.lock(0, 5), LockResult::Ok);
  ASSERT_EQ(a.lock(5, 5), LockResult::Ok);  // the OS merges these; DOS keeps two locks
  ASSERT_EQ(a.unlock(0, 5), LockResult::Ok);
  EXPECT_EQ(b.lock(0, 5), LockResult::Ok);
  EXPECT_EQ(b.lock(5, 1), LockResult::Conflict);
  // Only bytes 5 to 9 are still held, so the span of both former locks matches nothing.
  EXPECT_EQ(a.unlock(0, 10), LockResult::NotHeld);
}

TEST_F(Locks, ClosingAnotherDescriptorKeepsLocksAndClosingTheHandleDropsThem) {
  ASSERT_EQ(a.lock(136, 1), LockResult::Ok);
  {
    File other;
    ASSERT_TRUE(other.open(path, Access::ReadOnly, Share::DenyNone));
  }  // a process-wide POSIX lock would have been dropped here
  EXPECT_EQ(b.lock(136, 1), LockResult::Conflict);
  // No unlock comes first: closing the handle is enough to give up its ranges.
  ASSERT_TRUE(a.close());
  EXPECT_EQ(b.lock(136, 1), LockResult::Ok);
}

TEST_F(Locks, OddRequests) {
  EXPECT_EQ(a.lock(5, 0), LockResult::Invalid);  // length 0 would lock to the end of the file
  // A lock may lie wholly past the end of the file, which has 200 bytes here.
  EXPECT_EQ(b.lock(1000, 1), LockResult::Ok);
  EXPECT_EQ(a.lock(0xFFFFFFFFu, 1), LockResult::Ok);  // the last 32-bit offset
  // The end has to be computed in more than 32 bits. Wrapped, 0xFFFFFFF0 + 0xFFFFFFFF gives
  // 0xFFFFFFEF, which is below the start, and the overlap with the held last byte would be missed.
  EXPECT_EQ(a.lock(0xFFFFFFF0u, 0xFFFFFFFFu), LockResult::Conflict);
  EXPECT_EQ(b.lock(0xFFFFFF00u, 0x200), LockResult::Conflict);

  File ro;
  ASSERT_TRUE(ro.open(path, Access::ReadOnly, Share::DenyNone));
  // An exclusive record lock needs a descriptor open for writing, so a read-only handle cannot get
  // one.
  EXPECT_EQ(ro.lock(0, 1), LockResult::Unavailable);  // never reported as locked
  File closed;
  EXPECT_EQ(closed.lock(0, 1), LockResult::Unavailable);
}

TEST_F(Locks, ALockHeldByAnotherProcessRefusesOursAtOnce) {
  // The first pipe tells the parent that the child has tried its lock; the second keeps the child
  // alive, and its lock held, until the parent has probed.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child opens the file itself, because descriptors inherited through fork share the
    // parent's open file and with it the ownership of locks.
    File mine;
    char c = 'n';
    // If the open or the lock fails, 'n' is still sent, so the parent stops at its check instead
    // of waiting on the pipe.
    if (mine.open(path, Access::ReadWrite, Share::DenyNone) && mine.lock(100, 4) == LockResult::Ok) c = 'y';
    // _exit skips destructors; running them in the child would remove the temporary directory
    // while the parent still uses it.
    if (write(ready[1], &c, 1) != 1) _exit(2);
    if (read(done[0], &c, 1) != 1) _exit(2);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  File ours;
  ASSERT_TRUE(ours.open(path, Access::ReadWrite, Share::DenyNone));
  // The child holds bytes 100 to 103, so 103 conflicts while its neighbours 99 and 104 are free.
  EXPECT_EQ(ours.lock(103, 1), LockResult::Conflict);
  EXPECT_EQ(ours.lock(99, 1), LockResult::Ok);
  EXPECT_EQ(ours.lock(104, 1), LockResult::Ok);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  // Waiting for the child has to come before the next lock, since its range is free only once it
  // has ended.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ours.lock(100, 3), LockResult::Ok);  // the child's end released its locks
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST(Sharing, DenyModesConflictWithOtherOpens) {
  test::TempDir t;
  std::string p = t.put("shared", "keep me");
  File a, b, c;
  ASSERT_TRUE(a.open(p, Access::ReadWrite, Share::DenyNone));
  ASSERT_TRUE(b.open(p, Access::ReadOnly, Share::DenyNone));
  // Each of these modes demands some exclusion, so it is refused while others have the file open,
  // even for reading only.
  for (Share s : {Share::DenyAll, Share::DenyWrite, Share::DenyRead, Share::Compat}) {
    EXPECT_FALSE(c.open(p, Access::ReadOnly, s));
    EXPECT_EQ(c.last_error(), EWOULDBLOCK);
  }
  EXPECT_FALSE(c.create(p));  // refused before truncating
  EXPECT_EQ(t.read("shared"), "keep me");

  a.close();
  b.close();
  // With the file held by DenyAll, a later open is refused even when it denies nothing itself.
  ASSERT_TRUE(a.open(p, Access::ReadWrite, Share::DenyAll));
  EXPECT_FALSE(b.open(p, Access::ReadOnly, Share::DenyNone));
  EXPECT_FALSE(b.open(p, Access::ReadWrite, Share::DenyAll));
  a.close();
  EXPECT_TRUE(b.open(p, Access::ReadOnly, Share::DenyNone));
}

TEST_F(Locks, SharedLocksAndTheQuestionWhetherOthersHoldARange) {
  File c;
  ASSERT_TRUE(c.open(path, Access::ReadWrite, Share::DenyNone));
  ASSERT_EQ(a.lock_shared(500, 1), LockResult::Ok);
  EXPECT_EQ(b.lock_shared(500, 1), LockResult::Ok);  // shared with shared
  EXPECT_EQ(c.lock(500, 1), LockResult::Conflict);   // not with an exclusive one
  EXPECT_TRUE(c.locked_elsewhere(500, 1));
  EXPECT_TRUE(a.locked_elsewhere(500, 1)) << "b holds it too";
  ASSERT_EQ(b.unlock(500, 1), LockResult::Ok);
  EXPECT_FALSE(a.locked_elsewhere(500, 1)) << "its own lock is no other's";
  ASSERT_EQ(a.lock(600, 2), LockResult::Ok);
  // Bytes 599 to 602 include 600 and 601, but those are the asking handle's own locks and do not
  // count.
  EXPECT_FALSE(a.locked_elsewhere(599, 4));
  // The range starts on 601, the last held byte; starting at 602, as below, it misses the lock.
  EXPECT_TRUE(b.locked_elsewhere(601, 10));
  EXPECT_FALSE(b.locked_elsewhere(602, 10));
  ASSERT_EQ(a.unlock(500, 1), LockResult::Ok);
  EXPECT_EQ(c.lock(500, 1), LockResult::Ok);
}

TEST_F(Locks, ATestHookTakesTheLockingServiceAway) {
  a.test_fail_locks(ENOLCK);
  EXPECT_EQ(a.lock(10, 1), LockResult::Unavailable);
  EXPECT_EQ(a.last_error(), ENOLCK);
  EXPECT_FALSE(a.locked_elsewhere(10, 1));
  EXPECT_EQ(b.lock(10, 1), LockResult::Ok) << "nothing reached the OS";
  a.test_fail_locks(0);
  // With the hook off, the request reaches the OS again and meets the lock the other handle took
  // meanwhile.
  EXPECT_EQ(a.lock(10, 1), LockResult::Conflict);
}

// Where flock would be a whole-file lock (NFS, SMB), the sharing mode is one marker byte's lock:
// the same refusals, and no conflict with the protocol's bytes.
TEST(Sharing, OnAMarkerByteAsOnNetworkFileSystems) {
  test::TempDir t;
  std::string p = t.put("db1.qdx", std::string(1300, '\0'));
  File a, b, c;
  // The switch is set before the opens because a sharing mode is claimed when a file is opened.
  for (File* f : {&a, &b, &c}) f->test_marker_sharing(true);
  ASSERT_TRUE(a.open(p, Access::ReadWrite, Share::DenyNone));
  ASSERT_TRUE(b.open(p, Access::ReadWrite, Share::DenyNone));
  EXPECT_TRUE(a.marker_sharing());
  EXPECT_EQ(a.lock(136, 1), LockResult::Ok);
  // Start 56 and length 80 end at byte 135, just before the byte locked above.
  EXPECT_EQ(b.lock(56, 80), LockResult::Ok);
  EXPECT_EQ(b.lock(136, 1), LockResult::Conflict);
  for (Share s : {Share::DenyAll, Share::Compat}) {
    EXPECT_FALSE(c.open(p, Access::ReadWrite, s));
    EXPECT_EQ(c.last_error(), EWOULDBLOCK);
  }
  a.close();
  b.close();
  // Once alone, a Compat open succeeds, and then it refuses even an open that denies nothing.
  ASSERT_TRUE(c.open(p, Access::ReadWrite, Share::Compat));
  EXPECT_FALSE(a.open(p, Access::ReadWrite, Share::DenyNone));
  c.close();
  EXPECT_TRUE(a.open(p, Access::ReadWrite, Share::DenyNone));
}

}  // namespace
}  // namespace zent
