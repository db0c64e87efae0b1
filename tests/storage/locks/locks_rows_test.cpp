// Worker processes over the row layer change their own rows of two shared tables at once,
// each command under the database lock and the table lock; the tables must then hold exactly
// what a mirror built from the workers' logs holds, and the database must be sound.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

#ifdef ZENT_TEST_SQLITE
#include <sqlite3.h>
#endif

#include "storage/rows/rows_format.h"
#include "tests/storage/locks/locks_fixture.h"
#include "tests/support/harness.h"

namespace zent::storage_test {
namespace {

using Row = std::tuple<int, int, std::string, std::string>;  // table, id, text, note

const char* const kTables[] = {"R1", "R2"};

int soak_factor() {
  const char* v = std::getenv("ZENT_LOCK_SOAK");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 1;
}

// One command of a worker: locks taken as a row command takes them, released at its end.
class WorkerCommand {
 public:
  WorkerCommand(Engine& e, const char* name, const char* table) : e_(e) {
    if (begin_catalog_command(e, name, false) != 0) _exit(10);
    if (find_table(e, table, &t_) != kTableFound) _exit(11);
    if (lock_table(e, name, t_) != 0) _exit(12);
    end_command(e);
    info = table_info_load(e, t_);
    open_append(e, stream, info);
  }
  ~WorkerCommand() {
    close_append(e_, stream);
    table_info_store(e_, info);
    storage_command_end(e_, true);
  }
  TableInfo info;
  AppendStream stream;

 private:
  Engine& e_;
  int t_ = -1;
};

// Finds the row with the given ID; false when it is not there.
bool find_row(Engine& e, RowCursor& c, const TableInfo& t, int id) {
  scan_open(e, c, t);
  while (scan_next(e, c) == 1)
    if (rd32s(c.record + kRowHeaderSize) == id) return true;
  return false;
}

// In a child: `ops` commands on random tables, appending, rewriting and deleting rows of its
// own; each finished command is one line of its log. Never returns.
[[noreturn]] void row_worker(const std::string& dir, int w, int ops, unsigned seed) {
  auto e = make_engine(dir);
  e->values.settings.multi_user = true;
  e->values.settings.lock_wait_steps = 30000;
  e->storage.lock_step_ms = 2;
  if (open_database(*e, "DB", false) != 0 || !e->storage.multi_user) _exit(2);
  std::ofstream log(dir + "/worker" + std::to_string(w) + ".log");
  std::mt19937 rng(seed);
  std::map<int, std::vector<int>> mine;  // table -> live ids
  std::map<int, std::string> notes;      // id -> note
  int seq = 0;
  for (int op = 0; op < ops; ++op) {
    const int tn = int(rng() % 2);
    auto& ids = mine[tn];
    const int kind = ids.empty() ? 0 : int(rng() % 5);  // 0, 1 append; 2, 3 change; 4 delete
    const char* name = kind <= 1 ? "APPEND" : kind <= 3 ? "CHANGE" : "DELETE";
    WorkerCommand cmd(*e, name, kTables[tn]);
    const TableLayout l = table_layout(*e, cmd.info.index);
    uint8_t row[kMaxRowLength];
    if (kind <= 1) {
      const int id = w * 1000000 + seq++;
      const std::string text = "w" + std::to_string(w) + "n" + std::to_string(seq);
      const std::string note(size_t(rng() % 30), char('a' + w));
      size_t len = row_init(l, row);
      wr32(row, uint32_t(id));
      row_store_chars(*e, l, 1, row, len, text);
      if (!note.empty()) row_store_chars(*e, l, 2, row, len, note);
      insert_row(*e, cmd.info, cmd.stream, row, row_with_slack(l, row, len));
      ids.push_back(id);
      notes[id] = note;
      log << "A " << tn << " " << id << " " << text << " " << (note.empty() ? "-0-" : note) << "\n";
    } else {
      const size_t at = rng() % ids.size();
      const int id = ids[at];
      RowCursor c;
      if (!find_row(*e, c, cmd.info, id)) _exit(13);
      if (kind == 4) {
        if (delete_row(*e, false, c.current, cmd.info) != 1) _exit(14);
        ids.erase(ids.begin() + long(at));
        log << "D " << tn << " " << id << "\n";
      } else {
        std::memcpy(row, c.record + kRowHeaderSize, c.length);
        size_t len = row_used_length(l, row, c.length);
        const std::string text = "c" + std::to_string(op);
        // Half the changes grow the note, so that the row moves.
        std::string& note = notes[id];
        if (kind == 3) note += std::string(1 + rng() % 40, char('A' + w));
        row_store_chars(*e, l, 1, row, len, text);
        if (!note.empty()) row_store_chars(*e, l, 2, row, len, note);
        if (rewrite_row(*e, &c, c.current, row, row_with_slack(l, row, len), cmd.info, cmd.stream) != 1) _exit(15);
        log << "C " << tn << " " << id << " " << text << " " << (note.empty() ? "-0-" : note) << "\n";
      }
    }
    log.flush();
  }
  log.close();
  close_database(*e);
  _exit(0);
}

// What the logs say the tables hold.
class Mirror {
 public:
  Mirror() {
#ifdef ZENT_TEST_SQLITE
    sqlite3_open(":memory:", &db_);
    exec("CREATE TABLE r (t INTEGER, id INTEGER, v TEXT, m TEXT, PRIMARY KEY (t, id))");
#endif
  }
  ~Mirror() {
#ifdef ZENT_TEST_SQLITE
    sqlite3_close(db_);
#endif
  }
  void apply(const std::string& line) {
    std::istringstream in(line);
    std::string op, v, m;
    int t = 0, id = 0;
    in >> op >> t >> id >> v >> m;
#ifdef ZENT_TEST_SQLITE
    const std::string key = std::to_string(t) + ", " + std::to_string(id);
    if (op == "A") exec("INSERT INTO r VALUES (" + key + ", '" + v + "', '" + m + "')");
    if (op == "C")
      exec("UPDATE r SET v = '" + v + "', m = '" + m + "' WHERE t = " + std::to_string(t) + " AND id = " +
           std::to_string(id));
    if (op == "D") exec("DELETE FROM r WHERE t = " + std::to_string(t) + " AND id = " + std::to_string(id));
#else
    if (op == "D") rows_.erase({t, id});
    else rows_[{t, id}] = {v, m};
#endif
  }
  std::vector<Row> rows() {
    std::vector<Row> out;
#ifdef ZENT_TEST_SQLITE
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "SELECT t, id, v, m FROM r ORDER BY t, id", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      out.emplace_back(sqlite3_column_int(st, 0), sqlite3_column_int(st, 1),
                       reinterpret_cast<const char*>(sqlite3_column_text(st, 2)),
                       reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
#else
    for (const auto& [k, vm] : rows_) out.emplace_back(k.first, k.second, vm.first, vm.second);
#endif
    return out;
  }

 private:
#ifdef ZENT_TEST_SQLITE
  void exec(const std::string& sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << sql;
  }
  sqlite3* db_ = nullptr;
#else
  std::map<std::pair<int, int>, std::pair<std::string, std::string>> rows_;
#endif
};

// Runs the workers; with `kill_first`, worker 1 is killed while it works. The others must end
// by themselves in time. Then the tables must hold what the logs of the finished workers say
// (the killed worker's rows are left out) and the database must be sound.
class RowWorkers : public LockTest {
 protected:
  void run_workers(int workers, int ops, bool kill_first);
};

void RowWorkers::run_workers(int workers, int ops, bool kill_first) {
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  for (const char* name : kTables)
    // A kill between a row and its key entry leaves the row unkeyed (rows reach the file
    // before the keys that name them): the killed variant checks chains, counts and locks.
    ASSERT_GE(create_table(e(), name, {ColumnSpec{"ID", "", 1, 1, !kill_first}, text_col("V", 10), note_col("M")}, false), 0);
  close_database(e());

  std::vector<pid_t> pids;
  for (int w = 1; w <= workers; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) row_worker(dir, w, ops, unsigned(w * 7777 + (kill_first ? 1 : 0)));
    pids.push_back(pid);
  }
  if (kill_first) {
    usleep(useconds_t(5000 + std::random_device{}() % 20000));
    kill(pids[0], SIGKILL);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60 * soak_factor());
  for (size_t i = 0; i < pids.size(); ++i) {
    int status = 0;
    while (waitpid(pids[i], &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pids[i], SIGKILL);
        waitpid(pids[i], &status, 0);
        ADD_FAILURE() << "worker " << i + 1 << " did not finish in time";
        break;
      }
      usleep(2000);
    }
    if (i == 0 && kill_first) continue;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << i + 1 << " status " << status;
  }

  Mirror mirror;
  for (int w = kill_first ? 2 : 1; w <= workers; ++w) {
    std::ifstream in(path("worker" + std::to_string(w) + ".log"));
    std::string line;
    while (std::getline(in, line)) mirror.apply(line);
  }
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  std::vector<Row> stored;
  for (int tn = 0; tn < 2; ++tn) {
    int table = -1;
    ASSERT_EQ(find_table(e(), kTables[tn], &table), kTableFound);
    const auto rows = scan_all(e(), table);
    if (!kill_first) EXPECT_EQ(table_info_load(e(), table).row_count, int32_t(rows.size()));
    for (const auto& r : rows) {
      const int id = std::stoi(r[0]);
      if (kill_first && id / 1000000 == 1) continue;
      stored.emplace_back(tn, id, r[1], r[2]);
    }
  }
  std::sort(stored.begin(), stored.end());
  EXPECT_GT(stored.size(), size_t((workers - 1) * ops / 5));
  EXPECT_EQ(stored, mirror.rows());
  if (!kill_first)
    EXPECT_EQ(uint64_t(data_end(e().storage)), read_file("DB2.QDX").size()) << "the data end is the file's end";
  close_database(e());
  const e2e::RunResult check = e2e::run_command({std::string(ZENT_BIN_DIR) + "/zdb", "check", dir + "/DB"});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  const Bytes f1 = read_file("DB1.QDX");
  if (!kill_first)
    EXPECT_EQ(Bytes(f1.begin() + kLockAreaOffset, f1.begin() + kLockAreaOffset + kLockAreaSize), Bytes(kLockAreaSize, 0));
}

TEST_F(RowWorkers, ChangingTheirOwnRowsOfSharedTables) {
  run_workers(6, 150 * soak_factor(), false);
}

TEST_F(RowWorkers, GoOnWhenOneIsKilledMidway) {
  run_workers(4, 150 * soak_factor(), true);
}

}  // namespace
}  // namespace zent::storage_test
