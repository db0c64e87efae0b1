// The statistics benchmark: every statistic of a DOUBLE column (COUNT, the row count,
// MINIMUM, MAXIMUM, SUM, AVERAGE, standard deviation, variance) over the same rows by zent's
// statistics command and by one SQLite aggregate query, in one run. Runs alternate between
// the two sides; the minimum and the median of each and their ratios zent / SQLite are
// printed. Both sides must agree on the count and, to 1e-9, on the sum and the variance.
//
//   bench_statistics [rows ...]   default: 1000000
//   ZENT_BENCH_REPEAT=n           paired runs (default 5)
//   ZENT_BENCH_DIR=dir            where the databases are made (default: $TMPDIR or /tmp)
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/rows.h"
#include "console/console.h"
#include "engine/engine.h"
#include "expr/expr_state.h"
#include "platform/bytes.h"
#include "platform/os.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/table_info.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"
#include "values/value_store.h"
#include "values/variables.h"

namespace {

// The steady clock is not moved by changes of the system time; only differences between two
// readings have a meaning.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Ends the benchmark from any depth: main catches the exception, prints the text and returns 1.
void fail(const std::string& what) { throw std::runtime_error(what); }

// Values spread around an offset, one in twenty null (nullopt as NaN here).
std::vector<double> make_values(int32_t n) {
  std::vector<double> v(static_cast<size_t>(n));
  uint64_t s = 20251225;
  for (double& x : v) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat after short periods, so the lowest 11 are dropped
    // before the remainders are taken.
    const uint64_t r = s >> 11;
    // Values run from 1000000.000 to 1099999.999. For r = 123456789, r % 20 is 9, so the value is
    // not null, and the remainder 23456789 gives 1023456.789.
    x = (r % 20 == 7) ? NAN : 1e6 + double(r % 100000000) / 1000.0;
  }
  return v;
}

// The values that both sides can be compared on, with the time of the run that made them.
struct Result {
  double seconds = 0;
  int64_t count = 0;
  double sum = 0, variance = 0;
};

// Holds an engine with one filled table. create comes first, then run as often as wanted, and
// close before the files are removed.
class Zent {
 public:
  void create(const std::string& dir, const std::vector<double>& values) {
    e_ = std::make_unique<zent::Engine>();
    zent::Engine& e = *e_;
    e.opts.headless = true;
    if (!zent::values_init(e, zent::StoreSizes{})) fail("values_init");
    if (!zent::os_init(e.os, {{'C', dir}}).empty()) fail("os_init");
    e.console.script_keys = true;
    // run returns to this mark at its end, so what one run leaves in the temporary area does not
    // pile up over the repeats.
    e.vm.frames[0].temp_mark = zent::temp_mark(e);
    e.vm.call_code_depth = 1;
    e.vm.expect_type[0] = zent::kAnyType;
    if (!zent::expr_state(e)) fail("expr_state");
    if (zent::create_database(e, "STATS") != 0) fail("create_database");
    const int t = zent::create_table(e, "T", {{"ID", "", 1, 1, false}, {"X", "", 7, 1, false}}, false);
    if (t < 0) fail("create_table");
    const zent::TableLayout l = zent::table_layout(e, t);
    // The table's info is kept in this local through all the inserts and stored after the append
    // stream is closed; the catalog is saved last.
    zent::TableInfo info = zent::table_info_load(e, t);
    zent::AppendStream a;
    zent::open_append(e, a, info);
    uint8_t row[zent::kMaxRowLength];
    for (size_t i = 0; i < values.size(); ++i) {
      // The row buffer is reused, so it is set up afresh for each row. A NaN is not copied in,
      // which leaves X as row_init made it, the null value.
      const size_t len = zent::row_init(l, row);
      zent::wr32(row + l.columns[0].offset, uint32_t(i + 1));
      if (!std::isnan(values[i])) std::memcpy(row + l.columns[1].offset, &values[i], 8);
      zent::insert_row(e, info, a, row, len);
    }
    zent::close_append(e, a);
    zent::table_info_store(e, info);
    zent::save_catalog(e);
    zent::select_output(e, "NUL");
  }

  // All statistics shown (to no channel), then COUNT, SUM and the variance stored, untimed.
  Result run() {
    zent::Engine& e = *e_;
    // No result variable is set for the timed call, which makes the command work out and show
    // every statistic. The later calls name R and one statistic.
    zent::StatisticsOperands o;
    o.column_is_name = true;
    o.column = zent::Name{"X", false};
    o.table = zent::Name{"T", false};
    Result r;
    const double t0 = now();
    zent::op_statistics(e, o);
    r.seconds = now() - t0;
    // The command reports failure through pending_error and not by a return value. The check comes
    // after the clock is read.
    if (e.vm.pending_error != 0) fail("zent: error " + std::to_string(e.vm.pending_error));
    o.result_variable = zent::Name{"R", false};
    // Computes one statistic into R and returns a pointer to its bytes. R is cleared first because
    // the count is a 32-bit integer and the others are doubles. The caller must read the value
    // before the next call clears R again.
    auto stored = [&](int stat) {
      zent::var_clear(e, "R");
      o.statistic = stat;
      zent::op_statistics(e, o);
      return zent::var_find(e, "R");
    };
    r.count = zent::rd32s(stored(1));
    r.sum = zent::rdf64(stored(5));
    r.variance = zent::rdf64(stored(7));
    zent::temp_reset(e, e.vm.frames[0].temp_mark);
    return r;
  }
  void close() { zent::close_database(*e_); }

 private:
  std::unique_ptr<zent::Engine> e_;
};

class Sqlite {
 public:
  ~Sqlite() {
    if (db_) sqlite3_close(db_);
  }
  void create(const std::string& dir, const std::vector<double>& values) {
    if (sqlite3_open((dir + "/stats.sqlite").c_str(), &db_) != SQLITE_OK) fail("sqlite3_open");
    // The file is made for this run and deleted afterwards, so loading can do without a rollback
    // journal and without waiting for the disk.
    exec("PRAGMA journal_mode=OFF");
    exec("PRAGMA synchronous=OFF");
    exec("CREATE TABLE t (id INTEGER, x REAL)");
    // One transaction around all inserts avoids a commit for each row.
    exec("BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO t VALUES (?, ?)", -1, &st, nullptr);
    for (size_t i = 0; i < values.size(); ++i) {
      sqlite3_bind_int(st, 1, int(i + 1));
      if (std::isnan(values[i])) sqlite3_bind_null(st, 2);
      else sqlite3_bind_double(st, 2, values[i]);
      sqlite3_step(st);
      // A statement that has been stepped takes no new bindings until it is reset. Both parameters
      // are bound anew in each pass, so no old value is carried over.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec("COMMIT");
  }
  // One aggregate query; the deviation and variance from its sums.
  Result run() {
    Result r;
    const double t0 = now();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT COUNT(x), COUNT(*), MIN(x), MAX(x), SUM(x), AVG(x), SUM(x * x) FROM t", -1,
                           &st, nullptr) != SQLITE_OK)
      fail(sqlite3_errmsg(db_));
    if (sqlite3_step(st) != SQLITE_ROW) fail("SQLite: no row");
    r.count = sqlite3_column_int64(st, 0);
    r.sum = sqlite3_column_double(st, 4);
    const double squares = sqlite3_column_double(st, 6);
    const double n = double(r.count);
    // The variance over all n values, not n - 1: for 1, 2, 3, 4 the sum is 10 and the squares add
    // up to 30, so (30 - 100/4) / 4 = 1.25. COUNT(x) and the sums skip nulls alike. Rounding can
    // push a variance near zero below it, and fabs keeps the square root defined.
    r.variance = std::fabs((squares - r.sum * r.sum / n) / n);
    // volatile keeps the compiler from dropping the unused square root, which belongs to the timed
    // work because zent delivers the deviation too.
    volatile double deviation = std::sqrt(r.variance);
    (void)deviation;
    sqlite3_finalize(st);
    r.seconds = now() - t0;
    return r;
  }

 private:
  void exec(const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
      // Copied before the free, because fail throws and the message must outlive SQLite's buffer.
      const std::string m = msg ? msg : "?";
      sqlite3_free(msg);
      fail("SQLite: " + m);
    }
  }
  sqlite3* db_ = nullptr;
};

// Works on a copy and needs at least one value; an even count gives the mean of the two middle
// ones.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Loads the same values into both databases, times the pairs and prints the figures for one row
// count. The process id in the directory name keeps benchmarks running side by side apart.
void bench(int32_t rows, int repeat, const std::string& base) {
  const std::string dir = base + "/zent-stats-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::vector<double> values = make_values(rows);
  Zent z;
  Sqlite q;
  z.create(dir, values);
  q.create(dir, values);
  z.run();  // both files in the page cache before the first timed pair
  q.run();
  std::vector<double> zt, qt;
  for (int i = 0; i < repeat; ++i) {
    // zent goes first in passes 0, 2, 4 and SQLite in the others, so neither side gains steadily
    // from its place in the pair. a and b are in order of running; zr and qr sort them back by
    // side.
    const bool zent_first = i % 2 == 0;
    Result a = zent_first ? z.run() : q.run();
    Result b = zent_first ? q.run() : z.run();
    const Result& zr = zent_first ? a : b;
    const Result& qr = zent_first ? b : a;
    // Counts must match exactly. The sums may differ by rounding, as the two sides need not add in
    // the same way: a sum of 1e12 allows a difference of 1000. The variance is a small difference
    // of large numbers and gets a wider relative limit of 1e-6.
    if (zr.count != qr.count || std::fabs(zr.sum - qr.sum) > 1e-9 * std::fabs(qr.sum) ||
        std::fabs(zr.variance - qr.variance) > 1e-6 * qr.variance)
      fail("the two sides disagree: count " + std::to_string(zr.count) + "/" + std::to_string(qr.count) + " sum " +
           std::to_string(zr.sum) + "/" + std::to_string(qr.sum) + " variance " + std::to_string(zr.variance) + "/" +
           std::to_string(qr.variance));
    zt.push_back(zr.seconds);
    qt.push_back(qr.seconds);
  }
  const double zmin = *std::min_element(zt.begin(), zt.end()), qmin = *std::min_element(qt.begin(), qt.end());
  std::printf("statistics of a DOUBLE column, %d rows (%d pairs)\n", rows, repeat);
  std::printf("  zent    min %8.4f s  median %8.4f s\n", zmin, median(zt));
  std::printf("  SQLite  min %8.4f s  median %8.4f s\n", qmin, median(qt));
  std::printf("  ratio zent/SQLite  min %.2f  median %.2f\n", zmin / qmin, median(zt) / median(qt));
  // The engine lets go of its database before the directory is deleted. The next size uses the
  // same directory name, so nothing of this one may remain.
  z.close();
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const char* rep = getenv("ZENT_BENCH_REPEAT");
    // A setting that is no number reads as 0 and becomes one pair, so the lists of times are never
    // empty.
    const int repeat = rep ? std::max(1, atoi(rep)) : 5;
    const char* d = getenv("ZENT_BENCH_DIR");
    const char* tmp = getenv("TMPDIR");
    const std::string base = d ? d : (tmp ? tmp : "/tmp");
    std::vector<int32_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(int32_t(atol(argv[i])));
    if (sizes.empty()) sizes.push_back(1000000);
    for (int32_t n : sizes) bench(n, repeat, base);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "bench_statistics: %s\n", ex.what());
    return 1;
  }
  return 0;
}
