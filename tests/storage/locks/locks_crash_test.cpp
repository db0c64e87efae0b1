// Users killed while they hold the database lock, a table lock, a table in use or a place in a
// queue: the others go on, the dead user's counters and tickets are cleared.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "tests/storage/locks/locks_fixture.h"

namespace zent::storage_test {
namespace {

constexpr int kA = 0;

// A child process that opens the database, does `hold`, reports through a pipe and waits to be
// killed.
class Doomed {
 public:
  Doomed(const std::string& dir, const std::function<void(Engine&)>& hold) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      auto e = make_engine(dir);
      e->values.settings.multi_user = true;
      e->values.settings.lock_wait_steps = 1000000;
      e->storage.lock_step_ms = 1;
      if (open_database(*e, "DB", false) != 0 || !e->storage.multi_user) _exit(2);
      const char ready = 1;
      // A hold that waits (a queue place) reports before it blocks: the parent watches the file.
      if (write(fds[1], &ready, 1) != 1) _exit(3);
      hold(*e);
      for (;;) pause();
    }
    close(fds[1]);
    char ready = 0;
    ready_ = read(fds[0], &ready, 1) == 1;
    close(fds[0]);
  }
  bool ready() const { return ready_; }
  void kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  ~Doomed() { kill_now(); }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

bool eventually(const std::function<bool()>& cond) {
  for (int i = 0; i < 5000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST_F(LockTest, ADeadUsersLocksAndCountersDoNotStopTheOthers) {
  struct Case {
    const char* what;
    std::function<void(Engine&)> hold;
    std::function<bool(LockTest&)> holding;  // the hold is in place
  };
  const std::vector<Case> cases = {
      {"the database lock, exclusively", [](Engine& u) { begin_command(u, "DEFINE", true); },
       [](LockTest& t) { return !t.byte_free(kDbLockByte); }},
      {"a table lock",
       [](Engine& u) {
         begin_command(u, "X", false);
         lock_table(u, "X", kA);
         end_command(u);
       },
       [](LockTest& t) { return !t.byte_free(kTableLockBytes + kA) && t.byte_free(kDbLockByte); }},
      {"a table in use",
       [](Engine& u) {
         begin_command(u, "ENTER", false);
         use_table(u, "ENTER", kA);
         end_command(u);
       },
       [](LockTest& t) { return t.file_counter(kA) == 1 && t.byte_free(kDbLockByte); }},
      {"a SETLOCK and a table in use",
       [](Engine& u) {
         set_lock(u, {"A"}, true);
         begin_command(u, "ENTER", false);
         use_table(u, "ENTER", 1);
         end_command(u);
       },
       [](LockTest& t) { return t.file_counter(1) == 1 && t.byte_free(kDbLockByte); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      Doomed child(dir, c.hold);
      ASSERT_TRUE(child.ready());
      ASSERT_TRUE(eventually([&] { return c.holding(*this); }));
      child.kill_now();
    }
    Engine& me = user(1);
    keys(me, "");
    EXPECT_EQ(begin_command(me, "DEFINE", true), 0) << "counters nobody marks are stale";
    EXPECT_EQ(file_counter(kA), 0);
    EXPECT_EQ(file_counter(1), 0);
    EXPECT_EQ(lock_table(me, "BUILD KEY", kA), 0);
    release_all(me);
    users.clear();
  }
}

TEST_F(LockTest, ADeadWaitersTicketIsTakenOutOfTheQueue) {
  for (bool repair : {true, false}) {
    SCOPED_TRACE(repair ? "repair on" : "repair off");
    set_file_queue(kA, {});
    Engine& holder = user();
    ASSERT_EQ(begin_command(holder, "X", false), 0);
    ASSERT_EQ(lock_table(holder, "X", kA), 0);
    end_command(holder);
    {
      Doomed waiter(dir, [](Engine& u) {
        begin_command(u, "BUILD KEY", false);
        lock_table(u, "BUILD KEY", kA);
      });
      ASSERT_TRUE(waiter.ready());
      ASSERT_TRUE(eventually([&] { return file_queue(kA)[0] != 0; }));
      waiter.kill_now();
    }
    const int dead = file_queue(kA)[0];
    // The next waiter queues behind the dead one; once the holder lets go it is served only
    // when the dead ticket is cleared.
    Engine& next = user(repair ? 1000000 : 30);
    next.opts.lock_repair = repair;
    keys(next, "[ESC]");
    ASSERT_EQ(begin_command(next, "BUILD KEY", false), 0);
    std::thread releaser([&] {
      // Once the next waiter has its place (its ticket is marked), the holder lets go.
      eventually([&] { return ticket_marked(kA); });
      release_all(holder);
    });
    EXPECT_EQ(lock_table(next, "BUILD KEY", kA), repair ? 0 : -1);
    releaser.join();
    if (repair) {
      EXPECT_EQ(file_queue(kA), std::vector<int>(5, 0));
    } else {
      EXPECT_EQ(take_error(next), 380);
      EXPECT_EQ(file_queue(kA)[0], dead) << "without repair the dead ticket stays first";
    }
    release_all(next);
    users.clear();
  }
}

}  // namespace
}  // namespace zent::storage_test
