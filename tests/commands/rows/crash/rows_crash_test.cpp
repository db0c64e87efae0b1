// A child process killed (SIGKILL) at random moments inside a long DELETE ROWS, CHANGE of a
// keyed column, CHANGE that grows a NOTE, APPEND and PROJECT, and before each write of a
// short CHANGE and DELETE ROWS: the database opens again, rows
// the command did not reach are untouched and keyed, no row is lost or doubled, the checker
// passes the files (for an interrupted DELETE ROWS: notes only), and BUILD KEY repairs the
// keys of the rows the command was changing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "commands/maintenance.h"
#include "commands/rows.h"
#include "expr/compiler/compiler.h"
#include "tests/commands/rows/rows_fixture.h"
#include "tests/support/harness.h"
#include "values/conversions.h"

namespace zent::storage_test {
namespace {

constexpr int kRows = 6400;

class RowsCrash : public RowsTest {
 protected:
  std::vector<uint8_t> code;

  // T: K (unique, keyed), I (keyed, K % 10), M a short NOTE. S: the same columns, 50 rows.
  void make(int rows = kRows) {
    t = make_db_with(e(), {ColumnSpec{"K", "", 1, 1, true}, ColumnSpec{"I", "", 1, 1, true}, note_col("M")});
    TableInfo info = table_info_load(e(), t);
    const TableLayout l = table_layout(e(), t);
    {
      KeyHold keys(e(), t);
      AppendStream s;
      open_append(e(), s, info);
      uint8_t row[kMaxRowLength];
      for (int k = 1; k <= rows; ++k) {
        size_t len = row_init(l, row);
        wr32(row + l.columns[0].offset, uint32_t(k));
        wr32(row + l.columns[1].offset, uint32_t(k % 10));
        row_store_chars(e(), l, 2, row, len, "m" + std::to_string(k));
        insert_row(e(), info, s, row, row_with_slack(l, row, len));
      }
      close_append(e(), s);
    }
    table_info_store(e(), info);
    ASSERT_GE(create_table(e(), "S", {ColumnSpec{"K", "", 1, 1, true}, integer_col("I"), note_col("M")}, false), 0);
    for (int k = 1; k <= 50; ++k) append_texts(e(), table("S"), {std::to_string(-k), "0", "s"});
    close_database(e());
  }

  // Runs `command` in a child on its own engine and kills it after `delay_us` (when it has
  // not finished by then). Then reopens the database here. Whether it was killed.
  bool run_and_kill(const std::function<void(Engine&)>& command, int delay_us) {
    const pid_t pid = fork();
    if (pid == 0) {
      auto child = make_engine(dir);
      if (open_database(*child, "DB", false) != 0) _exit(2);
      child->vm.call_code_depth = 1;
      child->vm.expect_type[0] = kAnyType;
      command(*child);
      storage_command_end(*child, true);
      close_database(*child);
      _exit(0);
    }
    usleep(useconds_t(delay_us));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(open_database(e(), "DB", false), 0) << "the database opens after the kill";
    return WIFSIGNALED(status);
  }

  // The writes `command` makes to the database files, run here on a copy made by make(rows).
  uint64_t writes_of(const std::function<void(Engine&)>& command, int rows) {
    make(rows);
    EXPECT_EQ(open_database(e(), "DB", false), 0);
    uint64_t n = 0;
    e().storage.before_write = [](void* ctx) { ++*static_cast<uint64_t*>(ctx); };
    e().storage.before_write_ctx = &n;
    command(e());
    storage_command_end(e(), true);
    e().storage.before_write = nullptr;
    TearDown();
    SetUp();
    return n;
  }
  // Runs `command` in a child that kills itself just before its write number `at`.
  void run_and_kill_at_write(const std::function<void(Engine&)>& command, uint64_t at) {
    const pid_t pid = fork();
    if (pid == 0) {
      auto child = make_engine(dir);
      if (open_database(*child, "DB", false) != 0) _exit(2);
      child->vm.call_code_depth = 1;
      child->vm.expect_type[0] = kAnyType;
      uint64_t left = at;
      child->storage.before_write = [](void* ctx) {
        if (--*static_cast<uint64_t*>(ctx) == 0) kill(getpid(), SIGKILL);
      };
      child->storage.before_write_ctx = &left;
      command(*child);
      storage_command_end(*child, true);
      close_database(*child);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "killed at write " << at;
    EXPECT_EQ(open_database(e(), "DB", false), 0) << "the database opens after the kill";
  }

  // Live rows of T by K: (I, M). None may be there twice.
  std::map<int, std::pair<std::string, std::string>> rows_by_key() {
    std::map<int, std::pair<std::string, std::string>> out;
    for (const auto& r : scan_all(e(), table("T"))) {
      const int k = std::stoi(r[0]);
      EXPECT_TRUE(out.emplace(k, std::make_pair(r[1], r[2])).second) << "row " << k << " is there twice";
    }
    return out;
  }
  // Every live row of T is in each of its keys (entries may also name rows deleted since).
  void expect_live_rows_keyed() {
    const int tab = table("T");
    for (const ColumnLayout& c : table_layout(e(), tab).columns) {
      const int32_t root = cd_key(column_def(e().storage, c.column));
      if (root <= 0) continue;
      EngineKeyDevice dev(e(), -1);
      const KeyCheckReport r = check_key(dev, c.type, root);
      EXPECT_TRUE(r.sound()) << c.name.data();
      std::set<std::pair<KeyValue, int32_t>> have(r.rows.begin(), r.rows.end());
      RowCursor cur;
      scan_open(e(), cur, table_info_load(e(), tab));
      size_t missing = 0;
      while (scan_next(e(), cur) == 1) {
        KeyValue kv;
        if (column_key_value(c, cur.record + kRowHeaderSize, cur.length, &kv) && !have.count({kv, cur.current}))
          ++missing;
      }
      EXPECT_EQ(missing, 0u) << "live rows missing from the key of " << c.name.data();
    }
  }
  e2e::RunResult zdb_check() {
    close_database(e());
    e2e::RunResult r = e2e::run_command({std::string(ZENT_BIN_DIR) + "/zdb", "check", dir + "/DB"});
    EXPECT_EQ(open_database(e(), "DB", false), 0);
    return r;
  }
  void rebuild_keys() {
    for (const char* c : {"K", "I"}) {
      op_build_key(e(), BuildKeyOperands{name("T"), name(c)});
      EXPECT_EQ(e().vm.pending_error, 0);
      storage_command_end(e(), true);
    }
    t = table("T");
    expect_keys_exact(t);
  }
  Operand expr(const std::string& text) {
    code.assign(kWorkAreaSize, 0);
    EXPECT_TRUE(expr_compile_value(e(), text, code.data(), code.size())) << text;
    Operand o;
    o.is_code = true;
    o.code = expr_code(code.data());
    return o;
  }
  std::vector<int> delays() {
    std::mt19937 rng(std::random_device{}());
    return {int(200 + rng() % 1800), int(2000 + rng() % 4000), int(6000 + rng() % 14000), int(20000 + rng() % 60000)};
  }
};

TEST_F(RowsCrash, DeleteRows) {
  for (int delay : delays()) {
    SCOPED_TRACE(delay);
    make();
    const WhereCondition w = cond("I < 5");
    run_and_kill([&](Engine& c) { op_delete_rows(c, DeleteRowsOperands{name("T"), w}); }, delay);
    const auto rows = rows_by_key();
    for (int k = 1; k <= kRows; ++k)
      if (k % 10 >= 5) {
        EXPECT_TRUE(rows.count(k)) << "row " << k << " was not to be deleted";
      }
    // The row being deleted at the kill is marked before the count is lowered: the count may
    // be one above the live rows (the checker's note), never below.
    const int32_t count = table_info_load(e(), table("T")).row_count;
    EXPECT_TRUE(count == int32_t(rows.size()) || count == int32_t(rows.size()) + 1) << count;
    expect_live_rows_keyed();
    const e2e::RunResult check = zdb_check();
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    TearDown();
    SetUp();
  }
}

TEST_F(RowsCrash, ChangeOfAKeyedColumnAndOfAGrowingNote) {
  for (bool note : {false, true}) {
    for (int delay : delays()) {
      SCOPED_TRACE(std::string(note ? "note " : "key ") + std::to_string(delay));
      make();
      const WhereCondition w = cond("K <= 5000");
      const std::string grown(300, 'g');
      run_and_kill(
          [&](Engine& c) {
            ChangeOperands o;
            o.table = name("T");
            o.where = w;
            if (note) o.assignments = {{name("M"), Operand{false, make_text(c, grown), {}}}};
            else o.assignments = {{name("I"), expr("I + 1000")}};
            op_change(c, o);
          },
          delay);
      const auto rows = rows_by_key();
      EXPECT_EQ(rows.size(), size_t(kRows)) << "no row lost";
      for (const auto& [k, v] : rows) {
        const std::string old_i = std::to_string(k % 10), new_i = std::to_string(k % 10 + 1000);
        const std::string old_m = "m" + std::to_string(k);
        if (k > 5000) {
          EXPECT_EQ(v, std::make_pair(old_i, old_m)) << "row " << k << " untouched";
        } else if (note) {
          EXPECT_EQ(v.first, old_i);
          EXPECT_TRUE(v.second == old_m || v.second == grown) << k;
        } else {
          EXPECT_TRUE(v.first == old_i || v.first == new_i) << k;
          EXPECT_EQ(v.second, old_m);
        }
      }
      EXPECT_EQ(table_info_load(e(), table("T")).row_count, kRows);
      rebuild_keys();
      const e2e::RunResult check = zdb_check();
      EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
      TearDown();
      SetUp();
    }
  }
}

// Killed before each write in turn: a CHANGE whose every row grows and moves, and a DELETE
// ROWS. Every row is there once with its old or its new values, the count is exact (for the
// delete at most one above the live rows), and the checker finds the files sound once BUILD
// KEY has repaired the keys of the row the command was at.
TEST_F(RowsCrash, KilledAtEveryWrite) {
  constexpr int kFew = 6;
  const std::string grown(300, 'g');
  struct Case {
    const char* what;
    bool change;
  };
  int unlinked = 0;
  for (const Case& c : {Case{"CHANGE growing a NOTE", true}, Case{"DELETE ROWS", false}}) {
    SCOPED_TRACE(c.what);
    const WhereCondition w = cond("K <= 4");
    const std::function<void(Engine&)> command = [&](Engine& en) {
      if (c.change) {
        ChangeOperands o;
        o.table = name("T");
        o.where = w;
        o.assignments = {{name("M"), Operand{false, make_text(en, grown), {}}}};
        op_change(en, o);
      } else {
        op_delete_rows(en, DeleteRowsOperands{name("T"), w});
      }
    };
    const uint64_t total = writes_of(command, kFew);
    ASSERT_GT(total, 8u);
    for (uint64_t at = 1; at <= total; ++at) {
      SCOPED_TRACE("killed before write " + std::to_string(at));
      make(kFew);
      run_and_kill_at_write(command, at);
      const auto rows = rows_by_key();
      for (int k = 1; k <= kFew; ++k) {
        const std::string old_m = "m" + std::to_string(k);
        if (k > 4) {
          EXPECT_EQ(rows.at(k).second, old_m) << "row " << k << " untouched";
        } else if (c.change) {
          ASSERT_TRUE(rows.count(k)) << "row " << k << " lost";
          EXPECT_TRUE(rows.at(k).second == old_m || rows.at(k).second == grown) << k;
        }
      }
      const int32_t count = table_info_load(e(), table("T")).row_count;
      if (c.change) EXPECT_EQ(count, kFew);
      else EXPECT_TRUE(count == int32_t(rows.size()) || count == int32_t(rows.size()) + 1) << count;
      if (c.change) rebuild_keys();
      else expect_live_rows_keyed();
      const e2e::RunResult check = zdb_check();
      EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
      if (check.out.find("is not linked in the chain") != std::string::npos) {
        // Killed between the forward and the link: RELOAD and PACK copy that row once.
        auto sorted = [](std::vector<std::vector<std::string>> v) {
          std::sort(v.begin(), v.end());
          return v;
        };
        const auto before = sorted(scan_all(e(), table("T")));
        e().vm.pending_error = 0;
        op_reload(e(), ReloadOperands{name("NEW")});
        EXPECT_EQ(e().vm.pending_error, 0);
        op_pack(e(), PackOperands{});
        EXPECT_EQ(e().vm.pending_error, 0);
        EXPECT_EQ(sorted(scan_all(e(), table("T"))), before);
        const e2e::RunResult packed = zdb_check();
        EXPECT_EQ(packed.exit_code, 0) << packed.out << packed.err;
        EXPECT_EQ(packed.out.find("is not linked in the chain"), std::string::npos) << packed.out;
        close_database(e());
        ASSERT_EQ(open_database(e(), "NEW", false), 0);
        EXPECT_EQ(sorted(scan_all(e(), table("T"))), before);
        ++unlinked;
      }
      TearDown();
      SetUp();
    }
  }
  EXPECT_GT(unlinked, 0) << "some kill fell between a forward and its link";
}

TEST_F(RowsCrash, AppendAndProject) {
  for (int delay : delays()) {
    SCOPED_TRACE(delay);
    make();
    run_and_kill([&](Engine& c) { op_append(c, AppendOperands{name("T"), name("S"), WhereCondition{}}); }, delay);
    std::vector<std::vector<std::string>> s = scan_all(e(), table("S"));
    ASSERT_GE(s.size(), 50u);
    for (size_t r = 0; r < s.size(); ++r) {
      const int k = r < 50 ? -int(r + 1) : int(r - 49);
      EXPECT_EQ(s[r][0], std::to_string(k)) << "the rows before, then a prefix of T's";
    }
    EXPECT_EQ(table_info_load(e(), table("S")).row_count, int32_t(s.size()));
    // The rows S had stay in its key; the killed command's own rows reach the file before
    // their key entries, and BUILD KEY enters them.
    int k_column = -1;
    ASSERT_EQ(find_column(e(), "K", table("S"), &k_column), 1);
    for (int k = 1; k <= 50; ++k) {
      uint8_t b[4];
      wr32(b, uint32_t(-k));
      std::vector<int32_t> at;
      EXPECT_EQ(key_lookup(e(), k_column, key_value(b, 1, 4), at), 1u) << -k;
    }
    op_build_key(e(), BuildKeyOperands{name("S"), name("K")});
    EXPECT_EQ(e().vm.pending_error, 0);
    storage_command_end(e(), true);
    const auto t_rows = rows_by_key();
    EXPECT_EQ(t_rows.size(), size_t(kRows)) << "the source untouched";
    close_database(e());

    const WhereCondition w = cond("K > 100");
    run_and_kill(
        [&](Engine& c) {
          ProjectOperands o;
          o.new_table = name("P");
          o.source.table = name("T");
          o.columns = {name("K"), name("M")};
          o.order = {{"I", false}};
          o.where = w;
          op_project(c, o);
        },
        delay);
    int p = -1;
    if (find_table(e(), "P", &p) == kTableFound) {
      const auto rows = scan_all(e(), p);
      EXPECT_LE(rows.size(), size_t(kRows - 100));
      EXPECT_EQ(table_info_load(e(), p).row_count, int32_t(rows.size()));
    }
    EXPECT_EQ(rows_by_key().size(), size_t(kRows));
    const e2e::RunResult check = zdb_check();
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace zent::storage_test
