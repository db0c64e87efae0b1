// BROWSE beside SQLite: the table editor over the storage benchmark's rows with a condition and
// a sort, headless, driven by a key script: the time to the first screen (the command started,
// its rows selected and sorted, the first screen drawn, then Esc) and the time to the end (PgDn
// until the last row shows, then Esc). SQLite's side: the first screen is the query with
// ORDER BY ... LIMIT 4, one screen (its top-N sort); the end is the ordered query read to its last
// row in pages of a screen from one statement (what a held cursor costs; paging with OFFSET or a key range
// would re-run the sort on every page). Every column of every row shown is read on both sides.
// Runs alternate between the two sides; minimum and median of each and their ratios zent /
// SQLite are printed.
//
//   bench_browse [rows]        default 1000000
//   ZENT_BENCH_REPEAT=n        paired runs (default 3)
//   ZENT_BENCH_DIR=dir         where the databases are made (default: $TMPDIR or /tmp)
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/storage/bench_data.h"
#include "bench/storage/sqlite_side.h"
#include "bench/storage/zent_side.h"
#include "console/keys.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "expr/compiler/compiler.h"
#include "platform/bytes.h"
#include "screens/table_editor.h"

namespace {

constexpr uint64_t kRowSeed = 20240601;
// Rows on one screen of the table editor at page length 20: a row area of 17 lines, and MEMO
// (a NOTE, 60 characters in 15 columns) makes every row 4 lines high.
constexpr int kPage = 4;
constexpr const char* kCondition = "AMOUNT < 1000";
constexpr const char* kSqlWhere = "SELECT id, name, amount, day, memo FROM rows WHERE amount < 1000 "
                                  "ORDER BY name COLLATE NOCASE";

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// zent: one BROWSE run with `pgdn` PgDn keys and a final Esc.
double run_zent(zent::Engine& e, const zent::TableEditorRequest& r, int pgdn) {
  e.console.script.keys.assign(size_t(pgdn), zent::ScriptKey{zent::KEY_PGDN});
  e.console.script.keys.push_back(zent::ScriptKey{zent::KEY_ESC});
  e.console.script.pos = 0;
  e.vm.pending_error = 0;
  bench::Stopwatch w;
  zent::run_table_editor(e, r);
  const double s = w.seconds();
  if (e.vm.pending_error != 0) throw std::runtime_error("zent: BROWSE ended with " + std::to_string(e.vm.pending_error));
  if (e.console.script.pos != e.console.script.keys.size()) throw std::runtime_error("zent: BROWSE ended early");
  return s;
}

// SQLite: the rows of the ordered query, at most `limit` (0: all), every column read. The rows.
int64_t run_sqlite(sqlite3* db, const std::string& sql, double& seconds) {
  bench::Stopwatch w;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
  int64_t n = 0, sum = 0;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    sum += sqlite3_column_int64(st, 0) + sqlite3_column_bytes(st, 1) + sqlite3_column_int64(st, 3);
    (void)sqlite3_column_double(st, 2);
    (void)sqlite3_column_text(st, 4);
    ++n;
  }
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
  sqlite3_finalize(st);
  seconds = w.seconds();
  if (sum == -1) std::printf(" ");  // the columns are read, not optimised away
  return n;
}

void report(const char* what, const std::vector<double>& zt, const std::vector<double>& st) {
  const double zmin = *std::min_element(zt.begin(), zt.end()), smin = *std::min_element(st.begin(), st.end());
  const double zmed = median(zt), smed = median(st);
  std::printf("  %-34s %9.4f %9.4f %9.4f %9.4f %7.2f %7.2f\n", what, zmin, zmed, smin, smed, zmin / smin, zmed / smed);
  std::fflush(stdout);
}

void run_size(int32_t rows, int repeats) {
  const char* base_env = getenv("ZENT_BENCH_DIR");
  const std::string base = std::string(base_env ? base_env : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp")) +
                           "/zent-browse-XXXXXX";
  std::vector<char> tmpl(base.begin(), base.end());
  tmpl.push_back('\0');
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a directory for the databases");
  const std::filesystem::path dir(tmpl.data());
  struct Cleanup {
    std::filesystem::path p;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(p, ec);
    }
  } cleanup{dir};
  std::filesystem::create_directory(dir / "zent");
  std::filesystem::create_directory(dir / "sqlite");

  const std::vector<bench::GenRow> data = bench::generate_rows(rows, kRowSeed);
  bench::ZentSide z;
  bench::SqliteSide s;
  z.create((dir / "zent").string());
  s.create((dir / "sqlite").string());
  z.append(data);
  s.append(data);
  zent::Engine& e = z.engine();
  e.values.settings.temp_beside_db = true;
  e.console.bell = false;
  e.console.page_lines = 20;

  zent::TableEditorRequest r;
  r.browse = true;
  r.table = "ROWS";
  r.columns = {{"all", 0}};
  r.order = {zent::SortBy{"NAME", false}};
  std::vector<uint8_t> area(zent::kWorkAreaSize);
  zent::CompileInfo info;
  if (!zent::expr_compile(e, zent::kModeWhere, kCondition, area.data(), area.size(), &info))
    throw std::runtime_error("zent: the condition does not compile");
  r.where_header = zent::rd16(area.data() + 3);
  r.where.assign(area.begin() + 5, area.begin() + 2 + zent::rd16(area.data()));

  double t = 0;
  const int64_t selected = run_sqlite(s.handle(), kSqlWhere, t);
  const int pages = int((selected + kPage - 1) / kPage);
  std::printf("BROWSE, %d rows, %lld selected (%s, sorted on NAME), %d screens; %d paired runs, alternating;\n"
              "ratio = zent / SQLite (below 1: zent faster)\n",
              rows, (long long)selected, kCondition, pages, repeats);
  std::printf("  %-34s %9s %9s %9s %9s %7s %7s\n", "phase", "zent min", "zent med", "SQL min", "SQL med", "r(min)",
              "r(med)");
  std::vector<double> zfirst, sfirst, zend, send;
  for (int i = 0; i < repeats; ++i) {
    zfirst.push_back(run_zent(e, r, 0));
    run_sqlite(s.handle(), std::string(kSqlWhere) + " LIMIT " + std::to_string(kPage), t);
    sfirst.push_back(t);
    zend.push_back(run_zent(e, r, pages));
    if (run_sqlite(s.handle(), kSqlWhere, t) != selected) throw std::runtime_error("SQLite: another row count");
    send.push_back(t);
  }
  report("first screen", zfirst, sfirst);
  report("to the end by PgDn", zend, send);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const char* rep = getenv("ZENT_BENCH_REPEAT");
    const int repeats = rep ? std::max(1, int(std::strtol(rep, nullptr, 10))) : 3;
    const int32_t rows = argc > 1 ? int32_t(std::strtol(argv[1], nullptr, 10)) : 1000000;
    if (rows < 100 || rows > 5000000) throw std::runtime_error("the row count must lie in 100..5000000");
    run_size(rows, repeats);
  } catch (const zent::ProgramEnd& end) {
    std::fprintf(stderr, "bench_browse: zent ended with exit code %d\n", end.exit_code);
    return 1;
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "bench_browse: %s\n", ex.what());
    return 1;
  }
  return 0;
}
