// LOAD, BACKUP and the restore beside the sqlite3 shell: 1M CSV rows of five types loaded
// (against .import), the database dumped (against .dump) and the dump read into a new
// database (against the shell reading its dump). SQLite runs with journal_mode=OFF and
// synchronous=OFF, as zent writes without syncing; each side does its work in one go.
//
//   bench_exchange [rows] [runs]     default 1000000 rows, 3 paired runs (alternating sides)
//   ZENT_BENCH_DIR=dir               where the files are made (default: $TMPDIR or /tmp)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "engine/engine.h"
#include "exchange/dump.h"
#include "exchange/load_commands.h"
#include "exchange/restore.h"
#include "platform/os.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/table_info.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Builds an engine whose drive C is `dir`, so the bare file names used below resolve there.
// Returns null when the values or the drive cannot be set up. Screen, messages and the Esc check
// are off, which keeps them out of the timings.
std::unique_ptr<zent::Engine> engine(const std::string& dir) {
  auto e = std::make_unique<zent::Engine>();
  e->opts.headless = true;
  if (!zent::values_init(*e, zent::StoreSizes{})) return nullptr;
  if (!zent::os_init(e->os, {{'C', dir}}).empty()) return nullptr;
  e->console.script_keys = true;
  e->console.screen_on = false;
  e->vm.show_messages = false;
  e->vm.esc_check = false;
  e->vm.call_code_depth = 1;
  e->vm.frames[0].temp_mark = zent::temp_mark(*e);
  return e;
}

// The fixed seed makes repeated runs of one build load the same data. Days stop at 28 so that each
// date exists in its month, and years run from 1950 to 2019.
void write_csv(const std::string& path, int rows) {
  std::mt19937_64 rng(20261225);
  std::ofstream out(path, std::ios::binary);
  char buf[160];
  for (int i = 1; i <= rows; ++i) {
    const int n = std::snprintf(buf, sizeof buf, "%d,\"item %llu\",%llu.%02llu,%02llu/%02llu/%04llu,%llu.%02llu\n", i,
                                (unsigned long long)(rng() % 1000000), (unsigned long long)(rng() % 10000),
                                (unsigned long long)(rng() % 100), (unsigned long long)(1 + rng() % 12),
                                (unsigned long long)(1 + rng() % 28), (unsigned long long)(1950 + rng() % 70),
                                (unsigned long long)(rng() % 100000), (unsigned long long)(rng() % 100));
    out.write(buf, n);
  }
}

int shell(const std::string& script, const std::string& db, const std::string& dir) {
  const std::string file = dir + "/script.sql";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before the shell reads it.
  std::ofstream(file) << script;
  return std::system(("sqlite3 " + db + " < " + file + " > /dev/null").c_str());
}

// Each run appends one time to each vector; report() pairs the two sides by index, so both must
// have done the same number of runs.
struct Times {
  std::vector<double> load, dump, restore;
};

// Times load, dump and restore in turn, each working on the result of the one before. Failed row
// checks are only printed to stderr; the run goes on and its times still count.
void run_zent(const std::string& dir, const std::string& csv, int rows, Times& t) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The engine sees only its own directory as drive C, so the CSV is copied there, before any
  // clock starts.
  fs::copy_file(csv, dir + "/DATA.CSV");
  {
    // This scope destroys the first engine before its dump is moved and a second engine is made.
    auto e = engine(dir);
    zent::create_database(*e, "DB");
    zent::create_table(*e, "T", {{"ID", "", 1, 1, false}, {"NAME", "", 3, 20, false}, {"PRICE", "", 7, 1, false},
                                 {"DAY", "", 4, 1, false}, {"AMT", "", 6, 1, false}},
                       false);
    zent::LoadFileRequest r;
    r.table = "T";
    r.file = "DATA.CSV";
    // Creating the database and table is not timed, but closing the database is, so work left
    // until the close counts as part of the load.
    auto start = Clock::now();
    zent::load_file(*e, r);
    zent::close_database(*e);
    t.load.push_back(seconds_since(start));
    // The database is opened again to check the stored row count, after the load time has been
    // taken.
    int table = -1;
    zent::open_database(*e, "DB", false);
    if (zent::find_table(*e, "T", &table) != zent::kTableFound || zent::table_info_load(*e, table).row_count != rows)
      std::fprintf(stderr, "zent load: the rows did not all load\n");
    if (e->vm.pending_error) std::fprintf(stderr, "zent load: error %d\n", e->vm.pending_error);

    start = Clock::now();
    zent::select_output(*e, "DUMP.TXT");
    zent::backup_database(*e, zent::DumpRequest{});
    // The output is closed inside the timed span, so the dump's time includes finishing the file.
    zent::close_output(*e);
    t.dump.push_back(seconds_since(start));
    zent::close_database(*e);
  }
  // The restore gets a directory of its own holding only the dump, so the original DB files are
  // not there to meet the new ones.
  const std::string to = dir + "/restored";
  fs::create_directories(to);
  fs::rename(dir + "/DUMP.TXT", to + "/DUMP.TXT");
  auto e = engine(to);
  std::string error;
  // The keys are queued before the restore starts, because nobody is at the keyboard to answer it;
  // engine() has switched the console to scripted keys.
  zent::parse_key_script("[Enter]E[Enter]", e->console.script.keys, error);
  const auto start = Clock::now();
  zent::restore_database(*e, "DUMP.TXT");
  zent::close_database(*e);
  t.restore.push_back(seconds_since(start));
  // The restored table holds every row.
  zent::open_database(*e, "DB", true);
  int table = -1;
  if (zent::find_table(*e, "T", &table) != zent::kTableFound || zent::table_info_load(*e, table).row_count != rows)
    std::fprintf(stderr, "zent restore: the rows did not all come back\n");
  zent::close_database(*e);
}

// Does the same three steps through the sqlite3 shell. Each step is a new process, so its time
// includes starting the shell and opening the database.
void run_sqlite(const std::string& dir, const std::string& csv, Times& t) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string pragmas = "PRAGMA journal_mode=OFF;\nPRAGMA synchronous=OFF;\n";
  auto start = Clock::now();
  shell(pragmas + "CREATE TABLE t(id INTEGER, name TEXT, price REAL, day TEXT, amt NUMERIC);\n.mode csv\n.import " + csv +
            " t\n",
        dir + "/db.sqlite", dir);
  t.load.push_back(seconds_since(start));
  start = Clock::now();
  // .output sends the dump to a file, since shell() discards standard output.
  shell(".output " + dir + "/dump.sql\n.dump\n", dir + "/db.sqlite", dir);
  t.dump.push_back(seconds_since(start));
  start = Clock::now();
  shell(pragmas + ".read " + dir + "/dump.sql\n", dir + "/new.sqlite", dir);
  t.restore.push_back(seconds_since(start));
}

double minimum(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
// Sorts its own copy, so the caller's run order and pairing survive. For an even count it takes
// the upper middle value: the third smallest of four. The vector must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Ratios are taken run by run, then reduced, so the median ratio can differ from the ratio of the
// two medians shown. A pair of 2 s and 4 s gives 0.50.
void report(const char* what, const std::vector<double>& z, const std::vector<double>& s) {
  std::vector<double> ratio;
  for (size_t i = 0; i < z.size(); ++i) ratio.push_back(z[i] / s[i]);
  std::printf("%-8s zent %7.3f s  sqlite3 %7.3f s  ratio min %.2f median %.2f\n", what, median(z), median(s),
              minimum(ratio), median(ratio));
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  // ZENT_BENCH_DIR wins over TMPDIR, and /tmp is the last resort.
  const char* base = std::getenv("ZENT_BENCH_DIR") ? std::getenv("ZENT_BENCH_DIR")
                                                   : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  const std::string root = std::string(base) + "/zent-bench-exchange";
  fs::create_directories(root);
  // The CSV lies beside the two working directories, not in them, because each run deletes its own
  // directory first.
  const std::string csv = root + "/data.csv";
  write_csv(csv, rows);
  Times z, s;
  for (int i = 0; i < runs; ++i) {
    // The side that goes first changes with each run, so that effects of order, such as a warm
    // file cache, do not always favour the same one. With 3 runs zent starts the first and third.
    if (i % 2 == 0) {
      run_zent(root + "/zent", csv, rows, z);
      run_sqlite(root + "/sqlite", csv, s);
    } else {
      run_sqlite(root + "/sqlite", csv, s);
      run_zent(root + "/zent", csv, rows, z);
    }
  }
  std::printf("%d rows, %d paired runs (zent / sqlite3; below 1 zent is faster)\n", rows, runs);
  report("LOAD", z.load, s.load);
  report("BACKUP", z.dump, s.dump);
  report("restore", z.restore, s.restore);
  fs::remove_all(root);
  return 0;
}
