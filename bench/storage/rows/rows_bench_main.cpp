// The row-changing commands beside SQLite on the same generated rows, in one run: CHANGE of
// about 10% of the rows by a condition (an unkeyed column set where an unkeyed column
// qualifies; a keyed column set where a keyed column qualifies), APPEND of every row into a
// keyed table, and DELETE ROWS of about 10% from a table with two keys (by a keyed and by an
// unkeyed condition). zent runs its commands as the interpreter does (the command's end
// included); SQLite runs the equal UPDATE, INSERT ... SELECT and DELETE with the same
// indexes, journal_mode=OFF and synchronous=OFF, each statement its own transaction. After
// each phase both sides must hold the same rows (count and checksums), or the run stops.
//
//   bench_rows [rows]          default 1000000
//   ZENT_BENCH_REPEAT=n        pairs of runs of each phase (default 3)
//   ZENT_BENCH_DIR=dir         where the databases are made (default: $TMPDIR or /tmp)
//   ZENT_BENCH_ONLY=list       the phases to run, of change,append,delete (default: all)
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/storage/bench_data.h"
#include "bench/storage/bench_side.h"
#include "commands/rows.h"
#include "console/console.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "expr/compiler/compiler.h"
#include "platform/bytes.h"
#include "platform/os.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/table_info.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/conversions.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace {

using bench::GenRow;
using bench::PhaseResult;
using bench::Stopwatch;

// Fixed, so that runs with the same row count ask generate_rows for the same data.
constexpr uint64_t kRowSeed = 20240601;
// Column type codes, as the ColumnSpec entries in Zent::table pass them to create_table.
constexpr int kInteger = 1, kReal = 2, kText = 3, kDate = 4, kNote = 8;

// The exception unwinds to main, which prints it and returns 1; on the way the databases are
// closed and the work directory is removed.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// What both sides must agree on after a phase: the rows of a table, the sum of their DAY
// values and how many carry the changed NAME.
struct Contents {
  int64_t rows = 0, day_sum = 0, changed = 0;
  bool operator==(const Contents&) const = default;
};

// Drives the engine without its interpreter. Tables are made and loaded first, then each command
// goes through run, and contents reads the result back for comparison with Sqlite.
class Zent {
 public:
  explicit Zent(const std::string& dir) {
    e_ = std::make_unique<zent::Engine>();
    zent::Engine& e = *e_;
    e.opts.headless = true;
    if (!zent::values_init(e, zent::StoreSizes{})) fail("zent: values_init");
    // os_init returns a text that is empty on success; drive C is mapped to the given directory.
    if (!zent::os_init(e.os, {{'C', dir}}).empty()) fail("zent: os_init");
    e.console.script_keys = true;  // no key is ever waiting: the keyboard polls pass
    // No interpreter loop runs here, so the state of one active call level is set by hand: the
    // temp mark of frame 0, a depth of 1 and any type accepted.
    e.vm.frames[0].temp_mark = zent::temp_mark(e);
    e.vm.call_code_depth = 1;
    e.vm.expect_type[0] = zent::kAnyType;
    if (zent::create_database(e, "BENCH") != 0) fail("zent: create_database");
  }
  ~Zent() {
    // An exception leaving a destructor ends the process, and this one also runs while a failure
    // unwinds, so errors from closing are swallowed.
    try {
      if (e_->storage.open) zent::close_database(*e_);
    } catch (...) {
    }
  }
  zent::Engine& e() { return *e_; }

  // A table of the benchmark's columns, ID and DAY keyed as asked.
  int table(const std::string& name, bool day_key) {
    // The order matters: load writes the columns by index 0 to 4, and contents reads NAME as 1 and
    // DAY as 3. ID is keyed in each table; DAY only on request.
    const std::vector<zent::ColumnSpec> cols = {{"ID", "", kInteger, 1, true}, {"NAME", "", kText, 20, false},
                                                {"AMOUNT", "", kReal, 1, false}, {"DAY", "", kDate, 1, day_key},
                                                {"MEMO", "", kNote, 1, false}};
    const int t = zent::create_table(*e_, name, cols, false);
    if (t < 0) fail("zent: create_table " + name);
    return t;
  }
  // Builds each row in one reused buffer and inserts it through an append stream with the keys
  // held. The local info is handed to each insert and must be stored in the catalog afterwards, or
  // later table_info_load calls would not see its changes.
  void load(int t, const std::vector<GenRow>& rows) {
    zent::Engine& e = *e_;
    const zent::TableLayout l = zent::table_layout(e, t);
    std::vector<uint8_t> row(zent::kMaxRowLength);
    zent::TableInfo info = zent::table_info_load(e, t);
    {
      zent::KeyHold hold(e, t);
      zent::AppendStream s;
      zent::open_append(e, s, info);
      for (const GenRow& g : rows) {
        uint8_t* r = row.data();
        size_t len = zent::row_init(l, r);
        zent::wr32(r + l.columns[0].offset, uint32_t(g.id));
        zent::row_store_chars(e, l, 1, r, len, g.name);
        uint32_t bits;
        // wr32 takes an integer, so the float's bits are copied unchanged; 1.0 is written as
        // 0x3F800000. A plain cast would store the number 1 instead.
        std::memcpy(&bits, &g.amount, 4);
        zent::wr32(r + l.columns[2].offset, bits);
        zent::wr32(r + l.columns[3].offset, uint32_t(g.day));
        zent::row_store_chars(e, l, 4, r, len, g.memo);
        zent::insert_row(e, info, s, r, zent::row_with_slack(l, r, len));
      }
      // The stream is closed before the block releases the keys, and info is stored only after
      // both.
      zent::close_append(e, s);
    }
    zent::table_info_store(e, info);
    zent::save_catalog(e);
  }

  // Compiles the condition into a scratch area and copies out what the command operands need, so
  // the result does not depend on the local buffer.
  zent::WhereCondition where(const std::string& text) {
    std::vector<uint8_t> area(zent::kWorkAreaSize, 0);
    zent::CompileInfo info;
    if (!zent::expr_compile(*e_, zent::kModeWhere, text, area.data(), area.size(), &info)) fail("zent: " + text);
    zent::WhereCondition w;
    // The area starts with a 16-bit length that does not count itself, so the code ends at 2 +
    // len. The header word lies at offset 3 and the bytes wanted start at 5: a length of 20 gives
    // bytes 5 to 21, 17 in all.
    const uint16_t len = zent::rd16(area.data());
    w.header = zent::rd16(area.data() + 3);
    w.bytes.assign(area.begin() + 5, area.begin() + 2 + len);
    return w;
  }
  zent::Operand expr(const std::string& text) {
    // The operand's code is made from a pointer into this buffer, so the buffer is kept in codes_
    // as long as the Zent object lives. When codes_ grows, the inner vectors are moved but their
    // heap storage stays where it is.
    codes_.push_back(std::vector<uint8_t>(zent::kWorkAreaSize, 0));
    if (!zent::expr_compile_value(*e_, text, codes_.back().data(), codes_.back().size())) fail("zent: " + text);
    zent::Operand o;
    o.is_code = true;
    o.code = zent::expr_code(codes_.back().data());
    return o;
  }
  zent::Operand text(const std::string& v) { return zent::Operand{false, zent::make_text(*e_, v), {}}; }

  // A command run as the interpreter runs it: the error cleared, the command's end after it.
  PhaseResult run(const std::function<void(zent::Engine&)>& command) {
    Stopwatch w;
    e_->vm.pending_error = 0;
    command(*e_);
    // The command's end belongs to the measured time, as it does for SQLite, whose statement
    // commits before exec returns.
    zent::storage_command_end(*e_, true);
    // count stays 0 here; paired takes the row count from the SQLite result.
    PhaseResult r;
    r.seconds = w.seconds();
    // Code 2059 is let through as a normal outcome; any other pending error stops the run and
    // shows the engine's screen text.
    if (e_->vm.pending_error != 0 && e_->vm.pending_error != 2059)
      fail("zent: error " + std::to_string(e_->vm.pending_error) + "\n" + zent::screen_text(e_->console));
    return r;
  }

  // Reads the whole table by a scan, independently of the keys, and outside any timing.
  Contents contents(const std::string& name) {
    zent::Engine& e = *e_;
    int t = -1;
    if (zent::find_table(e, name, &t) != zent::kTableFound) fail("zent: no table " + name);
    const zent::TableLayout l = zent::table_layout(e, t);
    Contents c;
    zent::RowCursor cur;
    zent::scan_open(e, cur, zent::table_info_load(e, t));
    while (zent::scan_next(e, cur) == 1) {
      const uint8_t* d = cur.record + zent::kRowHeaderSize;
      ++c.rows;
      c.day_sum += zent::rd32s(d + l.columns[3].offset);
      // Eight bytes are compared: the seven letters and the blank that follows them in the
      // 20-character field. The blank keeps a longer word that begins with the same letters from
      // counting.
      if (std::memcmp(d + l.columns[1].offset, "changed ", 8) == 0) ++c.changed;
    }
    // The catalog's row count must agree with the rows the scan really found, so a command that
    // changes one without the other is caught here.
    if (zent::table_info_load(e, t).row_count != c.rows) fail("zent: the row count of " + name + " is off");
    return c;
  }

 private:
  std::unique_ptr<zent::Engine> e_;
  std::vector<std::vector<uint8_t>> codes_;
};

// The SQLite counterpart of Zent, with the same steps: table, load, run and contents.
class Sqlite {
 public:
  explicit Sqlite(const std::string& dir) {
    if (sqlite3_open((dir + "/bench.sqlite").c_str(), &db_) != SQLITE_OK) fail("SQLite: cannot open");
    exec("PRAGMA journal_mode=OFF");
    exec("PRAGMA synchronous=OFF");
  }
  ~Sqlite() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      const std::string m = "SQLite: " + std::string(err ? err : "?") + " in " + sql;
      // Freed before fail is called, because fail throws and nothing after it would run; m already
      // holds a copy of the text.
      sqlite3_free(err);
      fail(m);
    }
  }
  void table(const std::string& name, bool day_key) {
    exec("CREATE TABLE " + name + " (id INTEGER, name TEXT, amount REAL, day INTEGER, memo TEXT)");
    // Index names are shared by the whole SQLite database, so they carry the table's name: a0_id,
    // a1_id and so on.
    exec("CREATE INDEX " + name + "_id ON " + name + " (id)");
    if (day_key) exec("CREATE INDEX " + name + "_day ON " + name + " (day)");
  }
  void load(const std::string& name, const std::vector<GenRow>& rows) {
    // One transaction around the inserts spares a commit per row.
    exec("BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, ("INSERT INTO " + name + " VALUES (?, ?, ?, ?, ?)").c_str(), -1, &st, nullptr);
    for (const GenRow& g : rows) {
      sqlite3_bind_int(st, 1, g.id);
      // SQLITE_STATIC makes SQLite use the text in place without copying. That holds because g
      // refers into rows, which outlives the step; the next round binds all five values afresh.
      sqlite3_bind_text(st, 2, g.name.data(), int(g.name.size()), SQLITE_STATIC);
      sqlite3_bind_double(st, 3, double(g.amount));
      sqlite3_bind_int(st, 4, g.day);
      sqlite3_bind_text(st, 5, g.memo.data(), int(g.memo.size()), SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_DONE) fail("SQLite: insert");
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec("COMMIT");
  }
  PhaseResult run(const std::string& sql) {
    Stopwatch w;
    // Outside BEGIN the statement commits by itself, so the clock covers the commit as well.
    exec(sql);
    PhaseResult r;
    r.seconds = w.seconds();
    r.count = sqlite3_changes(db_);
    return r;
  }
  Contents contents(const std::string& name) {
    Contents c;
    sqlite3_stmt* st = nullptr;
    // total() gives 0.0 for an empty table where sum() would give NULL, and the comparison name =
    // 'changed' counts as 1 or 0. The results are doubles, exact for whole numbers up to 2^53, and
    // are cast back for the comparison with zent.
    sqlite3_prepare_v2(db_,
                       ("SELECT count(*), total(day), total(name = 'changed') FROM " + name).c_str(), -1, &st,
                       nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) {
      c.rows = sqlite3_column_int64(st, 0);
      c.day_sum = int64_t(sqlite3_column_double(st, 1));
      c.changed = int64_t(sqlite3_column_double(st, 2));
    }
    sqlite3_finalize(st);
    return c;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Works on its own copy, so the caller's ratios keep the order of the pairs. For an even count the
// middle two are averaged: 0.5, 0.7, 0.9 and 1.1 give 0.8. An empty list gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One output row for a phase. The fastest zent and SQLite runs may come from different pairs, so z
// / s need not equal any entry of ratios.
struct Line {
  std::string what;
  int64_t rows = 0;
  double z = 0, s = 0;  // the fastest run of each side
  std::vector<double> ratios;
};

// `pairs` runs of zent then SQLite, the contents of `table` compared after each pair.
Line paired(const std::string& what, int pairs, Zent& z, Sqlite& s, const std::string& table,
            const std::function<PhaseResult(int)>& zfn, const std::function<PhaseResult(int)>& sfn) {
  Line l{what, 0, 0, 0, {}};
  for (int i = 0; i < pairs; ++i) {
    // Both sides get the same pair number, from which the delete phases derive their range. zent
    // runs first, and the two changes must match or the comparison below stops the run.
    const PhaseResult a = zfn(i), b = sfn(i);
    const Contents zc = z.contents(table), sc = s.contents(table);
    if (!(zc == sc))
      fail(what + ": zent holds " + std::to_string(zc.rows) + " rows (day sum " + std::to_string(zc.day_sum) +
           ", changed " + std::to_string(zc.changed) + "), SQLite " + std::to_string(sc.rows) + " (" +
           std::to_string(sc.day_sum) + ", " + std::to_string(sc.changed) + ")");
    // Overwritten by each pair, so the figure shown is SQLite's count from the last one.
    l.rows = b.count;
    if (i == 0 || a.seconds < l.z) l.z = a.seconds;
    if (i == 0 || b.seconds < l.s) l.s = b.seconds;
    // A SQLite time of zero would divide by zero, so the ratio is recorded as 0 instead.
    l.ratios.push_back(b.seconds > 0 ? a.seconds / b.seconds : 0);
  }
  return l;
}

void print(const Line& l) {
  // Needs at least one ratio, since the result of min_element is dereferenced; main keeps the
  // number of pairs at 1 or more.
  const double lo = *std::min_element(l.ratios.begin(), l.ratios.end());
  const double mid = median(l.ratios);
  // The median decides the mark: ratios 0.9, 1.1 and 1.2 give 1.1 and print "slower", although the
  // best pair was below 1.
  std::printf("  %-58s %8lld %9.3f %9.3f %6.2f %6.2f %5zu%s\n", l.what.c_str(), static_cast<long long>(l.rows), l.z,
              l.s, lo, mid, l.ratios.size(), mid > 1.0 ? "  slower" : "");
}

std::string work_base() {
  if (const char* d = getenv("ZENT_BENCH_DIR")) return d;
  if (const char* d = getenv("TMPDIR")) return d;
  return "/tmp";
}

// Whether the phase is among those ZENT_BENCH_ONLY names (all when it is not set).
bool wanted(const char* phase) {
  const char* only = getenv("ZENT_BENCH_ONLY");
  // A plain substring search, so the list is never split and its separator does not matter.
  return !only || std::string(only).find(phase) != std::string::npos;
}

void run(int32_t rows, int pairs) {
  std::string base = work_base() + "/zent-rows-bench-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, which is why base is a modifiable string.
  if (!mkdtemp(base.data())) fail("cannot make a directory under " + work_base());
  const std::filesystem::path dir(base);
  // Declared before z and s and therefore destroyed after them: both databases are closed before
  // their files are removed. The error_code form of remove_all reports a failure without throwing
  // from the destructor.
  struct Cleanup {
    std::filesystem::path p;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(p, ec);
    }
  } cleanup{dir};
  std::filesystem::create_directory(dir / "zent");
  std::filesystem::create_directory(dir / "sqlite");

  const std::vector<GenRow> data = bench::generate_rows(rows, kRowSeed);
  Zent z((dir / "zent").string());
  Sqlite s((dir / "sqlite").string());
  // R has keys on ID and DAY on both sides, and the change, append and delete phases all work on
  // it in turn, each starting from what the one before left.
  const int r = z.table("R", true);
  s.table("r", true);
  z.load(r, data);
  s.load("r", data);

  std::vector<Line> lines;
  const std::string tenth = std::to_string(rows / 10);
  // AMOUNT runs evenly over 0..9999.99: below 1000 is about a tenth.
  if (wanted("change")) {
    const zent::WhereCondition w = z.where("AMOUNT < 1000");
    lines.push_back(paired(
        "CHANGE NAME where AMOUNT < 1000 (unkeyed)", pairs, z, s, "R",
        [&](int) {
          // The pair number is not needed: the command sets NAME while the condition tests AMOUNT,
          // so each pair qualifies the same rows again.
          return z.run([&](zent::Engine& e) {
            zent::ChangeOperands o;
            o.table = zent::Name{"R", false};
            o.assignments = {{zent::Name{"NAME", false}, z.text("changed")}};
            o.where = w;
            zent::op_change(e, o);
          });
        },
        [&](int) { return s.run("UPDATE r SET name = 'changed' WHERE amount < 1000"); }));
  }
  if (wanted("change")) {
    // With 1000000 rows this is ID <= 100000. Each pair raises DAY once more in the same rows, so
    // after three pairs it is 3 higher on both sides.
    const zent::WhereCondition w = z.where("ID <= " + tenth);
    const zent::Operand plus = z.expr("DAY + 1");
    lines.push_back(paired(
        "CHANGE DAY = DAY + 1 where ID <= " + tenth + " (both keyed)", pairs, z, s, "R",
        [&](int) {
          return z.run([&](zent::Engine& e) {
            zent::ChangeOperands o;
            o.table = zent::Name{"R", false};
            o.assignments = {{zent::Name{"DAY", false}, plus}};
            o.where = w;
            zent::op_change(e, o);
          });
        },
        [&](int) { return s.run("UPDATE r SET day = day + 1 WHERE id <= " + tenth); }));
  }
  // Each pair appends into a new table keyed on ID.
  for (int i = 0; i < pairs && wanted("append"); ++i) {
    // The tables are made before the timed runs, so their creation is not part of the APPEND
    // figures.
    z.table("A" + std::to_string(i), false);
    s.table("a" + std::to_string(i), false);
  }
  zent::save_catalog(z.e());
  if (wanted("append")) {
    Line l{"APPEND R TO A (keyed on ID) / INSERT ... SELECT", 0, 0, 0, {}};
    for (int i = 0; i < pairs; ++i) {
      const std::string n = std::to_string(i);
      // Each pair has a table of its own to compare, so paired is called with a single pair and
      // its result merged into l: the smaller times are kept and its one ratio is appended.
      const Line one = paired(
          l.what, 1, z, s, "A" + n,
          [&](int) {
            return z.run([&](zent::Engine& e) {
              zent::op_append(e, zent::AppendOperands{zent::Name{"R", false}, zent::Name{"A" + n, false}, {}});
            });
          },
          [&](int) { return s.run("INSERT INTO a" + n + " SELECT * FROM r"); });
      l.rows = one.rows;
      l.z = i == 0 ? one.z : std::min(l.z, one.z);
      l.s = i == 0 ? one.s : std::min(l.s, one.s);
      l.ratios.push_back(one.ratios[0]);
    }
    lines.push_back(l);
  }
  // Each pair deletes another tenth, the same rows on both sides.
  if (wanted("delete")) lines.push_back(paired(
      "DELETE ROWS where ID in a tenth (two keys)", pairs, z, s, "R",
      [&](int i) {
        // For 1000000 rows, pair 0 takes IDs above 200000 up to 300000 and pair 1 the next 100000,
        // so no range overlaps an earlier one. The product is formed in 64 bits because rows * (3
        // + i) can pass the 32-bit range when there are many pairs.
        const std::string lo = std::to_string(int64_t(rows) * (2 + i) / 10), hi = std::to_string(int64_t(rows) * (3 + i) / 10);
        const zent::WhereCondition w = z.where("ID > " + lo + " AND ID <= " + hi);
        return z.run([&](zent::Engine& e) { zent::op_delete_rows(e, zent::DeleteRowsOperands{zent::Name{"R", false}, w}); });
      },
      [&](int i) {
        // Must stay the same arithmetic as on zent's side, or the two tables would differ after
        // the pair.
        const std::string lo = std::to_string(int64_t(rows) * (2 + i) / 10), hi = std::to_string(int64_t(rows) * (3 + i) / 10);
        return s.run("DELETE FROM r WHERE id > " + lo + " AND id <= " + hi);
      }));
  if (wanted("delete")) lines.push_back(paired(
      "DELETE ROWS where AMOUNT in a tenth (unkeyed, two keys)", pairs, z, s, "R",
      [&](int i) {
        // Pair 0 takes AMOUNT from 1000 up to but not including 2000, pair 1 the next 1000. Rows
        // already removed by the deletes on ID are gone from both sides, so the counts shown can
        // be smaller than a full tenth.
        const std::string lo = std::to_string(1000 * (1 + i)), hi = std::to_string(1000 * (2 + i));
        const zent::WhereCondition w = z.where("AMOUNT >= " + lo + " AND AMOUNT < " + hi);
        return z.run([&](zent::Engine& e) { zent::op_delete_rows(e, zent::DeleteRowsOperands{zent::Name{"R", false}, w}); });
      },
      [&](int i) {
        const std::string lo = std::to_string(1000 * (1 + i)), hi = std::to_string(1000 * (2 + i));
        return s.run("DELETE FROM r WHERE amount >= " + lo + " AND amount < " + hi);
      }));

  // Two heading lines: the second tells the fastest times from the pair ratios, of which the
  // lowest and the median are shown.
  std::printf("  %-58s %8s %9s %9s %6s %6s %5s\n", "", "rows", "zent s", "SQLite s", "ratio", "ratio", "pairs");
  std::printf("  %-58s %8s %9s %9s %6s %6s\n", "", "", "(min)", "(min)", "min", "median");
  for (const Line& l : lines) print(l);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int32_t rows = argc > 1 ? int32_t(std::atol(argv[1])) : 1000000;
    const char* rep = getenv("ZENT_BENCH_REPEAT");
    // A value of 0 or one that is not a number still gives one pair, which print relies on.
    const int pairs = rep ? std::max(1, std::atoi(rep)) : 3;
    // atol turns text that is not a number into 0, which this test then refuses.
    if (rows < 100 || rows > 5000000) fail("the row count must lie in 100..5000000");
    std::printf("row-changing commands beside SQLite %s (journal_mode=OFF, synchronous=OFF), %d rows;\n"
                "ratio = zent time / SQLite time, below 1 zent is faster\n\n",
                sqlite3_libversion(), rows);
    run(rows, pairs);
    return 0;
  } catch (const zent::ProgramEnd&) {
    // Both handlers go on to the return of 1 below, so a run that was cut short never reports
    // success.
    std::fprintf(stderr, "bench_rows: the engine ended the program\n");
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "bench_rows: %s\n", ex.what());
  }
  return 1;
}
