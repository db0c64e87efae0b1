// Defining a view between users: the database lock taken exclusively under "VIEW".
#include "selection/views/views.h"
#include "storage/definitions/definitions_hooks.h"
#include "storage/locks/command_locks.h"
#include "tests/storage/locks/locks_fixture.h"

namespace zent::storage_test {
namespace {

TEST_F(LockTest, DefineViewWaitsForOthersCommandsAndGivesTheLockBack) {
  Engine& other = user();
  Engine& me = user(1);
  ASSERT_EQ(begin_command(other, "LIST", false), 0);
  keys(me, "[ESC]");
  EXPECT_EQ(define_view(me, "V", {"N"}, {"A", "B"}, std::nullopt), -1);
  EXPECT_EQ(take_error(me), 380);
  EXPECT_EQ(message_arg(me), "VIEW");
  EXPECT_EQ(find_table(me, "V", nullptr), kTableMissing);
  end_command(other);

  ASSERT_EQ(define_view(me, "V", {"N"}, {"A", "B"}, std::nullopt), 0) << me.vm.pending_error;
  EXPECT_EQ(me.storage.db_lock, kDbUnlocked);
  EXPECT_FALSE(held_by_others(other, kDbLockByte));
  // The next command of the other user sees the view.
  ASSERT_EQ(command_lock_start(other, kLockList), 0);
  EXPECT_EQ(find_table(other, "V", nullptr), kTableView);
  release_all(other);

  // Inside a definition block the block keeps the lock to its end.
  ASSERT_TRUE(definition_lock(me));
  ASSERT_EQ(define_view(me, "W", {"N"}, {"B", "C"}, std::nullopt), 0) << me.vm.pending_error;
  EXPECT_EQ(me.storage.db_lock, kDbExclusive);
  EXPECT_TRUE(held_by_others(other, kDbLockByte));
  definition_unlock(me);
  EXPECT_FALSE(held_by_others(other, kDbLockByte));
}

}  // namespace
}  // namespace zent::storage_test
