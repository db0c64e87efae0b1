// The lock layer between users of one database: the database lock, table locks, queues, shared
// use, SETLOCK, the lock status, the waiting prompts and the repair of dead users' traces.
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "selection/row_pointers.h"
#include "storage/definitions/definitions.h"
#include "storage/locks/command_locks.h"
#include "tests/storage/locks/locks_fixture.h"

namespace zent::storage_test {
namespace {

// Table numbers as the lock calls take them, counted from 0 in directory order. Table C has no
// constant; the tests write it as a plain 2.
constexpr int kA = 0, kB = 1;

// A screen line without its trailing blanks.
std::string row_text(const Engine& u, int row) {
  std::string s = screen_row(u.console, row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// What another user holds before this user asks for the database lock.
struct OtherState {
  // Labels the round in a failure trace, together with the shared or exclusive mode.
  const char* what;
  std::function<void(LockTest&, Engine& other)> make;
  // Whether this user's begin_command succeeds without and with its exclusive flag while the other
  // user still has what make took.
  bool shared_ok, exclusive_ok;
  // Copied to opts.lock_repair of the asking user. With it off, a counter of 1 that no live user
  // stands behind still blocks an exclusive request; a shared one passes either way.
  bool repair = true;
};

// Each case runs twice, shared and exclusive, with two new users each time, so that no lock of one
// round can decide the next.
TEST_F(LockTest, BeginCommandAgainstWhatOthersHold) {
  const std::vector<OtherState> cases = {
      {"nothing", [](LockTest&, Engine&) {}, true, true},
      {"the database lock", [](LockTest&, Engine& o) { ASSERT_EQ(begin_command(o, "X", false), 0); }, false, false},
      {"a table lock",
       [](LockTest&, Engine& o) {
         // lock_table is refused without the database lock, so that comes first. end_command then
         // gives back the database lock but leaves the table lock, which is why a shared request
         // passes here and an exclusive one fails.
         ASSERT_EQ(begin_command(o, "X", false), 0);
         ASSERT_EQ(lock_table(o, "X", kB), 0);
         end_command(o);
       },
       true, false},
      {"a table in use",
       [](LockTest&, Engine& o) {
         ASSERT_EQ(begin_command(o, "X", false), 0);
         ASSERT_EQ(use_table(o, "X", kB), 0);
         end_command(o);
       },
       true, false},
      {"a SETLOCK", [](LockTest&, Engine& o) { ASSERT_EQ(set_lock(o, {"B"}, true), 0); }, true, false},
      {"the counter of a user that died", [](LockTest& t, Engine&) { t.set_file_counter(kB, 1); }, true, true},
      {"that counter, repair off", [](LockTest& t, Engine&) { t.set_file_counter(kB, 1); }, true, false, false},
  };
  for (const auto& c : cases) {
    for (bool exclusive : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (exclusive ? ", exclusive" : ", shared"));
      // The counter lives in the file and outlasts the users, so a 1 written by a dead-user case
      // could otherwise reach the next round.
      set_file_counter(kB, 0);
      Engine& other = user();
      c.make(*this, other);
      // A limit of one wait step keeps the failing cases short.
      Engine& me = user(1);
      me.opts.lock_repair = c.repair;
      // One answer is queued for the question. A request that gets through leaves it unread, so
      // the count of keys left shows whether the question was asked.
      keys(me, "[ESC]");
      const bool ok = exclusive ? c.exclusive_ok : c.shared_ok;
      EXPECT_EQ(begin_command(me, "DEFINE", exclusive), ok ? 0 : -1);
      EXPECT_EQ(take_error(me), ok ? 0 : 380);
      EXPECT_EQ(keys_left(me), ok ? 1u : 0u) << "the question is asked only when the wait fails";
      // The first byte of the lock area in memory tells how this user holds the database lock: 1
      // exclusive, 2 shared, 0 not at all.
      EXPECT_EQ(me.storage.fixed[kLockAreaOffset], ok ? (exclusive ? 1 : 2) : 0);
      // A failed try leaves byte 136 as the others hold it.
      EXPECT_EQ(held_by_others(other, kDbLockByte), ok);
      end_command(me);
      close_database(me);
      close_database(other);
      // Both references, me and other, are dead after this; the next round builds its own users.
      users.clear();
    }
  }
}

// The percentage is cut, not rounded: 2 of 3 steps is 66.666..., shown as 66.66 and not 66.67. A
// limit of 0 counts as complete instead of dividing by zero, and a wait past its limit goes above
// 100, as 4 of 3 gives 133.33.
TEST_F(LockTest, ProgressLineCutsToTwoDecimals) {
  const std::vector<std::tuple<int, int, std::string>> cases = {
      {1, 8, "12.50"}, {1, 3, "33.33"}, {2, 3, "66.66"}, {3, 3, "100.00"}, {4, 3, "133.33"}, {1, 0, "100.00"},
  };
  for (const auto& [waited, limit, pct] : cases)
    EXPECT_EQ(lock_progress_text(waited, limit),
              "Waiting in lock queue for a required resource: " + pct + "% complete.");
}

// The other user keeps the database lock through the whole test, so each request here must fail;
// what differs is how the wait ends and which keys it uses up.
TEST_F(LockTest, TheQuestionAtTheLimitAndAtAKey) {
  Engine& other = user();
  ASSERT_EQ(begin_command(other, "X", false), 0);
  struct Case {
    const char* script;
    int steps;
    // Keys still unread at the end. In the third script k brings up the question long before the
    // 100000 steps are over, [ESC] answers it, and z stays unread, so one key is left.
    size_t left;
  };
  // [ESC] gives up; another key waits again; a key typed during the wait asks at once.
  for (const Case& c : {Case{"[ESC]", 2, 0}, Case{"x[ESC]", 2, 0}, Case{"[Ahead]k[ESC]z", 100000, 1}}) {
    SCOPED_TRACE(c.script);
    Engine& me = user(c.steps);
    // Both lines get known text first, so that the checks below prove the question was written
    // over them.
    screen_write_at(me, 23, 0, "line 23 before");
    screen_write_at(me, 24, 0, "line 24 before");
    keys(me, c.script);
    EXPECT_EQ(begin_command(me, "BUILD KEY", false), -1);
    EXPECT_EQ(take_error(me), 380);
    EXPECT_EQ(message_arg(me), "BUILD KEY");
    EXPECT_EQ(keys_left(me), c.left);
    EXPECT_EQ(row_text(me, 23), "Resources required by command are not available.");
    EXPECT_EQ(row_text(me, 24), "[ESC] to abort, any key to continue request.");
  }
  // SETLOCK gives up at the limit without asking, line 24 as it was.
  Engine& me = user(2);
  screen_write_at(me, 24, 0, "line 24 before");
  keys(me, "");
  EXPECT_EQ(begin_command(me, "SETLOCK", false), -1);
  EXPECT_EQ(take_error(me), 380);
  EXPECT_EQ(row_text(me, 24), "line 24 before");
}

TEST_F(LockTest, AWaitEndsWhenTheOtherLetsGoAndPutsLine24Back) {
  Engine& other = user();
  ASSERT_EQ(begin_command(other, "X", true), 0);
  // The limit is far off, so the wait has to end through the release and not through the question.
  Engine& me = user(100000);
  screen_write_at(me, 24, 0, "line 24 before");
  keys(me, "");
  // begin_command blocks the test's own thread, so the release must come from a second one. The 40
  // ms let the wait get under way first.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    end_command(other);
  });
  EXPECT_EQ(begin_command(me, "X", false), 0);
  releaser.join();
  EXPECT_EQ(row_text(me, 24), "line 24 before");
  EXPECT_EQ(keys_left(me), 0u);
}

// Shows which holdings of another user stop a table lock. This user always gets through
// begin_command first, because none of the cases leaves the database lock taken.
TEST_F(LockTest, LockTableAgainstWhatOthersHold) {
  struct Case {
    const char* what;
    std::function<void(LockTest&, Engine& other)> make;
    // The name decides the rule: APPEND, CHANGE and BACKUP may lock a table that others have in
    // use, BUILD KEY may not. A table lock held by another stops APPEND as well.
    const char* command;
    bool ok;
  };
  auto other_locks = [](LockTest&, Engine& o) {
    ASSERT_EQ(begin_command(o, "X", false), 0);
    ASSERT_EQ(lock_table(o, "X", kA), 0);
    end_command(o);
  };
  auto other_uses = [](LockTest&, Engine& o) {
    ASSERT_EQ(begin_command(o, "X", false), 0);
    ASSERT_EQ(use_table(o, "X", kA), 0);
    end_command(o);
  };
  const std::vector<Case> cases = {
      {"nothing", [](LockTest&, Engine&) {}, "BUILD KEY", true},
      {"the table's lock", other_locks, "BUILD KEY", false},
      {"the table's lock (APPEND)", other_locks, "APPEND", false},
      {"the table in use", other_uses, "BUILD KEY", false},
      {"the table in use (APPEND)", other_uses, "APPEND", true},
      {"the table in use (CHANGE)", other_uses, "CHANGE", true},
      {"the table in use (dump)", other_uses, "BACKUP", true},
      {"another table's lock",
       [](LockTest&, Engine& o) {
         ASSERT_EQ(begin_command(o, "X", false), 0);
         ASSERT_EQ(lock_table(o, "X", kB), 0);
         end_command(o);
       },
       "BUILD KEY", true},
      {"a dead user's counter", [](LockTest& t, Engine&) { t.set_file_counter(kA, 3); }, "BUILD KEY", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Counter and queue are both kept in the file, so they are cleared by hand before each case;
    // dropping the users is not enough to rely on.
    set_file_counter(kA, 0);
    set_file_queue(kA, {});
    Engine& other = user();
    c.make(*this, other);
    Engine& me = user(1);
    // Two answers, because lock_table is called twice below and each failing call asks once.
    keys(me, "[ESC][ESC]");
    ASSERT_EQ(begin_command(me, c.command, false), 0);
    EXPECT_EQ(lock_table(me, c.command, kA), c.ok ? 0 : -1);
    EXPECT_EQ(take_error(me), c.ok ? 0 : 380);
    EXPECT_EQ(table_lock_state(me, kA), c.ok ? kTableLocked : kTableFree);
    // Each table has its own lock byte, at kTableLockBytes plus the table's number. It is probed
    // from the other user's side, since a user's own lock does not count as held by others.
    EXPECT_EQ(held_by_others(other, kTableLockBytes + kA), c.ok);
    // The ticket is out of the queue, and byte 136 is held again, whatever the outcome.
    EXPECT_EQ(file_queue(kA), std::vector<int>(5, 0));
    EXPECT_TRUE(held_by_others(other, kDbLockByte));
    // Repeating the call must change nothing: a lock already held is granted again, and a refused
    // one is refused again.
    EXPECT_EQ(lock_table(me, c.command, kA), c.ok ? 0 : -1) << "a second call";
    take_error(me);
    release_all(me);
    EXPECT_FALSE(held_by_others(other, kDbLockByte));
    EXPECT_FALSE(held_by_others(other, kTableLockBytes + kA));
    users.clear();
  }
}

// Without a begin_command before it, lock_table fails at once with 380 and must not leave the
// table's byte locked.
TEST_F(LockTest, LockTableNeedsTheDatabaseLock) {
  Engine& me = user();
  EXPECT_EQ(lock_table(me, "X", kA), -1);
  EXPECT_EQ(take_error(me), 380);
  EXPECT_TRUE(byte_free(kTableLockBytes + kA));
}

// A waiter that finally gets the lock must check that the table is still the one it asked for, as
// its number may carry another name by then.
TEST_F(LockTest, ATableRenamedWhileWaitingIs380) {
  Engine& other = user();
  ASSERT_EQ(begin_command(other, "X", false), 0);
  ASSERT_EQ(lock_table(other, "X", kA), 0);
  end_command(other);
  Engine& me = user(100000);
  ASSERT_EQ(begin_command(me, "BUILD KEY", false), 0);
  std::thread renamer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    CatalogSection section(other);
    // Written straight to the file as a blank-padded name of 8 bytes, so the waiter's catalog in
    // memory still says A. The new name must be in place before unlock_table, or the waiter could
    // get the lock while the old name still stands.
    write_at(kTableDirOffset, "Z       ", 8);
    unlock_table(other, kA);
  });
  EXPECT_EQ(lock_table(me, "BUILD KEY", kA), -1);
  renamer.join();
  EXPECT_EQ(take_error(me), 380);
  EXPECT_EQ(catalog_name_text(table_def(me.storage, kA) + kTdName), "Z") << "the catalog was read again";
}

// The queue of a table has five places. Five threads fill it one after the other while the holder
// keeps the lock, then a sixth user tries.
TEST_F(LockTest, SixWaitersAreServedInOrderOfArrivalAndTheSixthIsRefused) {
  Engine& holder = user();
  ASSERT_EQ(begin_command(holder, "X", false), 0);
  ASSERT_EQ(lock_table(holder, "X", kA), 0);
  end_command(holder);

  std::vector<Engine*> waiters;
  // All users are made here, before a thread starts, so that the threads only read the list.
  for (int i = 0; i < 6; ++i) waiters.push_back(&user(1000000));
  std::vector<int> served;
  std::mutex served_mutex;
  std::vector<std::thread> threads;
  for (int i = 0; i < 5; ++i) {
    threads.emplace_back([&, i] {
      Engine& w = *waiters[size_t(i)];
      // Each waiter gets the database lock although earlier ones are still inside lock_table,
      // which works only because lock_table lets go of it while it waits.
      ASSERT_EQ(begin_command(w, "BUILD KEY", false), 0);
      ASSERT_EQ(lock_table(w, "BUILD KEY", kA), 0);
      {
        std::lock_guard<std::mutex> g(served_mutex);
        // Noted while the table lock is still held, so the list shows the order in which the lock
        // was granted.
        served.push_back(i);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      release_all(w);
    });
    // The next one arrives only once this one has its place.
    for (int spin = 0; spin < 5000; ++spin) {
      const auto q = file_queue(kA);
      // A place in the queue is taken when it is not 0, so i + 1 taken places mean that this
      // thread has queued. The loop gives up after 5000 tries; the check of the whole queue below
      // then fails.
      if (std::count_if(q.begin(), q.end(), [](int v) { return v != 0; }) == i + 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const auto q = file_queue(kA);
  // The tickets are numbered by arrival and stand in that order.
  EXPECT_EQ(q, (std::vector<int>{1, 2, 3, 4, 5}));
  Engine& sixth = *waiters[5];
  keys(sixth, "");
  ASSERT_EQ(begin_command(sixth, "BUILD KEY", false), 0);
  EXPECT_EQ(lock_table(sixth, "BUILD KEY", kA), -1) << "refused at once, no question";
  EXPECT_EQ(take_error(sixth), 380);
  release_all(sixth);

  // Only now can the first waiter go on; until here all five places had to stay taken for the
  // sixth to be refused.
  release_all(holder);
  for (auto& t : threads) t.join();
  EXPECT_EQ(served, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(file_queue(kA), std::vector<int>(5, 0));
}

// The counter in the file says how many users have the table in use: two uses make 2, and each
// release takes off one.
TEST_F(LockTest, UseCountersFollowUseAndNeverGoBelowZero) {
  Engine& first = user();
  Engine& second = user();
  for (Engine* u : {&first, &second}) {
    ASSERT_EQ(begin_command(*u, "ENTER", false), 0);
    ASSERT_EQ(use_table(*u, "ENTER", kA), 0);
    end_command(*u);
  }
  EXPECT_EQ(file_counter(kA), 2);
  EXPECT_TRUE(table_in_use_by_others(first, kA));
  // An exclusive command waits while the table is in use, and goes once the screens leave.
  Engine& definer = user(1);
  keys(definer, "[ESC]");
  EXPECT_EQ(begin_command(definer, "DEFINE", true), -1);
  EXPECT_EQ(take_error(definer), 380);
  release_all(first);
  EXPECT_EQ(file_counter(kA), 1);
  EXPECT_FALSE(table_in_use_by_others(second, kA)) << "its own use is no other's";
  set_file_counter(kA, 0);  // someone else lowered it meanwhile
  // This user still counts its own use while the file already says 0. The release must leave 0
  // there and not go on to -1.
  release_all(second);
  EXPECT_EQ(file_counter(kA), 0);
  // The same request as before now passes without an answer; its only [ESC] went to the failed
  // try.
  EXPECT_EQ(begin_command(definer, "DEFINE", true), 0);
}

TEST_F(LockTest, UseTableWaitsForTheTableLockOnly) {
  Engine& other = user();
  ASSERT_EQ(begin_command(other, "X", false), 0);
  ASSERT_EQ(lock_table(other, "X", kA), 0);
  end_command(other);
  Engine& me = user(1);
  keys(me, "[ESC]");
  ASSERT_EQ(begin_command(me, "ENTER", false), 0);
  EXPECT_EQ(use_table(me, "ENTER", kA), -1);
  EXPECT_EQ(take_error(me), 380);
  // A refused use must not be counted, or the table would look in use with nobody behind it.
  EXPECT_EQ(file_counter(kA), 0);
  // The refusal for A does not end the command: B is taken under the same begin_command.
  EXPECT_EQ(use_table(me, "ENTER", kB), 0);
  EXPECT_EQ(table_lock_state(me, kB), kTableInUse);
  EXPECT_EQ(file_counter(kB), 1);
  // Closing the database gives the use back.
  close_database(me);
  EXPECT_EQ(file_counter(kB), 0);
}

// Walks one user through the life of kept locks: set, carried over a command's end, partly
// refused, and given back. The steps build on each other, so their order matters.
TEST_F(LockTest, SetLockKeepsAcrossCommandsAndGivesBackOnlyItsOwnOnFailure) {
  Engine& other = user();
  Engine& me = user(1);
  ASSERT_EQ(set_lock(me, {"A"}, true), 0);
  storage_command_end(me, false);  // a later command's end keeps it
  EXPECT_EQ(table_lock_state(me, kA), kTableKept);
  EXPECT_TRUE(held_by_others(other, kTableLockBytes + kA));
  // Only the table stays locked; set_lock does not keep the database lock, so others can still
  // start commands.
  EXPECT_FALSE(held_by_others(other, kDbLockByte));

  // C, then B which the other holds: 337, C given back, the earlier A kept.
  ASSERT_EQ(begin_command(other, "X", false), 0);
  ASSERT_EQ(lock_table(other, "X", kB), 0);
  end_command(other);
  keys(me, "");
  // C comes first on purpose: it is granted before B fails, so there is something of this call's
  // own to give back.
  EXPECT_EQ(set_lock(me, {"C", "B"}, true), -1);
  EXPECT_EQ(take_error(me), 337);
  EXPECT_EQ(table_lock_state(me, 2), kTableFree);
  EXPECT_FALSE(held_by_others(other, kTableLockBytes + 2));
  EXPECT_EQ(table_lock_state(me, kA), kTableKept);
  EXPECT_TRUE(held_by_others(other, kTableLockBytes + kA));

  // An unknown name ends the list too.
  EXPECT_EQ(set_lock(me, {"C", "NOSUCH", "B"}, true), -1);
  EXPECT_EQ(take_error(me), 2038);
  EXPECT_EQ(table_lock_state(me, 2), kTableFree);

  // OFF gives each table back as it is held: kept, locked by the command, in use.
  ASSERT_EQ(begin_command(me, "X", false), 0);
  ASSERT_EQ(lock_table(me, "X", 2), 0);
  end_command(me);
  // The other user's lock on B has to go first, since use_table waits for it.
  release_all(other);
  ASSERT_EQ(begin_command(me, "X", false), 0);
  ASSERT_EQ(use_table(me, "X", kB), 0);
  end_command(me);
  // At this point A is kept by SETLOCK, C is locked by a command and B is in use; one call must
  // undo all three kinds, including the use counter of B.
  EXPECT_EQ(set_lock(me, {"A", "B", "C"}, false), 0);
  for (int t : {kA, kB, 2}) {
    EXPECT_EQ(table_lock_state(me, t), kTableFree);
    EXPECT_FALSE(held_by_others(other, kTableLockBytes + uint32_t(t))) << t;
  }
  EXPECT_EQ(file_counter(kB), 0);
}

TEST_F(LockTest, LockStatusAndOwnLocksStayHeld) {
  Engine& other = user();
  Engine& me = user(1);
  ASSERT_EQ(begin_command(other, "X", false), 0);
  ASSERT_EQ(lock_table(other, "X", kA), 0);
  end_command(other);
  ASSERT_EQ(begin_command(me, "LIST", false), 0);
  ASSERT_EQ(use_table(me, "LIST", kB), 0);
  ASSERT_EQ(lock_table(me, "LIST", 2), 0);
  // A snapshot of the locks the system itself reports, compared after the four status calls.
  const auto before = kernel_locks();
  EXPECT_EQ(lock_status(me, kA), "Remote Lock(s)");
  EXPECT_EQ(lock_status(me, kB), "Local Lock(s)");
  EXPECT_EQ(lock_status(me, 2), "Local Lock(s)");
  EXPECT_EQ(lock_status(other, kB), "Remote Lock(s)") << "another's use";
  EXPECT_EQ(kernel_locks(), before) << "the status takes nothing and drops nothing";
  end_command(me);
  EXPECT_EQ(lock_status(other, 2), "Remote Lock(s)");
  // An exclusive probe that fails on this user's own table lock keeps it.
  keys(me, "[ESC]");
  EXPECT_EQ(begin_command(me, "DEFINE", true), -1);
  take_error(me);
  EXPECT_TRUE(held_by_others(other, kTableLockBytes + 2));
  // Another handle on file 1 opened and closed in this process drops nothing.
  {
    // Classic POSIX record locks belong to the process and vanish when it closes any descriptor of
    // the file. All users here live in one process, so such locks would be lost at this close.
    File f;
    ASSERT_TRUE(f.open(path("DB1.QDX"), Access::ReadOnly, Share::DenyNone));
  }
  EXPECT_TRUE(kernel_locks().count({kTableLockBytes + 2, kTableLockBytes + 2}));
  EXPECT_TRUE(kernel_locks().count({kTableLockBytes + kA, kTableLockBytes + kA}));
  release_all(me);
  release_all(other);
  EXPECT_EQ(lock_status(me, kA), "No lock(s)");

  // Both users have given back their locks but still have the database open, and that alone is
  // enough to refuse a single-user opener with 7.
  Engine& alone = *users.emplace_back(make_engine(dir));
  ASSERT_EQ(open_database(alone, "DB", true), -1) << "a single-user opener is refused while others have it";
  EXPECT_EQ(take_error(alone), 7);
}

TEST_F(LockTest, NoLockingServiceMeansSingleUserAndExclusive) {
  Engine& alone = *users.emplace_back(make_engine(dir));
  alone.values.settings.multi_user = true;
  // Must be set before the open, because the open is what tries the locks and chooses the mode.
  alone.storage.files[0].test_fail_locks(ENOLCK);
  ASSERT_EQ(open_database(alone, "DB", false), 0);
  // The setting only asks for multi-user use; storage.multi_user tells what the open settled on
  // after the locks failed.
  EXPECT_FALSE(alone.storage.multi_user);
  EXPECT_EQ(begin_command(alone, "DEFINE", true), 0);
  EXPECT_EQ(lock_status(alone, kA), "No lock(s)");
  // Nobody else may use it meanwhile, in either mode.
  Engine& other = *users.emplace_back(make_engine(dir));
  other.values.settings.multi_user = true;
  EXPECT_EQ(open_database(other, "DB", false), -1);
  EXPECT_EQ(take_error(other), 7);
}

TEST_F(LockTest, ADefinitionBlockHoldsTheLockAcrossItsCommands) {
  Engine& definer = user();
  Engine& other = user(1);
  ASSERT_EQ(define_begin(definer, std::nullopt, false), 0);
  storage_command_end(definer, true);  // the begin statement's own end
  // Still 1 after the statement's end: the exclusive lock belongs to the block, and define_end is
  // what gives it back.
  EXPECT_EQ(definer.storage.fixed[kLockAreaOffset], 1);
  keys(other, "[ESC]");
  EXPECT_EQ(begin_command(other, "BUILD KEY", false), -1);
  EXPECT_EQ(take_error(other), 380);
  ASSERT_EQ(define_end(definer), 0);
  EXPECT_EQ(begin_command(other, "BUILD KEY", false), 0);
  EXPECT_EQ(definer.storage.fixed[kLockAreaOffset], 0);
}

TEST_F(LockTest, AFailedReadDuringAReloadIs7AndChangesNothing) {
  Engine& me = user();
  // Copies of the tables in memory and of the file, to show that a reload that breaks off has
  // replaced neither.
  const auto tables = me.storage.tables;
  const Bytes file = read_file("DB1.QDX");
  // File 1's descriptor now reads a directory: every read fails.
  const int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dirfd, 0);
  const int saved = ::dup(me.storage.files[0].fd());
  // dup2 changes what the descriptor number refers to, so the engine goes on using the same number
  // and its reads fail. The duplicate in saved keeps the real file open until it is put back.
  ASSERT_GE(::dup2(dirfd, me.storage.files[0].fd()), 0);
  EXPECT_EQ(reload_catalog(me), -1);
  EXPECT_EQ(take_error(me), 7);
  ::dup2(saved, me.storage.files[0].fd());
  ::close(saved);
  ::close(dirfd);
  EXPECT_EQ(me.storage.tables, tables);
  EXPECT_EQ(read_file("DB1.QDX"), file);
  EXPECT_EQ(screen().find("LSEEK"), std::string::npos);
}

// A save of the catalog writes the directories, then the header. A user who opens the
// database or reads its catalog again meanwhile waits for the save, even while the saver
// holds the database lock: between the two writes the file holds neither catalog (here the
// header still counts three tables).
TEST_F(LockTest, TheCatalogIsReadOnlyWholeWhileAPeerSavesIt) {
  Engine& saver = user();
  Engine& reader = user();
  const Bytes old_file = read_file("DB1.QDX");
  ASSERT_EQ(begin_command(saver, "DEFINE", true), 0);
  ASSERT_GE(create_table(saver, "D", {integer_col("N"), integer_col("M")}, false), 0);
  // An optional, so that reset() can end the save at a chosen moment instead of at the end of the
  // scope.
  std::optional<CatalogSaveLock> saving;
  saving.emplace(saver, true);
  Bytes half = read_file("DB1.QDX");
  const Bytes new_header(half.begin(), half.begin() + kHeaderSize);
  // The old header goes back over the new one: the file now has the directories with D in them
  // under a header that does not count it, just as between the two writes.
  std::copy(old_file.begin(), old_file.begin() + kHeaderSize, half.begin());
  write_file("DB1.QDX", half);

  std::unique_ptr<Engine> opener = make_engine(dir);
  opener->values.settings.multi_user = true;
  // Both start at 1, so a result of 0 can only come from the call itself.
  std::atomic<int> opened{1}, reloaded{1};
  std::thread open_run([&] { opened = open_database(*opener, "DB", false); });
  std::thread reload_run([&] { reloaded = reload_catalog(reader); });
  // Gives both threads time to reach the file. If one of them read without waiting, it would take
  // the old header, and the count of 4 below would fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  std::copy(new_header.begin(), new_header.end(), half.begin());
  write_file("DB1.QDX", half);
  // The full header is in the file before the save lock goes; the other way round a reader could
  // still meet the half state.
  saving.reset();
  open_run.join();
  reload_run.join();
  // Only after both joins, which proves that open and reload got through while the saver still
  // held the database lock.
  end_command(saver);

  EXPECT_EQ(opened, 0);
  EXPECT_EQ(reloaded, 0);
  EXPECT_EQ(table_count(opener->storage), 4);
  EXPECT_EQ(table_count(reader.storage), 4);
  EXPECT_EQ(column_count(reader.storage), column_count(saver.storage));
  close_database(*opener);
}

TEST_F(LockTest, UsersThatShareATableWithoutLockingItKeepOneChain) {
  Engine& first = user();
  Engine& second = user();
  for (Engine* u : {&first, &second}) {
    ASSERT_EQ(begin_command(*u, "ENTER", false), 0);
    ASSERT_EQ(use_table(*u, "ENTER", kA), 0);
    end_command(*u);
  }
  // Each user has its own copy of the table's data, loaded while the table is in the same state.
  // After the other's first insert a copy is out of date, so appending must not rely on it alone.
  TableInfo t1 = table_info_load(first, kA), t2 = table_info_load(second, kA);
  AppendStream s1, s2;
  open_append(first, s1, t1);
  open_append(second, s2, t2);
  auto put = [](Engine& u, TableInfo& t, AppendStream& s, int v) {
    uint8_t row[4];
    wr32(row, uint32_t(v));
    insert_row(u, t, s, row, 4);
  };
  // The first user writes 0, 3, 6 and 9, the second the rest, so the turns change often and either
  // user also follows itself, as with 1 and 2.
  for (int i = 0; i < 10; ++i) put(i % 3 == 0 ? first : second, i % 3 == 0 ? t1 : t2, i % 3 == 0 ? s1 : s2, i);
  close_append(first, s1);
  close_append(second, s2);
  release_all(first);
  release_all(second);
  // The users go before the fixture's own engine opens the database to read the result.
  users.clear();
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  std::vector<std::vector<std::string>> want;
  for (int i = 0; i < 10; ++i) want.push_back({std::to_string(i)});
  // The rows must come back in the order of the inserts; a chain overwritten by one user would
  // lose rows of the other.
  EXPECT_EQ(scan_all(e(), kA), want);
  EXPECT_EQ(table_info_load(e(), kA).row_count, 10);
}

TEST_F(LockTest, SettingARowPointerWaitsUnderSetPoi) {
  Engine& definer = user();
  ASSERT_EQ(define_begin(definer, std::nullopt, false), 0);
  Engine& me = user(1);
  keys(me, "[ESC]");
  // The wait fails inside the call, and the error carries SET POI as the command's name, which the
  // caller did not pass.
  set_row_pointer(me, 1, "A", {}, 0, {});
  EXPECT_EQ(take_error(me), 380);
  EXPECT_EQ(message_arg(me), "SET POI");
  ASSERT_EQ(define_end(definer), 0);
  set_row_pointer(me, 1, "A", {}, 0, {});
  take_error(me);  // no rows: a warning
  EXPECT_EQ(keys_left(me), 0u);
  EXPECT_EQ(me.storage.fixed[kLockAreaOffset], 0) << "the frame's end gave the lock back";
  EXPECT_FALSE(held_by_others(definer, kDbLockByte));
}

TEST_F(LockTest, EachKindOfCommandStartsAsItsRuleSays) {
  Engine& other = user();
  ASSERT_EQ(begin_command(other, "ENTER", false), 0);
  // Table A stays in use by this user in every round, which is what makes the exclusive DEFINE
  // fail with 380.
  ASSERT_EQ(use_table(other, "ENTER", kA), 0);
  end_command(other);
  struct Case {
    CommandLock lock;
    // db_lock is the expected lock byte after the start: 2 for a shared hold, 0 for none. The row
    // display starts well and yet holds nothing, while PACK is refused with 342 in multi-user use.
    int result, error, db_lock;
  };
  for (const Case& c : {Case{kLockAppend, 0, 0, 2}, Case{kLockList, 0, 0, 2}, Case{kLockDefine, -1, 380, 0},
                        Case{kLockRowDisplay, 0, 0, 0}, Case{kLockPack, -1, 342, 0}}) {
    SCOPED_TRACE(std::string(c.lock.name));
    Engine& me = user(1);
    // A table another user defined meanwhile is seen by every kind that starts.
    ASSERT_GE(create_table(other, ("N" + std::to_string(users.size())).c_str(), {integer_col("X")}, false), 0);
    keys(me, "[ESC]");
    EXPECT_EQ(command_lock_start(me, c.lock), c.result);
    EXPECT_EQ(take_error(me), c.error);
    if (c.error == 342) {
      EXPECT_EQ(message_arg(me), "PACK");
    }
    EXPECT_EQ(me.storage.fixed[kLockAreaOffset], c.db_lock);
    if (c.result == 0) {
      EXPECT_EQ(table_count(me.storage), table_count(other.storage));
    }
    release_all(me);
  }
  // Everyone has to leave first, as a single-user opener is refused while others have the database
  // open.
  for (auto& u : users) close_database(*u);
  Engine& alone = *users.emplace_back(make_engine(dir));
  ASSERT_EQ(open_database(alone, "DB", false), 0);
  EXPECT_EQ(command_lock_start(alone, kLockPack), 0) << "single-user: PACK may run";
}

}  // namespace
}  // namespace zent::storage_test
