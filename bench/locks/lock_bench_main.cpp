// The cost of the multi-user protocol: the same work done by one engine with the database open
// single-user and open multi-user (locks, reloads, catalog entries written at once, counters
// bumped on disk), in one run, paired and alternating. Prints min and median of each side and
// the ratio multi-user / single-user.
//
//   bench_locks [rows]            rows for BUILD KEY and the appends (default 100000)
//   ZENT_BENCH_PAIRS=n            pairs of runs (default 7)
//   ZENT_BENCH_DIR=dir            where the databases are made (default: $TMPDIR or /tmp)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/bytes.h"
#include "platform/os.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/table_info.h"
#include "storage/definitions/definitions.h"
#include "storage/keys/keys.h"
#include "storage/locks/command_locks.h"
#include "storage/locks/locks.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace {

using zent::Engine;

// Ends the benchmark on the first failed step: main catches the exception, prints its text and
// returns 1, so no figures are printed for a phase that broke.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// The first variable that exists wins, ZENT_BENCH_DIR before TMPDIR. Only a missing variable moves
// on to the next choice.
std::string base_dir() {
  if (const char* d = getenv("ZENT_BENCH_DIR")) return d;
  if (const char* d = getenv("TMPDIR")) return d;
  return "/tmp";
}

// Makes a headless engine whose drive C is `dir`, with no database open yet. The mode is only a
// setting here; it has to be in place before open_db, which opens the database and compares the
// mode that resulted.
std::unique_ptr<Engine> engine_on(const std::string& dir, bool multi) {
  auto e = std::make_unique<Engine>();
  e->opts.headless = true;
  if (!zent::values_init(*e, zent::StoreSizes{})) fail("values_init");
  if (!zent::os_init(e->os, {{'C', dir}}).empty()) fail("os_init");
  e->console.script_keys = true;
  e->vm.frames[0].temp_mark = zent::temp_mark(*e);
  e->values.settings.multi_user = multi;
  return e;
}

// Comparing the mode after the open keeps a database that opened in the other mode from being
// timed under the wrong heading.
void open_db(Engine& e, bool multi) {
  if (zent::open_database(e, "DB", false) != 0) fail("open_database");
  if (e.storage.multi_user != multi) fail("the multi-user mode did not take");
}

// A command's frame as the commands take it: its start, the table lock, the database lock
// given back; `work`; the command's end.
void command(Engine& e, const zent::CommandLock& lock, int table, const std::function<void()>& work) {
  // A non-zero result from either lock call ends the run, so `work` never starts without its
  // locks.
  if (zent::command_lock_start(e, lock) != 0) fail(std::string(lock.name) + ": start");
  // A negative table number skips the table lock.
  if (table >= 0 && zent::lock_table(e, lock.name, table) != 0) fail(std::string(lock.name) + ": table lock");
  zent::end_command(e);
  work();
  zent::storage_command_end(e, true);
}

// Appends `rows` rows in commands of `per_command`.
void append_rows(Engine& e, int table, int rows, int per_command) {
  // The layout is read once for all commands, since appending rows does not change the columns.
  const zent::TableLayout l = zent::table_layout(e, table);
  uint8_t r[zent::kMaxRowLength];
  for (int done = 0; done < rows; done += per_command) {
    // The table's info is loaded after the table lock is taken and stored before the command ends,
    // so each command starts from the counters the previous one left. This load and store is
    // repeated per command and is part of what is measured.
    command(e, zent::kLockAppend, table, [&] {
      zent::TableInfo t = zent::table_info_load(e, table);
      zent::AppendStream s;
      zent::open_append(e, s, t);
      // The last command may be short: with 250 rows and 100 a command, `done` takes 0, 100 and
      // 200, and the third command adds rows 200 to 249.
      for (int i = done; i < std::min(rows, done + per_command); ++i) {
        size_t len = zent::row_init(l, r);
        // Spreads the IDs so that they do not arrive in ascending order. With 100000 rows, i = 13
        // gives 102947 % 100000 = 2947. 7919 is prime, so each ID below `rows` comes up once
        // unless `rows` is a multiple of it.
        zent::wr32(r, uint32_t((i * 7919) % rows));
        zent::row_store_chars(e, l, 1, r, len, "name" + std::to_string(i % 1000));
        zent::insert_row(e, t, s, r, len);
      }
      zent::close_append(e, s);
      zent::table_info_store(e, t);
    });
  }
}

// A fresh directory with database DB of one table T (ID, NAME).
std::string fresh_db(const std::string& name) {
  // The name is fixed per phase and mode, so what an earlier run left there is deleted first and
  // each call starts with an empty table T.
  const std::string dir = base_dir() + "/zent-lock-bench-" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto e = engine_on(dir, false);
  if (zent::create_database(*e, "DB") != 0) fail("create_database");
  // T gets table number 0 in the new database, which is the number the phases pass for it.
  if (zent::create_table(*e, "T", {{"ID", "", 1, 1, false}, {"NAME", "", 3, 12, false}}, false) < 0)
    fail("create_table");
  // The database is made single-user and closed again, so that a phase can reopen the files in the
  // mode it measures.
  zent::close_database(*e);
  return dir;
}

// The steady clock does not jump when the system time is set, so the difference is a true
// duration.
double seconds_of(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One measured piece of work. `setup` must leave an engine in main's `current`, and `run` must
// leave a database open there, because main closes it after the clock has stopped.
struct Phase {
  std::string what;
  std::function<void(bool multi)> setup;  // not timed
  std::function<void(bool multi)> run;    // timed
};

// Sorts its own copy, so the caller's times keep their order. An even count averages the middle
// two: 1, 2, 4, 9 gives 3. The list must not be empty, which the check for at least one pair
// ensures.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int pairs = getenv("ZENT_BENCH_PAIRS") ? std::atoi(getenv("ZENT_BENCH_PAIRS")) : 7;
    // Text that is not a number becomes 0 and is refused here too. The lower limit also leaves the
    // last phase, which uses a tenth of the rows, at least 100 of them.
    if (rows < 1000 || pairs < 1) fail("usage: bench_locks [rows >= 1000]");

    // BUILD KEY works on one database of `rows` rows made once.
    const std::string keyed = fresh_db("key");
    {
      auto e = engine_on(keyed, false);
      open_db(*e, false);
      append_rows(*e, 0, rows, 1000);
      zent::close_database(*e);
    }
    // The phases' lambdas hold these two by reference: `setup` fills them and `run` uses them, so
    // they must be declared before the list and outlive it.
    std::unique_ptr<Engine> current;
    std::string dir;

    const std::vector<Phase> phases = {
        {"BUILD KEY of " + std::to_string(rows) + " rows",
         [&](bool multi) {
           // Both modes open the same files, and nothing restores them between runs, so each run
           // builds the key again over the same rows.
           current = engine_on(keyed, multi);
           open_db(*current, multi);
         },
         [&](bool) {
           int column = -1;
           if (zent::find_column(*current, "ID", 0, &column) != 1) fail("find_column");
           command(*current, zent::kLockBuildKey, 0, [&] {
             if (zent::build_key(*current, 0, column) != 1) fail("build_key");
           });
         }},
        {"100 definition blocks (50 tables in each of two databases)",
         [&](bool multi) {
           // Each mode has its own directory, made anew for each run, so the tables defined by one
           // run are gone before the next.
           dir = fresh_db(multi ? "def-m" : "def-s");
           // The copy of the last run must go first: without options, std::filesystem::copy
           // reports an error when a target file already exists.
           std::filesystem::remove_all(dir + "-2");
           std::filesystem::copy(dir, dir + "-2");
           current = engine_on(dir, multi);
         },
         [&](bool multi) {
           // The first database is closed and a second engine started inside the timed part, so
           // both modes carry that cost. Opening is timed here as well, unlike in the other
           // phases.
           for (int db = 0; db < 2; ++db) {
             if (db == 1) {
               zent::close_database(*current);
               current = engine_on(dir + "-2", multi);
             }
             open_db(*current, multi);
             for (int b = 0; b < 50; ++b) {
               const std::string n = std::to_string(b);
               if (zent::define_begin(*current, std::nullopt) != 0) fail("define_begin");
               zent::ColumnStatement c;
               c.name = "C" + n;
               c.type = 1;
               if (zent::define_column(*current, c) < 0) fail("define_column");
               // The block defines only its own column; ID is named without a definition because
               // table T already brought it into the database.
               if (zent::define_table(*current, "T" + n, {"C" + n, "ID"}) < 0) fail("define_table");
               if (zent::define_end(*current) != 0) fail("define_end");
               // Ends each block as a command of its own, so the end-of-command work is counted 50
               // times per database.
               zent::storage_command_end(*current, true);
             }
           }
         }},
        {"appends of " + std::to_string(rows) + " rows, 100 a command",
         [&](bool multi) {
           dir = fresh_db(multi ? "app-m" : "app-s");
           current = engine_on(dir, multi);
           open_db(*current, multi);
         },
         [&](bool) { append_rows(*current, 0, rows, 100); }},
        {"appends of " + std::to_string(rows / 10) + " rows one a command (a data-entry user: table in use)",
         [&](bool multi) {
           dir = fresh_db(multi ? "use-m" : "use-s");
           current = engine_on(dir, multi);
           open_db(*current, multi);
         },
         [&](bool) {
           Engine& e = *current;
           // The table is taken into use once for the whole loop. The appends below then start no
           // command of their own, which leaves the per-row load and store of the table's info as
           // the cost being compared.
           if (zent::command_lock_start(e, zent::kLockEnter) != 0 || zent::use_table(e, "ENTER", 0) != 0)
             fail("use_table");
           zent::end_command(e);
           const zent::TableLayout l = zent::table_layout(e, 0);
           uint8_t r[zent::kMaxRowLength];
           for (int i = 0; i < rows / 10; ++i) {
             zent::TableInfo t = zent::table_info_load(e, 0);
             zent::AppendStream s;
             zent::open_append(e, s, t);
             size_t len = zent::row_init(l, r);
             zent::wr32(r, uint32_t(i));
             zent::insert_row(e, t, s, r, len);
             zent::close_append(e, s);
             zent::table_info_store(e, t);
           }
           // Gives back what use_table took, still inside the timed part.
           zent::release_all(e);
         }},
    };

    std::printf("multi-user protocol cost: the same work single-user and multi-user, %d paired runs "
                "(alternating order); ratio = multi-user / single-user\n\n",
                pairs);
    for (const Phase& p : phases) {
      std::vector<double> single, multi;
      for (int i = 0; i < pairs; ++i) {
        for (int k = 0; k < 2; ++k) {
          // Swaps the order from pair to pair, so that neither mode always runs first: pair 0 goes
          // single, multi; pair 1 goes multi, single.
          const bool m = (i + k) % 2 == 1;
          p.setup(m);
          const double s = seconds_of([&] { p.run(m); });
          (m ? multi : single).push_back(s);
          // Closing is not timed here. It must come before the next `setup`, which may delete the
          // directory or open the same database again.
          zent::close_database(*current);
          current.reset();
        }
      }
      const double smin = *std::min_element(single.begin(), single.end());
      const double mmin = *std::min_element(multi.begin(), multi.end());
      // The ratios divide minimum by minimum and median by median, not run by run: minima of 2.0 s
      // and 2.5 s print 1.25, meaning multi-user took a quarter longer.
      std::printf("%s\n  single-user: min %.4f s, median %.4f s\n  multi-user : min %.4f s, median %.4f s\n"
                  "  ratio      : %.2f (min), %.2f (median)\n\n",
                  p.what.c_str(), smin, median(single), mmin, median(multi), mmin / smin,
                  median(multi) / median(single));
    }
    // Reached only when all phases succeed; after a failure the directories stay until a later run
    // replaces them. The names ending in -2 are the copies made by the definitions phase.
    for (const char* d : {"key", "def-s", "def-m", "def-s-2", "def-m-2", "app-s", "app-m", "use-s", "use-m"})
      std::filesystem::remove_all(base_dir() + "/zent-lock-bench-" + d);
    return 0;
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "bench_locks: %s\n", ex.what());
    return 1;
  }
}
