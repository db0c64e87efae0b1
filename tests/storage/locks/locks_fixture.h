// Several users of one database in one process: each an engine with its own open of the files
// (their open-file-description locks conflict as two machines' would).
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include <fstream>
#include <set>
#include <sstream>

#include "console/keys.h"
#include "storage/catalog/catalog_lock.h"
#include "storage/locks/locks.h"
#include "storage/locks/locks_internal.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {

class LockTest : public StorageTest {
 public:
  std::vector<std::unique_ptr<Engine>> users;

  void SetUp() override {
    StorageTest::SetUp();
    make_db_with(e(), {integer_col("N")}, "A");
    ASSERT_GE(create_table(e(), "B", {integer_col("N")}, false), 0);
    ASSERT_GE(create_table(e(), "C", {integer_col("N")}, false), 0);
    close_database(e());
  }
  void TearDown() override {
    for (auto& u : users)
      if (u) close_database(*u);
    users.clear();
    StorageTest::TearDown();
  }

  // A new user with the database open in multi-user mode; waits are short steps.
  Engine& user(int steps = 2) {
    users.push_back(make_engine(dir));
    Engine& u = *users.back();
    u.values.settings.multi_user = true;
    u.values.settings.lock_wait_steps = steps;
    u.storage.lock_step_ms = 1;
    EXPECT_EQ(open_database(u, "DB", false), 0);
    EXPECT_TRUE(u.storage.multi_user);
    return u;
  }
  static void keys(Engine& u, const std::string& script) {
    std::string error;
    u.console.script.keys.clear();
    u.console.script.pos = 0;
    ASSERT_TRUE(parse_key_script(script, u.console.script.keys, error)) << error;
  }
  static size_t keys_left(const Engine& u) { return u.console.script.keys.size() - u.console.script.pos; }
  static std::string message_arg(const Engine& u) {
    const auto [off, len] = u.messages.args[0];
    return u.messages.arg_buf.substr(off, len);
  }
  static int take_error(Engine& u) {
    const int n = u.vm.pending_error;
    u.vm.pending_error = 0;
    return n;
  }

  // Whether any user other than `u` holds a lock on the byte (asked without locking).
  static bool held_by_others(Engine& u, uint32_t offset) {
    return u.storage.files[0].locked_elsewhere(offset, 1);
  }
  // Whether the byte is free for everybody: a fresh handle can lock it.
  bool byte_free(uint32_t offset) {
    File f;
    EXPECT_TRUE(f.open(path("DB1.QDX"), Access::ReadWrite, Share::DenyNone));
    return f.lock(offset, 1) == LockResult::Ok;
  }

  // Whether a live user waits for the table (holds the mark of a ticket).
  bool ticket_marked(int table) {
    File f;
    EXPECT_TRUE(f.open(path("DB1.QDX"), Access::ReadWrite, Share::DenyNone));
    return f.locked_elsewhere(ticket_marker(table, 1), kQueuePlaces);
  }

  int16_t file_counter(int table) {
    const Bytes b = read_file("DB1.QDX");
    return int16_t(rd16(b.data() + kUseCounters + 2 * table));
  }
  void set_file_counter(int table, int16_t v) {
    Bytes b = read_file("DB1.QDX");
    wr16(b.data() + kUseCounters + 2 * table, uint16_t(v));
    write_at(kUseCounters + 2 * table, b.data() + kUseCounters + 2 * table, 2);
  }
  std::vector<int> file_queue(int table) {
    const Bytes b = read_file("DB1.QDX");
    std::vector<int> q;
    for (int i = 0; i < kQueuePlaces; ++i) q.push_back(int16_t(rd16(b.data() + kWaitQueues + 10 * table + 2 * i)));
    return q;
  }
  void set_file_queue(int table, const std::vector<int>& q) {
    uint8_t b[10] = {};
    for (size_t i = 0; i < q.size(); ++i) wr16(b + 2 * i, uint16_t(q[i]));
    write_at(kWaitQueues + 10 * table, b, sizeof b);
  }
  // Bytes written in place, as another program would.
  void write_at(uint32_t offset, const void* data, size_t n) {
    std::fstream f(path("DB1.QDX"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(static_cast<const char*>(data), std::streamsize(n));
  }

  // The open-file-description locks the kernel holds on file 1: (start, end) ranges.
  std::multiset<std::pair<uint64_t, uint64_t>> kernel_locks() {
    struct stat st;
    EXPECT_EQ(stat(path("DB1.QDX").c_str(), &st), 0);
    std::ifstream in("/proc/locks");
    std::multiset<std::pair<uint64_t, uint64_t>> out;
    std::string line;
    while (std::getline(in, line)) {
      if (line.find("OFDLCK") == std::string::npos) continue;
      std::istringstream ls(line);
      std::string num, kind, mode, type, pid, dev, start, end;
      ls >> num >> kind >> mode >> type >> pid >> dev >> start >> end;
      // dev is major:minor:inode
      const std::string inode = dev.substr(dev.rfind(':') + 1);
      if (std::stoull(inode) != uint64_t(st.st_ino)) continue;
      out.insert({std::stoull(start), end == "EOF" ? UINT64_MAX : std::stoull(end)});
    }
    return out;
  }
};

}  // namespace zent::storage_test
