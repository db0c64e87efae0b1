// Views and computed columns beside SQLite, in one run, on the same generated rows:
//   - a view joining 10k customers to 100k orders on a keyed column, read whole, and read
//     with an equality on one customer (1000 customers), against the same join with an index;
//   - 100k rows stored into a table with three computed columns, against INSERT into a table
//     with three STORED generated columns.
// SQLite runs with journal_mode=OFF and synchronous=OFF. Each phase runs in pairs (zent, then
// SQLite) ZENT_BENCH_REPEAT times (default 5); the minimum and median of the ratios zent/SQLite
// are printed. Both sides must find the same rows (counts and checksums).
//   bench_views [customers orders]   default 10000 100000
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "../storage/bench_data.h"
#include "console/console.h"
#include "engine/engine.h"
#include "expr/compiler/compiler.h"
#include "expr/conditions/conditions.h"
#include "platform/bytes.h"
#include "platform/os.h"
#include "selection/views/view_read.h"
#include "selection/views/views.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/table_info.h"
#include "storage/computed/computed.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"
#include "values/value_store.h"
#include "values/variables.h"

namespace {

// What one run yields: paired demands equal count and sum from both sides and compares only the
// seconds.
struct Result {
  double seconds = 0;
  int64_t count = 0, sum = 0;
};

// Steady clock, so a change of the system time cannot distort a run. Only the difference of two
// calls means anything.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// ---- SQLite ------------------------------------------------------------------------------

struct Lite {
  sqlite3* db = nullptr;
  explicit Lite(const std::string& path) {
    // Starts from an empty database: a file left behind would make the CREATE TABLE statements
    // fail. Removing a file that does not exist is no error.
    std::filesystem::remove(path);
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("sqlite open");
    exec("PRAGMA journal_mode=OFF");
    exec("PRAGMA synchronous=OFF");
  }
  ~Lite() { sqlite3_close(db); }
  void exec(const std::string& s) {
    char* err = nullptr;
    // The statement's own text stands in when SQLite supplies no message.
    if (sqlite3_exec(db, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) fail(std::string("sqlite: ") + (err ? err : s));
  }
  // The caller owns the statement and must finalize it before the Lite goes away, since
  // sqlite3_close refuses a connection that still has statements.
  sqlite3_stmt* prepare(const char* s) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, s, -1, &st, nullptr) != SQLITE_OK) fail(std::string("sqlite: ") + sqlite3_errmsg(db));
    return st;
  }
};

// ---- zent ----------------------------------------------------------------------------------

std::unique_ptr<zent::Engine> make_engine(const std::string& dir) {
  // Prepares the engine by the same steps as ZentSide::create, with drive C standing for dir.
  // Creating or opening a database is left to the caller.
  auto e = std::make_unique<zent::Engine>();
  e->opts.headless = true;
  if (!zent::values_init(*e, zent::StoreSizes{})) fail("values_init");
  if (!zent::os_init(e->os, {{'C', dir}}).empty()) fail("os_init");
  e->console.script_keys = true;
  e->vm.frames[0].temp_mark = zent::temp_mark(*e);
  e->vm.call_code_depth = 1;
  e->vm.expect_type[0] = zent::kAnyType;
  return e;
}

// Stores each row's values into the table's leading columns, in order, as 4-byte integers. A row
// may be shorter than the table: {A, B} fills columns 0 and 1 of T, and the list computes the
// other three. A null list means that there is nothing to compute. Saving the catalog is up to the
// caller.
void append_rows(zent::Engine& e, int t, const std::vector<std::vector<int32_t>>& rows, zent::ComputedList* list) {
  zent::TableInfo info = zent::table_info_load(e, t);
  const zent::TableLayout l = zent::table_layout(e, t);
  zent::AppendStream s;
  zent::open_append(e, s, info);
  uint8_t row[zent::kMaxRowLength + zent::kNoteSlack];
  for (const auto& values : rows) {
    size_t len = zent::row_init(l, row);
    for (size_t i = 0; i < values.size(); ++i) zent::wr32(row + l.columns[i].offset, uint32_t(values[i]));
    // Runs after the plain values are in the row, which the expressions read, and before the row
    // is inserted.
    if (list && zent::compute_columns(e, *list, row, len) != 0) fail("compute_columns");
    zent::insert_row(e, info, s, row, len);
  }
  zent::close_append(e, s);
  zent::table_info_store(e, info);
}

// row must point at the column data: records from a scan need kRowHeaderSize added first, rows
// from view_next do not.
int32_t column_int(const zent::TableLayout& l, size_t i, const uint8_t* row) { return zent::rd32s(row + l.columns[i].offset); }

// ---- the join ------------------------------------------------------------------------------

struct Join {
  std::vector<std::vector<int32_t>> customers, orders;  // (ID, REGION) / (NO, ID, AMOUNT)
  std::vector<int32_t> probes;
};

// Customer IDs run from 1 to customers, and 1 + rng() % customers falls in the same range: with
// 10000 customers a remainder of 9999 gives ID 10000. So each order matches exactly one customer,
// and the whole join has as many rows as there are orders. customers must be at least 1, being the
// divisor. The fixed seed makes the data the same in each run, provided that the order of the
// draws is kept.
Join make_join(int32_t customers, int32_t orders) {
  Join j;
  bench::Rng rng(20261225);
  for (int32_t i = 0; i < customers; ++i) j.customers.push_back({i + 1, int32_t(rng() % 50)});
  for (int32_t i = 0; i < orders; ++i) j.orders.push_back({i + 1, int32_t(1 + rng() % uint32_t(customers)), int32_t(rng() % 1000)});
  for (int i = 0; i < 1000; ++i) j.probes.push_back(int32_t(1 + rng() % uint32_t(customers)));
  return j;
}

// The join on zent's side: the constructor loads both tables, defines the view and compiles the
// probe condition, all untimed, and read can then be called repeatedly.
struct ZentJoin {
  std::unique_ptr<zent::Engine> e;
  int view = -1;
  // The compiled bytes that cond_read turns into probe; kept as a member so that they live as long
  // as probe does.
  std::vector<uint8_t> probe_cond;
  zent::CondView probe;

  ZentJoin(const std::string& dir, const Join& j) : e(make_engine(dir)) {
    zent::Engine& en = *e;
    if (zent::create_database(en, "JOIN") != 0) fail("create_database");
    const int c = zent::create_table(en, "CUST", {{"ID", "", 1, 1, true}, {"REGION", "", 1, 1, false}}, false);
    const int o = zent::create_table(en, "ORDERS", {{"NO", "", 1, 1, false}, {"ID", "", 1, 1, true}, {"AMOUNT", "", 1, 1, false}}, false);
    if (c < 0 || o < 0) fail("create_table");
    append_rows(en, c, j.customers, nullptr);
    append_rows(en, o, j.orders, nullptr);
    // No join condition is given: ID is the one column name that the two tables share. The order
    // of the view's columns fixes the indexes used in read, 0 for ID and 3 for AMOUNT.
    if (zent::define_view(en, "CO", {"ID", "REGION", "NO", "AMOUNT"}, {"CUST", "ORDERS"}, std::nullopt) != 0)
      fail("define_view");
    zent::find_table(en, "CO", &view);
    zent::save_catalog(en);
    probe_cond.assign(zent::kWorkAreaSize, 0);
    zent::CompileInfo info;
    // Compiled once against the variable CID instead of a number, so that read changes the
    // customer by setting the variable, with no new compile per probe.
    if (!zent::expr_compile(en, zent::kModeWhere, "ID = .CID", probe_cond.data(), probe_cond.size(), &info) ||
        !zent::cond_read(probe_cond.data(), info.size, probe))
      fail("condition");
  }

  // The view read whole, or under the command's condition for each probe.
  Result read(const std::vector<int32_t>* probes) {
    zent::Engine& en = *e;
    Result r;
    const double t0 = now();
    const zent::TableLayout l = zent::table_layout(en, view);
    zent::TableRow source(en, view);
    // Without probes the view is read once, whole; with them it is opened and closed once for each
    // probe.
    const size_t runs = probes ? probes->size() : 1;
    for (size_t k = 0; k < runs; ++k) {
      // Set before open_view, which is given the condition that refers to it.
      if (probes) zent::var_set_integer(en, "CID", (*probes)[k]);
      zent::ViewRead v;
      if (zent::open_view(en, v, zent::table_info_load(en, view), probes ? &probe : nullptr) != 2) fail("open_view");
      while (zent::view_next(en, v) == 1) {
        // The condition is tested again on each row delivered, so the count is right even if
        // open_view used it only to narrow the read, or not at all.
        if (probes) {
          source.set_row(v.row.data(), v.row_len);
          // Gives back whatever the test put in the temporary area, row by row, so that it cannot
          // pile up over a long read.
          const zent::TempMark mark = zent::temp_mark(en);
          const bool pass = zent::cond_test_row(en, probe, source) == zent::CondResult::True;
          zent::temp_reset(en, mark);
          if (!pass) continue;
        }
        ++r.count;
        // Adds AMOUNT and the customer's ID, the same sum as LiteJoin::read: customer 7 with
        // amount 250 adds 257. An order joined to the wrong customer changes it, though the count
        // stays the same.
        r.sum += column_int(l, 3, v.row.data()) + column_int(l, 0, v.row.data());
      }
      zent::close_view(en, v);
    }
    r.seconds = now() - t0;
    return r;
  }
};

// The same join in SQLite, loaded from the same rows. Loading, indexing and ANALYZE happen in the
// constructor, outside the timing.
struct LiteJoin {
  Lite db;
  LiteJoin(const std::string& dir, const Join& j) : db(dir + "/join.sqlite") {
    db.exec("CREATE TABLE cust (id INTEGER, region INTEGER)");
    db.exec("CREATE TABLE orders (no INTEGER, id INTEGER, amount INTEGER)");
    // One transaction for both tables; otherwise each INSERT would be a transaction of its own.
    db.exec("BEGIN");
    sqlite3_stmt* c = db.prepare("INSERT INTO cust VALUES (?, ?)");
    for (const auto& r : j.customers) {
      sqlite3_bind_int(c, 1, r[0]);
      sqlite3_bind_int(c, 2, r[1]);
      sqlite3_step(c);
      sqlite3_reset(c);
    }
    sqlite3_finalize(c);
    sqlite3_stmt* o = db.prepare("INSERT INTO orders VALUES (?, ?, ?)");
    for (const auto& r : j.orders) {
      // SQLite numbers parameters from 1, the vector from 0.
      for (int i = 0; i < 3; ++i) sqlite3_bind_int(o, i + 1, r[size_t(i)]);
      sqlite3_step(o);
      sqlite3_reset(o);
    }
    sqlite3_finalize(o);
    db.exec("COMMIT");
    // The indexes are made after the load, so the inserts need not maintain them, and ANALYZE then
    // gives the query planner statistics about them.
    db.exec("CREATE INDEX cust_id ON cust (id)");
    db.exec("CREATE INDEX orders_id ON orders (id)");
    db.exec("ANALYZE");
  }
  Result read(const std::vector<int32_t>* probes) {
    Result r;
    const double t0 = now();
    // Prepared once per read, inside the timing, and reused for all probes with a new value bound
    // each time.
    sqlite3_stmt* st = db.prepare(probes ? "SELECT c.id, o.amount FROM cust c JOIN orders o ON o.id = c.id WHERE c.id = ?"
                                         : "SELECT c.id, o.amount FROM cust c JOIN orders o ON o.id = c.id");
    const size_t runs = probes ? probes->size() : 1;
    for (size_t k = 0; k < runs; ++k) {
      if (probes) sqlite3_bind_int(st, 1, (*probes)[k]);
      while (sqlite3_step(st) == SQLITE_ROW) {
        ++r.count;
        r.sum += sqlite3_column_int(st, 1) + sqlite3_column_int(st, 0);
      }
      // A statement that has been stepped must be reset before another value can be bound to it.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    r.seconds = now() - t0;
    return r;
  }
};

// ---- computed columns ------------------------------------------------------------------------

Result zent_computed(const std::string& dir, const std::vector<std::vector<int32_t>>& rows) {
  // The caller passes the same directory for each pair, so the previous database has to go before
  // create_database.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto e = make_engine(dir);
  zent::Engine& en = *e;
  if (zent::create_database(en, "COMP") != 0) fail("create_database");
  // BOTH is built from two columns that are themselves computed, so it needs them first: A = 12
  // and B = 5 give TOTAL 60, SUMMED 17 and BOTH 43.
  const int t = zent::create_table(en, "T",
                                   {{"A", "", 1, 1, false}, {"B", "", 1, 1, false}, {"TOTAL", "A * B", 1, 1, false},
                                    {"SUMMED", "A + B", 1, 1, false}, {"BOTH", "TOTAL - SUMMED", 1, 1, false}},
                                   false);
  if (t < 0) fail("create_table with computed columns");
  zent::save_catalog(en);
  Result r;
  const double t0 = now();
  zent::ComputedList list;
  // The result must be 3, one for each column with an expression. Preparing the list is part of
  // the timed work.
  if (zent::prepare_computed(en, zent::table_info_load(en, t), list) != 3) fail("prepare_computed");
  append_rows(en, t, rows, &list);
  // Closed before the clock is read, so that what closing costs is counted.
  zent::close_database(en);
  r.seconds = now() - t0;
  // Untimed: the values stored.
  if (zent::open_database(en, "COMP", false) != 0) fail("open_database");
  const zent::TableLayout l = zent::table_layout(en, t);
  zent::RowCursor c;
  zent::scan_open(en, c, zent::table_info_load(en, t));
  while (zent::scan_next(en, c) == 1) {
    ++r.count;
    // Column 4 is BOTH. As it depends on TOTAL and SUMMED, an error in either normally shows in
    // this sum too.
    r.sum += column_int(l, 4, c.record + zent::kRowHeaderSize);
  }
  zent::close_database(en);
  return r;
}

Result lite_computed(const std::string& dir, const std::vector<std::vector<int32_t>>& rows) {
  std::filesystem::create_directories(dir);
  Result r;
  Lite db(dir + "/comp.sqlite");
  db.exec("CREATE TABLE t (a INTEGER, b INTEGER, total INTEGER AS (a * b) STORED, summed INTEGER AS (a + b) STORED, "
          "both INTEGER AS (total - summed) STORED)");
  // Starts after the table is made, as on zent's side, and covers the prepare, the inserts and the
  // COMMIT.
  const double t0 = now();
  db.exec("BEGIN");
  sqlite3_stmt* st = db.prepare("INSERT INTO t (a, b) VALUES (?, ?)");
  for (const auto& v : rows) {
    sqlite3_bind_int(st, 1, v[0]);
    sqlite3_bind_int(st, 2, v[1]);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  db.exec("COMMIT");
  r.seconds = now() - t0;
  // Untimed. Without rows, sum(both) is NULL, which sqlite3_column_int64 reads as 0, the same as
  // zent's sum for an empty table.
  sqlite3_stmt* q = db.prepare("SELECT count(*), sum(both) FROM t");
  sqlite3_step(q);
  r.count = sqlite3_column_int64(q, 0);
  r.sum = sqlite3_column_int64(q, 1);
  sqlite3_finalize(q);
  return r;
}

// ---- pairs -----------------------------------------------------------------------------------

template <class Z, class S>
void paired(const char* what, int pairs, Z&& z, S&& s) {
  // Expects pairs to be at least 1, since the median and the minimum are read from the ratios
  // without a test for an empty list; main sees to that.
  std::vector<double> ratios;
  double zmin = 0, smin = 0;
  for (int i = 0; i < pairs; ++i) {
    const Result a = z();
    const Result b = s();
    // Times are recorded only once both sides agree, so no ratio is printed for runs that found
    // different rows.
    if (a.count != b.count || a.sum != b.sum)
      fail(std::string(what) + ": zent " + std::to_string(a.count) + " rows (" + std::to_string(a.sum) + "), SQLite " +
           std::to_string(b.count) + " rows (" + std::to_string(b.sum) + ")");
    ratios.push_back(a.seconds / b.seconds);
    // The first pair sets the minimum, as 0 would otherwise always win. The two minimums may come
    // from different pairs, so their quotient need not equal the smallest ratio printed.
    zmin = i ? std::min(zmin, a.seconds) : a.seconds;
    smin = i ? std::min(smin, b.seconds) : b.seconds;
  }
  // Sorting serves both figures: the front is the smallest ratio, and the middle gives the median.
  // Five ratios use index 2; four use the mean of indexes 1 and 2.
  std::sort(ratios.begin(), ratios.end());
  const double median = ratios.size() % 2 ? ratios[ratios.size() / 2]
                                          : (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]) / 2;
  std::printf("%-44s zent %8.4f s  SQLite %8.4f s  ratio min %5.2f median %5.2f\n", what, zmin, smin, ratios.front(), median);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // The two sizes count only when both are given; with a single argument both defaults apply.
    const int32_t customers = argc > 2 ? std::atoi(argv[1]) : 10000;
    const int32_t orders = argc > 2 ? std::atoi(argv[2]) : 100000;
    // atoi gives 0 for text that is no number, which the floor turns into one pair.
    const int pairs = getenv("ZENT_BENCH_REPEAT") ? std::max(1, std::atoi(getenv("ZENT_BENCH_REPEAT"))) : 5;
    // The process number keeps the directories of simultaneous runs apart.
    const std::string base = std::string(getenv("ZENT_BENCH_DIR") ? getenv("ZENT_BENCH_DIR") : "/tmp") +
                             "/zent-bench-views-" + std::to_string(getpid());
    std::filesystem::create_directories(base + "/zent");
    std::filesystem::create_directories(base + "/sqlite");

    const Join j = make_join(customers, orders);
    ZentJoin zj(base + "/zent", j);
    LiteJoin lj(base + "/sqlite", j);
    std::printf("%d customers, %d orders; ratio = zent time / SQLite time, below 1 zent is faster\n", customers, orders);
    paired("view read whole", pairs, [&] { return zj.read(nullptr); }, [&] { return lj.read(nullptr); });
    paired("view read, equality on a customer (x1000)", pairs, [&] { return zj.read(&j.probes); },
           [&] { return lj.read(&j.probes); });

    std::vector<std::vector<int32_t>> rows;
    bench::Rng rng(7);
    // Values stay below 10000, so A * B is at most 99980001 and fits a 32-bit INTEGER. The braces
    // fix the order of the two draws.
    for (int32_t i = 0; i < orders; ++i) rows.push_back({int32_t(rng() % 10000), int32_t(rng() % 10000)});
    // The zent side clears and reuses one directory, whereas the SQLite side gets a name with a
    // fresh random number for each pair.
    paired("append with 3 computed columns", pairs, [&] { return zent_computed(base + "/zc", rows); },
           [&] { return lite_computed(base + "/lc" + std::to_string(rng()), rows); });
    std::filesystem::remove_all(base);
    return 0;
  } catch (const std::exception& x) {
    std::fprintf(stderr, "bench_views: %s\n", x.what());
    return 1;
  }
}
