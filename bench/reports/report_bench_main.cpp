// A stored report beside SQLite and Python, in one run, on the same generated rows: 1M rows
// in 100 groups, ordered by group and name, a detail line per row, a sum and an average per
// group and a grand total, written to a file. The peer is a Python program that runs the
// same ORDER BY query through its sqlite3 module and writes the same lines (CR LF, 1Ah at
// the end); its file must equal the report's byte for byte. The ORDER BY query alone in C
// is shown for reference. Pairs of runs alternate ZENT_BENCH_REPEAT times (default 3); the
// minimum and median of the ratios are printed, as rows per second.
//   bench_reports [rows] [python-script]
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/reports.h"
#include "console/console.h"
#include "engine/engine.h"
#include "platform/bytes.h"
#include "platform/os.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/table_info.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace {

// Seconds from an arbitrary starting point: only the difference of two calls has a meaning.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

struct Row {
  std::string dept, name;
  int32_t amt;
};

// The fixed seed makes the rows the same on each run with the same `n`. One vector fills both
// databases, which the byte comparison of the two outputs depends on.
std::vector<Row> make_rows(int n) {
  std::mt19937 rng(20261225);
  std::vector<Row> rows;
  rows.reserve(size_t(n));
  char buf[16];
  for (int i = 0; i < n; ++i) {
    // 100 groups, G000 to G099. The group and the amount are drawn in separate statements, which
    // fixes the order of the draws.
    std::snprintf(buf, sizeof buf, "G%03u", unsigned(rng() % 100));
    std::string dept = buf;
    // The row number makes each name unique, so sorting by group and name has no ties and both
    // sides must write the lines in one and the same order. The zero padding makes text order
    // match number order: N0000009 sorts before N0000010.
    std::snprintf(buf, sizeof buf, "N%07d", i);
    rows.push_back(Row{dept, buf, int32_t(rng() % 1000)});
  }
  return rows;
}

// The report's definition, one string per row of REPORTS, in this order. The peer script writes
// the same lines by its own code, so a change to the layout here needs the matching change there,
// or the comparison in main fails.
const std::vector<std::string> kDefinition = {
    "T", "PAGESIZE 0", "VARIABLE", "1 GSUM = SUM OF AMT", "1 GAVE = AVE AMT", "1 TOTAL = SUM OF AMT",
    "BREAK ITEM 1 DEPT", "LAYOUT", "DEPT    1 1 4 1 0", "NAME    1 6 10 1 0", "AMT     1 17 10 1 0",
    "DEPT    2 1 4 1 0", "GSUM    2 17 10 1 0", "GAVE    2 28 10 1 0", "TOTAL   3 17 10 1 0", "RESET 2 GSUM GAVE",
    "DETAIL", " ", "BREAK FOOTING 1", "      sum", "REPORT FOOTING", " total"};

// Holds an engine with the filled database REP open, so that run() can be repeated on it without
// paying for the setup again.
struct Zent {
  std::unique_ptr<zent::Engine> e;
  std::string dir;
  // Everything here happens before any clock starts: the database and its two tables are made,
  // filled and saved once for all rounds.
  Zent(const std::string& d, const std::vector<Row>& rows) : e(std::make_unique<zent::Engine>()), dir(d) {
    zent::Engine& en = *e;
    en.opts.headless = true;
    if (!zent::values_init(en, zent::StoreSizes{})) fail("values_init");
    if (!zent::os_init(en.os, {{'C', dir}}).empty()) fail("os_init");
    en.console.script_keys = true;
    en.vm.frames[0].temp_mark = zent::temp_mark(en);
    en.vm.call_code_depth = 1;
    en.vm.expect_type[0] = zent::kAnyType;
    if (zent::create_database(en, "REP") != 0) fail("create_database");
    const int t = zent::create_table(en, "T", {{"DEPT", "", 3, 4, false}, {"NAME", "", 3, 10, false}, {"AMT", "", 1, 1, false}}, false);
    const int r = zent::create_table(en, "REPORTS", {{"RNAME", "", 3, 8, false}, {"RDATA", "", 3, 80, false}}, false);
    if (t < 0 || r < 0) fail("create_table");
    // The amount is written as a 32-bit number straight at its column's offset, while the two
    // texts go through row_store_chars.
    append(t, rows.size(), [&](size_t i, const zent::TableLayout& l, uint8_t* row, size_t& len) {
      zent::row_store_chars(en, l, 0, row, len, rows[i].dept);
      zent::row_store_chars(en, l, 1, row, len, rows[i].name);
      zent::wr32(row + l.columns[2].offset, uint32_t(rows[i].amt));
    });
    // Files each definition line under the name SALES, the name run() asks for.
    append(r, kDefinition.size(), [&](size_t i, const zent::TableLayout& l, uint8_t* row, size_t& len) {
      zent::row_store_chars(en, l, 0, row, len, "SALES");
      zent::row_store_chars(en, l, 1, row, len, kDefinition[i]);
    });
    zent::save_catalog(en);
  }
  // Adds `n` rows to table `t` through one append stream. `fill` writes the columns of row `i` and
  // gets the length by reference, so it can change the length that insert_row then uses. The
  // table's info is carried through the whole loop and stored once at the end, after the stream is
  // closed.
  template <class Fill>
  void append(int t, size_t n, Fill fill) {
    zent::Engine& en = *e;
    zent::TableInfo info = zent::table_info_load(en, t);
    const zent::TableLayout l = zent::table_layout(en, t);
    zent::AppendStream s;
    zent::open_append(en, s, info);
    std::vector<uint8_t> row(zent::kRecordBufferSize);
    for (size_t i = 0; i < n; ++i) {
      // The buffer is reused, so each row has to be initialised again before its columns are
      // filled.
      size_t len = zent::row_init(l, row.data());
      fill(i, l, row.data(), len);
      zent::insert_row(en, info, s, row.data(), len);
    }
    zent::close_append(en, s);
    zent::table_info_store(en, info);
  }
  // Times one report from opening the output to closing it, so finishing the file counts as part
  // of the work. `out` is a plain file name that ends up in the engine's directory, where main
  // reads it.
  double run(const std::string& out) {
    zent::Engine& en = *e;
    const double t0 = now();
    zent::select_output(en, out);
    // Cleared first, so that the check below sees only an error raised by this report.
    en.vm.pending_error = 0;
    zent::op_print_report(en, zent::ReportOperands{zent::Name{"SALES", false}, {{"DEPT", false}, {"NAME", false}}, {}});
    zent::close_output(en);
    const double t1 = now();
    // Tested after the second clock reading; a report that ended with an error gives no time at
    // all.
    if (en.vm.pending_error != 0) fail("report: message " + std::to_string(en.vm.pending_error));
    return t1 - t0;
  }
};

// When SQLite supplies no message, the statement itself is put into the error text.
void sqlite_exec(sqlite3* db, const char* s) {
  char* err = nullptr;
  if (sqlite3_exec(db, s, nullptr, nullptr, &err) != SQLITE_OK) fail(std::string("sqlite: ") + (err ? err : s));
}

// Builds the peer's database once, untimed. The table has no index, so the ORDER BY query has to
// sort the rows itself.
void make_sqlite(const std::string& path, const std::vector<Row>& rows) {
  // A table left in an old file would make CREATE TABLE fail.
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("sqlite open");
  // Gives up rollback and syncing for a faster load; nothing is lost by it, as the file is made
  // anew from `rows` on each start.
  sqlite_exec(db, "PRAGMA journal_mode=OFF");
  sqlite_exec(db, "PRAGMA synchronous=OFF");
  sqlite_exec(db, "CREATE TABLE t (dept TEXT, name TEXT, amt INTEGER)");
  // One transaction around all inserts; without it each INSERT would be a transaction of its own.
  sqlite_exec(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?)", -1, &st, nullptr);
  for (const Row& r : rows) {
    // SQLITE_STATIC tells SQLite not to copy the text. That holds because `rows` stays unchanged
    // until the statement is finalized.
    sqlite3_bind_text(st, 1, r.dept.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, r.name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(st, 3, r.amt);
    if (sqlite3_step(st) != SQLITE_DONE) fail("sqlite insert");
    // A stepped statement must be reset before new values can be bound to it.
    sqlite3_reset(st);
  }
  // sqlite3_close refuses to close a connection that still has an unfinalized statement.
  sqlite3_finalize(st);
  sqlite_exec(db, "COMMIT");
  sqlite3_close(db);
}

// The ORDER BY query alone, its rows stepped through.
double sqlite_query(const std::string& path, int64_t& checksum) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("sqlite open");
  // Opening the file is left out of the time; preparing, sorting and stepping are in it.
  const double t0 = now();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT dept, name, amt FROM t ORDER BY dept, name", -1, &st, nullptr);
  checksum = 0;
  while (sqlite3_step(st) == SQLITE_ROW) checksum += sqlite3_column_int(st, 2);
  sqlite3_finalize(st);
  const double t1 = now();
  sqlite3_close(db);
  return t1 - t0;
}

// Runs the peer as a separate process through the shell, so its time includes starting Python and
// writing the output file.
double python(const std::string& script, const std::string& db, const std::string& out) {
  const std::string cmd = "python3 '" + script + "' '" + db + "' '" + out + "'";
  const double t0 = now();
  if (std::system(cmd.c_str()) != 0) fail("python peer failed");
  return now() - t0;
}

// Binary mode keeps the CR LF pairs and the final 1Ah as they are. A file that cannot be opened
// gives an empty string.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Works on a copy. An odd count gives the middle value, an even one the mean of the middle two: 1,
// 2, 4, 9 gives 3.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    // The default path is relative, so it is found only when the program starts in the directory
    // that holds bench.
    const std::string script = argc > 2 ? argv[2] : "bench/reports/peer.py";
    const char* rep = std::getenv("ZENT_BENCH_REPEAT");
    // At least one round, also for 0 or text that is not a number, so that the minimum and median
    // below never get an empty list.
    const int repeat = rep ? std::max(1, std::atoi(rep)) : 3;
    const char* base = std::getenv("ZENT_BENCH_DIR");
    const std::string dir = std::string(base ? base : "/tmp") + "/zent-bench-reports";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::vector<Row> rows = make_rows(n);
    Zent z(dir, rows);
    const std::string lite = dir + "/peer.sqlite";
    make_sqlite(lite, rows);

    std::vector<double> ratio_py, ratio_q, zt, pt, qt;
    // Each round measures the report, then the peer, then the bare query, so the ratios pair times
    // taken close together.
    for (int i = 0; i < repeat; ++i) {
      const double a = z.run("REPORT.TXT");
      const double b = python(script, lite, dir + "/peer.txt");
      int64_t checksum = 0;
      const double c = sqlite_query(lite, checksum);
      // Compared in each round, after all three times are taken, so reading the files back adds to
      // none of them. A single differing byte ends the benchmark without figures.
      if (file_bytes(dir + "/REPORT.TXT") != file_bytes(dir + "/peer.txt")) fail("the report and the peer's lines differ");
      zt.push_back(a);
      pt.push_back(b);
      qt.push_back(c);
      ratio_py.push_back(b / a);  // > 1: zent is faster
      // Peer time over zent time, so it reads as a speed: 2 s for the report and 5 s for the query
      // give 2.5.
      ratio_q.push_back(c / a);
    }
    // Turns a time into a rate: 1000000 rows in 0.5 s are 2000000 rows/s. It is given the shortest
    // times, so the rates printed are the best ones.
    auto rps = [&](double s) { return double(n) / s; };
    std::printf("report over %d rows, 100 groups, sum and average per group, grand total, detail lines to a file\n", n);
    std::printf("  zent report           %10.0f rows/s (min time %.3f s, median %.3f s)\n", rps(*std::min_element(zt.begin(), zt.end())),
                *std::min_element(zt.begin(), zt.end()), median(zt));
    std::printf("  Python + SQLite       %10.0f rows/s (min time %.3f s, median %.3f s), same bytes\n",
                rps(*std::min_element(pt.begin(), pt.end())), *std::min_element(pt.begin(), pt.end()), median(pt));
    std::printf("  SQLite ORDER BY alone %10.0f rows/s (min time %.3f s, median %.3f s)\n", rps(*std::min_element(qt.begin(), qt.end())),
                *std::min_element(qt.begin(), qt.end()), median(qt));
    // The minimum here is the round that went worst for zent, not the quotient of the two shortest
    // times.
    std::printf("  speed zent / (Python + SQLite): min %.2f, median %.2f (above 1: zent faster)\n",
                *std::min_element(ratio_py.begin(), ratio_py.end()), median(ratio_py));
    std::printf("  speed zent / (SQLite query alone): min %.2f, median %.2f\n",
                *std::min_element(ratio_q.begin(), ratio_q.end()), median(ratio_q));
    // The engine goes before the directory, because its database files lie in there.
    z.e.reset();
    std::filesystem::remove_all(dir);
    return 0;
  } catch (const std::exception& x) {
    // After a failure the directory is left in place; the next start deletes it.
    std::fprintf(stderr, "bench_reports: %s\n", x.what());
    return 1;
  }
}
