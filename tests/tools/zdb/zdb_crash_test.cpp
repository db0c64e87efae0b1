// Crash consistency: a child process appends, deletes and rewrites rows and builds a key in a
// loop and is killed (SIGKILL) at a random moment, several rounds over one database. After
// every kill the database must open, every row of every finished command must be there once
// and as it was left, and zdb check must find the files sound apart from unreachable space.
//
// One change of a row touches the row and each of its keys, separate writes that no order
// makes atomic in this file format; so a command cut short may leave its own rows out of
// step with a key (or, for a row being moved, in the table twice). zdb reports that as
// damage, since lookups then miss the row, and the keeper rebuilds the key. The test allows
// exactly that: damage that names only rows of the interrupted command, which the rows of
// the table show (never a key entry for a row the table does not have), and after BUILD KEY
// of the table's keys the database must be sound.
#include <poll.h>

#include <cctype>
#include <cstdio>
#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "storage/keys/keys.h"
#include "storage/keys/keys_check.h"
#include "storage/keys/keys_tree.h"
#include "tests/tools/zdb/zdb_fixture.h"

namespace zent::zdb_test {
namespace {

// T: N INTEGER keyed (the row's id), S TEXT 12 keyed ("r<id>v<version>"), M NOTE (a text
// whose length follows the id and version, so rewrites grow and shrink rows). U: A INTEGER
// (keyed by BUILD KEY, again and again), B TEXT 8.
constexpr int kT = 0, kU = 1;
std::string s_of(int id, int ver) { return "r" + std::to_string(id) + "v" + std::to_string(ver); }
std::string m_of(int id, int ver) { return std::string(size_t(id * 7 + ver * 13) % 150, char('a' + (id + ver) % 26)); }
std::string b_of(int id) { return "u" + std::to_string(id); }

enum Op : int32_t { kAppend = 1, kDelete, kRewrite, kAppendU, kBuildKey };
// One log record: a command about to run (done = 0), finished (done = 1), or the position
// of the row a delete or rewrite found (done = 2, a = id, b = position).
struct LogRecord {
  int32_t done, op, a, b;  // append: first id, count; delete: id; rewrite: id, new version
};

struct Row {
  int32_t pos = 0;
  int id = 0;
  std::string s, m;
};

std::string text_of(const ColumnData& d) {
  if (d.null) return "";
  std::string s(reinterpret_cast<const char*>(d.data), d.size);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<Row> rows_of(Engine& e, int table) {
  std::vector<Row> out;
  const TableLayout l = table_layout(e, table);
  RowCursor c;
  scan_open(e, c, table_info_load(e, table));
  while (scan_next(e, c) == 1) {
    const uint8_t* row = c.record + kRowHeaderSize;
    Row r;
    r.pos = c.current;
    r.id = rd32s(row);
    r.s = text_of(row_column(l, 1, row, c.length));
    if (l.columns.size() > 2) r.m = text_of(row_column(l, 2, row, c.length));
    out.push_back(r);
  }
  return out;
}

// The version a row of T says it has, -1 when its texts are not those of its id.
int version_of(const Row& r) {
  const std::string prefix = "r" + std::to_string(r.id) + "v";
  if (r.s.compare(0, prefix.size(), prefix) != 0) return -1;
  const int ver = std::atoi(r.s.c_str() + prefix.size());
  return s_of(r.id, ver) == r.s && m_of(r.id, ver) == r.m ? ver : -1;
}

void log_op(int fd, LogRecord rec) {
  if (write(fd, &rec, sizeof rec) != sizeof rec) _exit(3);
}

void end_command(Engine& e, TableInfo& t, AppendStream& s) {
  close_append(e, s);
  table_info_store(e, t);
  storage_command_end(e, true);
}

// The child: commands until it is killed. Its model of T (id -> version) comes from the rows
// it finds. Never returns.
[[noreturn]] void work_until_killed(const std::string& dir, int fd, unsigned seed) {
  auto owner = storage_test::make_engine(dir);
  if (!owner || open_database(*owner, "DB", false) != 0) _exit(2);
  Engine& e = *owner;
  std::mt19937 rng(seed);
  std::map<int, int> versions;
  int next_id = 0, next_u = 0;
  for (const Row& r : rows_of(e, kT)) {
    versions[r.id] = std::max(version_of(r), 0);
    next_id = std::max(next_id, r.id + 1);
  }
  for (const Row& r : rows_of(e, kU)) next_u = std::max(next_u, r.id + 1);
  const int u_key_column = table_info_load(e, kU).first_column;
  auto pick = [&]() {
    auto it = versions.begin();
    std::advance(it, long(rng() % versions.size()));
    return it->first;
  };
  for (;;) {
    const unsigned roll = rng() % 12;
    uint8_t row[kMaxRowLength];
    if (roll < 4 || versions.size() < 5) {
      const int k = 1 + int(rng() % 15);  // zdb names up to 20 rows of one kind
      log_op(fd, {0, kAppend, next_id, k});
      TableInfo t = table_info_load(e, kT);
      AppendStream s;
      open_append(e, s, t);
      auto batch = [&] {
        for (int i = 0; i < k; ++i) {
          const int id = next_id + i;
          const size_t len = build_row(e, kT, {std::to_string(id), s_of(id, 0), m_of(id, 0)}, row);
          insert_row(e, t, s, row, row_with_slack(table_layout(e, kT), row, len));
        }
      };
      if (rng() % 2) {
        KeyHold hold(e, kT);  // half of the batches hold the keys open, as a command may
        batch();
      } else {
        batch();
      }
      end_command(e, t, s);
      log_op(fd, {1, kAppend, next_id, k});
      for (int i = 0; i < k; ++i) versions[next_id + i] = 0;
      next_id += k;
    } else if (roll < 9) {
      const bool del = roll < 6;
      const int id = pick();
      const int ver = versions[id] + 1;
      log_op(fd, {0, del ? kDelete : kRewrite, id, ver});
      TableInfo t = table_info_load(e, kT);
      AppendStream s;
      open_append(e, s, t);
      RowCursor c;
      scan_open(e, c, t);
      while (scan_next(e, c) == 1) {
        if (rd32s(c.record + kRowHeaderSize) != id) continue;
        log_op(fd, {2, del ? kDelete : kRewrite, id, c.current});
        if (del) {
          delete_row(e, false, c.current, t);
        } else {
          const size_t len = build_row(e, kT, {std::to_string(id), s_of(id, ver), m_of(id, ver)}, row);
          rewrite_row(e, &c, c.current, row, len, t, s);
        }
        break;
      }
      end_command(e, t, s);
      log_op(fd, {1, del ? kDelete : kRewrite, id, ver});
      if (del)
        versions.erase(id);
      else
        versions[id] = ver;
    } else if (roll < 11) {
      const int k = 1 + int(rng() % 10);
      log_op(fd, {0, kAppendU, next_u, k});
      TableInfo t = table_info_load(e, kU);
      AppendStream s;
      open_append(e, s, t);
      for (int i = 0; i < k; ++i) {
        const size_t len = build_row(e, kU, {std::to_string(next_u + i), b_of(next_u + i)}, row);
        insert_row(e, t, s, row, len);
      }
      end_command(e, t, s);
      log_op(fd, {1, kAppendU, next_u, k});
      next_u += k;
    } else {
      log_op(fd, {0, kBuildKey, 0, 0});
      build_key(e, kU, u_key_column);
      storage_command_end(e, true);
      log_op(fd, {1, kBuildKey, 0, 0});
    }
  }
}

// What the finished commands left: T's id -> version, U's ids.
struct Model {
  std::map<int, int> t;
  std::set<int> u;
};

// The command the child was in when it was killed.
struct Pending {
  LogRecord begin{};
  int32_t target = 0;  // the position of the row a delete or rewrite found
};

class Crash : public ZdbTest {
 protected:
  // Runs one child for about `ms` milliseconds, reading its log meanwhile, then kills it.
  std::optional<Pending> run_and_kill(unsigned seed, int ms, Model& m, int& finished) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      work_until_killed(dir, fds[1], seed);
    }
    close(fds[1]);
    std::optional<Pending> pending;
    auto take = [&](const LogRecord& rec) {
      if (rec.done == 0) {
        pending = Pending{rec, 0};
        return;
      }
      if (rec.done == 2) {
        if (pending) pending->target = rec.b;
        return;
      }
      pending.reset();
      ++finished;
      switch (rec.op) {
        case kAppend:
          for (int i = 0; i < rec.b; ++i) m.t[rec.a + i] = 0;
          break;
        case kDelete: m.t.erase(rec.a); break;
        case kRewrite: m.t[rec.a] = rec.b; break;
        case kAppendU:
          for (int i = 0; i < rec.b; ++i) m.u.insert(rec.a + i);
          break;
        default: break;
      }
    };
    LogRecord rec;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 1) > 0 && read(fds[0], &rec, sizeof rec) == sizeof rec) take(rec);
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended by itself: " << status;
    while (read(fds[0], &rec, sizeof rec) == sizeof rec) take(rec);
    close(fds[0]);
    return pending;
  }

  // BUILD KEY for every keyed column, as a keeper does after zdb named a key.
  void rebuild_keys() {
    for (int table : {kT, kU}) {
      const TableInfo t = table_info_load(e(), table);
      for (int c = t.first_column; c < t.first_column + t.column_count; ++c)
        if (cd_key(column_def(e().storage, c)) > 0) {
          EXPECT_EQ(build_key(e(), table, c), 1);
        }
    }
    storage_command_end(e(), true);
  }
};

std::string describe(const std::optional<Pending>& p) {
  if (!p) return "between commands";
  static const char* names[] = {"", "append", "delete", "rewrite", "append to U", "build key"};
  return std::string("in ") + names[p->begin.op] + " " + std::to_string(p->begin.a) + " " +
         std::to_string(p->begin.b);
}

// The row position a damage line of zdb check names when it is about a key and one row
// ("damage: key of T.N: ... row 31 ...", "position 31", "holds 31, the old place"); 0 for
// any other damage.
int32_t named_row(const std::string& line) {
  const std::string head = "damage: key of ";
  if (line.rfind(head, 0) != 0) return 0;
  const size_t colon = line.find(": ", head.size());
  if (colon == std::string::npos) return 0;
  for (const char* word : {"row ", "position ", "holds "}) {
    const size_t at = line.find(word, colon);
    if (at == std::string::npos) continue;
    const size_t digits = at + std::strlen(word);
    if (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits])))
      return int32_t(std::stol(line.substr(digits)));
  }
  return 0;
}

// A key file that stops taking writes after `budget` of them, as a killed writer does.
struct KilledKeyDevice : MemoryKeyDevice {
  struct Killed {};
  long budget = -1;  // writes still taken; -1 without end
  void write_block(int32_t block, const uint8_t* data) override {
    if (budget == 0) throw Killed{};
    if (budget > 0) --budget;
    MemoryKeyDevice::write_block(block, data);
  }
};

std::vector<int32_t> rows_under(KeyDevice& dev, int32_t root, KeyValue kv) {
  KeyTree t(dev, T_INTEGER, KeyUse::Minimal, false);
  t.open_for_lookup(root);
  std::vector<int32_t> out;
  t.for_each_position(kv, [&](int32_t p) { out.push_back(p); });
  return out;
}

// A kill after an append wrote its duplicate record but before its leaf leaves the entry
// naming an earlier record than the chain's end; the next append must not cut off the record.
TEST(KeyCrash, AnAppendAfterAKilledChainAppendKeepsEveryRecord) {
  for (const int rows_before : {1, 30, 200}) {  // a root leaf, a tree of two levels
    SCOPED_TRACE(rows_before);
    KilledKeyDevice dev;
    int32_t root = create_key_blocks(dev);
    auto one_insert = [&](KeyValue kv, int32_t pos) {
      KeyTree t(dev, T_INTEGER, KeyUse::Single, true);
      t.open(root);
      t.insert(kv, pos);
      t.flush();
      if (!dev.roots.empty()) root = dev.roots.back();
    };
    std::vector<int32_t> want;
    for (int i = 0; i < rows_before; ++i) one_insert(KeyValue(i), 1000 + i);
    for (int32_t pos : {100, 200}) {
      one_insert(7, pos);
      want.push_back(pos);
    }
    if (rows_before > 7) want.insert(want.begin(), 1007);  // 7 held one row already
    // The duplicate block reaches the file (after the root's cursor, when the root is no
    // leaf), the leaf does not.
    dev.budget = dev.roots.empty() ? 1 : 2;
    EXPECT_THROW(one_insert(7, 300), KilledKeyDevice::Killed);
    dev.budget = -1;
    want.push_back(300);
    ASSERT_EQ(rows_under(dev, root, 7), want);
    one_insert(7, 400);
    want.push_back(400);
    EXPECT_EQ(rows_under(dev, root, 7), want);
    EXPECT_TRUE(check_key(dev, T_INTEGER, root).sound());
  }
}

TEST_F(Crash, AKilledWriterLeavesASoundDatabaseWithEveryFinishedCommand) {
  make_db_with(e(), {keyed(integer_col("N")), keyed(text_col("S", 12)), note_col("M")});
  ASSERT_EQ(create_table(e(), "U", {integer_col("A"), text_col("B", 8)}, false), kU);
  close_database(e());

  std::mt19937 rng(20240611);
  Model m;
  int finished = 0, repaired = 0;
  for (int round = 0; round < 16 && !HasFailure(); ++round) {
    const auto pending = run_and_kill(rng(), 20 + int(rng() % 60), m, finished);
    const std::string at = "round " + std::to_string(round) + ", killed " + describe(pending);
    const int op = pending ? pending->begin.op : 0;
    auto in_batch = [&](int want, int id) {
      return op == want && id >= pending->begin.a && id < pending->begin.a + pending->begin.b;
    };
    const int touched_id = (op == kDelete || op == kRewrite) ? pending->begin.a : -1;

    const ZdbRun check = zdb("check");
    ASSERT_FALSE(check.hung) << at;
    ASSERT_TRUE(check.status == 0 || check.status == 1) << at << "\n" << said(check);

    ASSERT_EQ(open_database(e(), "DB", true), 0) << at;
    std::map<int, std::vector<std::pair<int, int32_t>>> found;  // id -> (version, position)
    std::set<int32_t> allowed;  // rows of the interrupted command
    if (pending && pending->target) allowed.insert(pending->target);
    for (const Row& r : rows_of(e(), kT)) {
      const int ver = version_of(r);
      ASSERT_GE(ver, 0) << at << ": row " << r.pos << " of id " << r.id << " holds " << r.s << " / " << r.m;
      found[r.id].push_back({ver, r.pos});
      if (r.id == touched_id || in_batch(kAppend, r.id)) allowed.insert(r.pos);
    }
    // Every row as the finished commands left it, once; the interrupted command's rows as
    // they were before it or as it made them.
    for (const auto& [id, ver] : m.t) {
      auto it = found.find(id);
      const size_t copies = it == found.end() ? 0 : it->second.size();
      if (id != touched_id) {
        ASSERT_EQ(copies, 1u) << at << ": id " << id;
        EXPECT_EQ(it->second[0].first, ver) << at << ": id " << id;
      } else if (op == kDelete) {
        ASSERT_LE(copies, 1u) << at << ": id " << id;
        if (copies) {
          EXPECT_EQ(it->second[0].first, ver) << at << ": id " << id;
        }
      } else {
        ASSERT_GE(copies, 1u) << at << ": id " << id << " lost";
        ASSERT_LE(copies, 2u) << at << ": id " << id;
        for (const auto& [v, pos] : it->second) EXPECT_TRUE(v == ver || v == pending->begin.b) << at << ": id " << id;
        if (copies == 2) {
          EXPECT_NE(it->second[0].first, it->second[1].first) << at << ": id " << id;
        }
      }
    }
    for (const auto& [id, copies] : found) {
      if (m.t.count(id)) continue;
      EXPECT_TRUE(in_batch(kAppend, id) && copies.size() == 1 && copies[0].first == 0) << at << ": id " << id << " appeared";
    }
    std::set<int> u_found;
    for (const Row& r : rows_of(e(), kU)) {
      EXPECT_EQ(r.s, b_of(r.id)) << at;
      EXPECT_TRUE(u_found.insert(r.id).second) << at << ": U id " << r.id << " twice";
      if (in_batch(kAppendU, r.id)) allowed.insert(r.pos);
    }
    for (int id : m.u) EXPECT_TRUE(u_found.count(id)) << at << ": U id " << id << " lost";
    for (int id : u_found) EXPECT_TRUE(m.u.count(id) || in_batch(kAppendU, id)) << at << ": U id " << id << " appeared";
    close_database(e());

    // zdb: sound, or damage naming only rows of the interrupted command.
    bool keys_off = false, twice = false;
    // A rewrite caught moving its row leaves it in the table twice, one above the row count.
    const bool moved_twice = op == kRewrite && found.count(touched_id) && found[touched_id].size() == 2;
    for (const std::string& line : lines_of(check.out)) {
      if (line.rfind("damage: ", 0) != 0) continue;
      if (moved_twice && line.rfind("damage: table T: row count ", 0) == 0) {
        int count = 0, live = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "damage: table T: row count %d, but the chain holds %d", &count, &live), 2) << at;
        EXPECT_EQ(live, count + 1) << at << ": " << line;
        continue;
      }
      const int32_t pos = named_row(line);
      EXPECT_TRUE(pending && pos > 0 && allowed.count(pos)) << at << ": " << line << "\n" << said(check);
      keys_off = true;
    }
    for (const auto& [id, copies] : found) twice = twice || copies.size() > 1;
    if (HasFailure()) break;

    // What a keeper does about it: the older copy of a row caught moving is deleted, the
    // keys are built again; then the database is sound.
    if (keys_off || twice) {
      ++repaired;
      ASSERT_EQ(open_database(e(), "DB", false), 0) << at;
      for (auto& [id, copies] : found) {
        if (copies.size() < 2) continue;
        std::sort(copies.begin(), copies.end());
        // The row was counted once: dropping its older copy leaves the count as it is.
        TableInfo t = table_info_load(e(), kT);
        const int32_t count = t.row_count;
        EXPECT_EQ(delete_row(e(), false, copies[0].second, t), 1) << at;
        t.row_count = count;
        table_info_store(e(), t);
        copies.erase(copies.begin());
      }
      rebuild_keys();
      close_database(e());
      const ZdbRun again = zdb("check");
      EXPECT_EQ(again.status, 0) << at << ", after BUILD KEY\n" << said(again);
    }
    // The next child goes on from what is there.
    m.t.clear();
    for (const auto& [id, copies] : found) m.t[id] = copies[0].first;
    m.u = u_found;
  }
  EXPECT_GT(finished, 20) << "too few commands ran to test anything";
  RecordProperty("repaired_rounds", repaired);
}

}  // namespace
}  // namespace zent::zdb_test
