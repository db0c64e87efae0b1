// The selection benchmark: the rows of the storage benchmark sorted and selected by zent's
// selections and by SQLite in one run, every selected row read. Runs alternate between the
// two sides; the minimum and the median of each side and their ratios zent / SQLite are
// printed. Both sides must deliver the same rows in the same order (a checksum that equal
// sort keys cannot change), or the run stops with an error.
//
//   bench_select [rows ...]       default: 100000 1000000
//   ZENT_BENCH_REPEAT=n           paired runs of each query (default 5)
//   ZENT_BENCH_DIR=dir            where the databases are made (default: $TMPDIR or /tmp)
//   ZENT_BENCH_ROW_CACHE_MB=n     the memory for rows kept by a list selection (default: the engine's)
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/storage/bench_data.h"
#include "bench/storage/sqlite_side.h"
#include "bench/storage/zent_side.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "expr/compiler/compiler.h"
#include "platform/bytes.h"
#include "selection/cond_run.h"
#include "selection/selection.h"
#include "storage/catalog/table_info.h"

namespace {

// Passed to generate_rows for every size, so two runs with the same row count time the same rows.
constexpr uint64_t kRowSeed = 20240601;

// What one timed run of one query yields. run_size compares count and sum between the two sides
// and keeps seconds for the printed figures.
struct Outcome {
  double seconds = 0;
  int64_t count = 0;
  uint64_t sum = 0;
};

// Equal sort keys give equal terms, so the order among ties does not change the sum.
struct Checksum {
  int64_t n = 0;
  uint64_t sum = 0;
  // The position multiplies the key, so a changed order shows: terms 5 and 9 give 1*5 + 2*9 = 23,
  // but swapped 1*9 + 2*5 = 19. Setting the low bit keeps a key of 0 from adding nothing. The
  // arithmetic is unsigned, so overflow wraps identically on both sides.
  void add(uint64_t key) { sum += uint64_t(++n) * (key | 1); }
};

// Brings both sides' names to one form. Trailing blanks are dropped, because zent's column is read
// as a fixed 20 bytes while SQLite reports a length, and a to z count as capitals, as COLLATE
// NOCASE folds them. "Ab  " and "aB" thus hash alike, so a tie in the sort stays a tie in the
// checksum.
uint64_t name_hash(const char* s, size_t n) {
  while (n > 0 && s[n - 1] == ' ') --n;
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = (unsigned char)s[i];
    h = (h ^ (c >= 'a' && c <= 'z' ? c - 32 : c)) * 1099511628211ull;
  }
  return h;
}

// Gives SQLite's amount the same form as the four raw bytes read from zent's row. The memcpy reads
// the bits without breaking the aliasing rules.
uint32_t float_bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Chooses what goes into the checksum. For a sorted query it must be the sort key itself, since
// another column could differ among ties, which the two sides may deliver in different orders.
enum class Key { Name, DayAmount, Id, Day };

// One query in both spellings. The SQL must select id, name, amount, day, memo in this order,
// because run_sqlite reads the columns by index. An empty zent_condition means that all rows are
// selected.
struct Query {
  std::string what;
  std::string zent_condition;
  // Pairs of a column name and a flag that is true for descending order.
  zent::SortOrder zent_order;
  std::string sql;
  Key key;
};

class ZentQueries {
 public:
  // The offsets are looked up once, outside the timed runs. They are taken by position, so the
  // table's first four columns must be ID, NAME, AMOUNT and DAY.
  explicit ZentQueries(bench::ZentSide& z) : z_(z), e_(z.engine()), t_(z.table()) {
    const zent::TableLayout l = zent::table_layout(e_, t_);
    id_ = l.columns[0].offset;
    name_ = l.columns[1].offset;
    amount_ = l.columns[2].offset;
    day_ = l.columns[3].offset;
  }

  // Times everything from compiling the condition to closing the selection, to match run_sqlite,
  // which times from prepare to finalize.
  Outcome run(const Query& q) {
    bench::Stopwatch w;
    uint16_t header = 0;
    std::vector<uint8_t> bytes;
    if (!q.zent_condition.empty()) {
      std::vector<uint8_t> area(zent::kWorkAreaSize);
      zent::CompileInfo info;
      if (!zent::expr_compile(e_, zent::kModeWhere, q.zent_condition, area.data(), area.size(), &info))
        throw std::runtime_error("zent: the condition does not compile: " + q.zent_condition);
      // The area starts with a 16-bit length that counts from offset 2; the header word lies at
      // offset 3 and the condition's bytes start at 5. A length of 13 therefore ends the area at
      // 15 and leaves the 10 bytes 5..14.
      header = zent::rd16(area.data() + 3);
      bytes.assign(area.begin() + 5, area.begin() + 2 + zent::rd16(area.data()));
    }
    zent::CondRun cond;
    // Opened for a query without a condition too, then with header 0 and no bytes. The selection
    // receives a pointer to cond, so cond is declared first and outlives it.
    if (zent::cond_run_open(e_, cond, header, bytes, t_) != 0) throw std::runtime_error("zent: cond_run_open");
    zent::Selection s;
    if (zent::open_selection(e_, s, t_, &cond, &q.zent_order) != 0) throw std::runtime_error("zent: open_selection");
    Checksum c;
    while (zent::selection_next(e_, s) == 1) {
      const uint8_t* d = s.data;
      switch (q.key) {
        case Key::Name: c.add(name_hash(reinterpret_cast<const char*>(d + name_), 20)); break;
        // The day fills the upper 32 bits and the amount's raw bits the lower: day 3 with amount
        // 1.0 gives 0x000000033F800000. run_sqlite must pack its key in the same way.
        case Key::DayAmount: c.add(uint64_t(zent::rd32s(d + day_)) << 32 | zent::rd32(d + amount_)); break;
        case Key::Id: c.add(uint64_t(zent::rd32s(d + id_))); break;
        case Key::Day: c.add(uint64_t(zent::rd32s(d + day_))); break;
      }
    }
    zent::close_selection(e_, s);
    // Copied out of the engine so that run_size can print the path after the runs.
    last_path = e_.select.last_path;
    return Outcome{w.seconds(), c.n, c.sum};
  }

  zent::SelectPath last_path = zent::SelectPath::None;

 private:
  bench::ZentSide& z_;
  zent::Engine& e_;
  int t_;
  uint32_t id_ = 0, name_ = 0, amount_ = 0, day_ = 0;
};

Outcome run_sqlite(sqlite3* db, const Query& q) {
  bench::Stopwatch w;
  sqlite3_stmt* st = nullptr;
  // Preparing is part of the measured time, like the compiling of the condition on zent's side.
  if (sqlite3_prepare_v2(db, q.sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
  Checksum c;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    // Every column of the row is read, as zent reads the whole row.
    const int64_t id = sqlite3_column_int64(st, 0);
    // The text is fetched before its length, so that the length is that of the text form. The
    // pointer holds only until the next step, hence the hashing within this pass.
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    const int name_len = sqlite3_column_bytes(st, 1);
    const double amount = sqlite3_column_double(st, 2);
    const int64_t day = sqlite3_column_int64(st, 3);
    (void)sqlite3_column_text(st, 4);
    switch (q.key) {
      case Key::Name: c.add(name_hash(name, size_t(name_len))); break;
      // SQLite hands out a double; narrowing it restores the bits of a float that was widened for
      // storing.
      case Key::DayAmount: c.add(uint64_t(day) << 32 | float_bits(float(amount))); break;
      case Key::Id: c.add(uint64_t(id)); break;
      case Key::Day: c.add(uint64_t(day)); break;
    }
  }
  // The loop also ends on an error, so anything but SQLITE_DONE must not pass as a complete
  // result.
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
  sqlite3_finalize(st);
  return Outcome{w.seconds(), c.n, c.sum};
}

// Takes a copy, so sorting leaves the caller's times alone. An even count averages the middle two:
// 1, 2, 3, 10 give 2.5. The list must not be empty, which main ensures by at least one repeat.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

const char* path_name(zent::SelectPath p) {
  switch (p) {
    case zent::SelectPath::KeyWalk: return "key walk";
    case zent::SelectPath::KeyGather: return "key gather";
    case zent::SelectPath::Sort: return "sort";
    case zent::SelectPath::ChainWalk: return "chain walk";
    default: return "other";
  }
}

void run_size(int32_t rows, int repeats) {
  const char* base_env = getenv("ZENT_BENCH_DIR");
  const std::string base = std::string(base_env ? base_env : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp")) +
                           "/zent-select-XXXXXX";
  // mkdtemp writes the unique name over the X's, so it needs a writable buffer that ends in a zero
  // byte.
  std::vector<char> tmpl(base.begin(), base.end());
  tmpl.push_back('\0');
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a directory for the databases");
  const std::filesystem::path dir(tmpl.data());
  // Removes the databases on an exception too. It is declared before z and s and so destroyed
  // after them, and the error_code form of remove_all keeps a failed removal from throwing during
  // unwinding.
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
  try {
    z.create((dir / "zent").string());
    s.create((dir / "sqlite").string());
    z.append(data);
    s.append(data);
    z.build_key();
    s.build_key();
    z.engine().values.settings.temp_beside_db = true;
    // The shift turns megabytes into bytes: 64 becomes 67108864.
    if (const char* m = getenv("ZENT_BENCH_ROW_CACHE_MB")) z.engine().select.row_cache_memory = size_t(std::strtol(m, nullptr, 10)) << 20;

    // BETWEEN includes both ends, hence the - 1: 100000 rows give 25000..34999, which is 10000
    // rows.
    const int32_t lo = rows / 4, hi = lo + std::max(1, rows / 10) - 1;
    // The BETWEEN query names no order on either side, yet its checksum depends on position, so it
    // passes only if both deliver the rows in the same order. It hashes DAY, which differs from
    // the column being searched.
    const std::vector<Query> queries = {
        {"sort on NAME (TEXT 20)", "", {{"NAME", false}},
         "SELECT id, name, amount, day, memo FROM rows ORDER BY name COLLATE NOCASE", Key::Name},
        {"sort on DAY, AMOUNT descending", "", {{"DAY", false}, {"AMOUNT", true}},
         "SELECT id, name, amount, day, memo FROM rows ORDER BY day, amount DESC", Key::DayAmount},
        {"ORDER BY keyed ID (key walk / index)", "", {{"ID", false}},
         "SELECT id, name, amount, day, memo FROM rows ORDER BY id", Key::Id},
        {"keyed ID BETWEEN over 10%", "ID BETWEEN " + std::to_string(lo) + " AND " + std::to_string(hi), {},
         "SELECT id, name, amount, day, memo FROM rows WHERE id BETWEEN " + std::to_string(lo) + " AND " +
             std::to_string(hi),
         Key::Day},
        {"AMOUNT < 1000 (10%), sorted on NAME", "AMOUNT < 1000", {{"NAME", false}},
         "SELECT id, name, amount, day, memo FROM rows WHERE amount < 1000 ORDER BY name COLLATE NOCASE",
         Key::Name},
    };
    ZentQueries zq(z);
    std::printf("selections, %d rows; %d paired runs, alternating; ratio = zent / SQLite (below 1: zent faster)\n",
                rows, repeats);
    std::printf("  %-40s %-10s %8s %9s %9s %9s %9s %7s %7s\n", "query", "zent path", "rows", "zent min",
                "zent med", "SQL min", "SQL med", "r(min)", "r(med)");
    for (const Query& q : queries) {
      std::vector<double> zt, st;
      // Declared outside the loop because the row count of the last pair is printed after it.
      Outcome zo, so;
      for (int i = 0; i < repeats; ++i) {
        zo = zq.run(q);
        so = run_sqlite(s.handle(), q);
        // Checked in every pair, before its times are kept, so no figure comes from runs that
        // disagree.
        if (zo.count != so.count || zo.sum != so.sum)
          throw std::runtime_error(q.what + ": zent " + std::to_string(zo.count) + " rows, SQLite " +
                                   std::to_string(so.count) + " rows, or another order");
        zt.push_back(zo.seconds);
        st.push_back(so.seconds);
      }
      const double zmin = *std::min_element(zt.begin(), zt.end()), smin = *std::min_element(st.begin(), st.end());
      const double zmed = median(zt), smed = median(st);
      std::printf("  %-40s %-10s %8lld %9.4f %9.4f %9.4f %9.4f %7.2f %7.2f\n", q.what.c_str(),
                  path_name(zq.last_path), (long long)zo.count, zmin, zmed, smin, smed, zmin / smin, zmed / smed);
      // Shows each line as soon as its query is done, even when the output goes to a pipe.
      std::fflush(stdout);
    }
    std::printf("\n");
  } catch (const zent::ProgramEnd& end) {
    // The engine ends a program by throwing ProgramEnd. It becomes an ordinary error here, where z
    // still exists to supply the screen text.
    throw std::runtime_error("zent ended with exit code " + std::to_string(end.exit_code) + ": " + z.screen());
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const char* r = getenv("ZENT_BENCH_REPEAT");
    // Text that is no number reads as 0 and is raised to one run.
    const int repeats = r ? std::max(1, int(std::strtol(r, nullptr, 10))) : 5;
    std::vector<int32_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(int32_t(std::strtol(argv[i], nullptr, 10)));
    if (sizes.empty()) sizes = {100000, 1000000};
    for (int32_t n : sizes) {
      // Each size is checked just before its own run, so results of earlier sizes are already
      // printed when a later one is refused. An argument that is no number reads as 0 and is
      // refused here.
      if (n < 10 || n > 5000000) throw std::runtime_error("row counts must lie in 10..5000000");
      run_size(n, repeats);
    }
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "bench_select: %s\n", ex.what());
    return 1;
  }
  return 0;
}
