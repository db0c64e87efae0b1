// The storage benchmark: the same generated rows stored and queried by zent and by SQLite in
// one run, with the time ratio zent / SQLite of each operation. Both sides must find the same
// rows (counts and checksums), or the run stops with an error.
//
//   bench_storage [rows ...]      default: 100000 1000000
//   ZENT_BENCH_ROWS="10000 50000" the row counts, when no argument gives them
//   ZENT_BENCH_LOOKUPS=n          keyed equality lookups per size (default 100000)
//   ZENT_BENCH_REPEAT=n           pairs of runs of each phase but the first append (default 5)
//   ZENT_BENCH_DIR=dir            where the databases are made (default: $TMPDIR or /tmp)
//   ZENT_BENCH_BUILD_ONLY=1       only the append and BUILD KEY against CREATE INDEX (its growth
//                                 with the rows: give several row counts)
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/storage/bench_data.h"
#include "bench/storage/maintenance_phases.h"
#include "bench/storage/sqlite_side.h"
#include "bench/storage/zent_side.h"
#include "core/errors.h"

namespace {

using bench::PhaseResult;

constexpr uint64_t kRowSeed = 20240601;
constexpr uint64_t kWorkSeed = 77;

struct Line {
  std::string what;
  PhaseResult z, s;              // the fastest run of each side
  std::vector<double> ratios;    // zent / SQLite, one per pair of runs
};

void check_same(const char* what, const PhaseResult& z, const PhaseResult& s) {
  if (z.count == s.count && z.sum == s.sum) return;
  std::ostringstream m;
  m << what << ": zent found " << z.count << " rows (checksum " << z.sum << "), SQLite " << s.count
    << " rows (checksum " << s.sum << ")";
  throw std::runtime_error(m.str());
}

// Pairs of runs, zent then SQLite, `pairs` times: each pair gives one ratio, so that a
// machine busy with other work slows both sides of a pair alike. Every run of a side must
// find the same rows, unless `between` (run untimed after each pair) readies other work.
int g_repeats = 5;
bool g_build_only = false;  // ZENT_BENCH_BUILD_ONLY=1: the rows appended and the key built, nothing else
template <class ZentFn, class SqliteFn, class Between>
Line paired(const std::string& what, int pairs, ZentFn&& zfn, SqliteFn&& sfn, Between&& between,
            bool same_work = false) {
  Line l{what, {}, {}, {}};
  for (int i = 0; i < pairs; ++i) {
    const PhaseResult z = bench::measure(zfn);
    const PhaseResult s = bench::measure(sfn);
    check_same(what.c_str(), z, s);
    if (same_work && i > 0 && (z.count != l.z.count || z.sum != l.z.sum)) throw std::runtime_error(what + ": a repeated run found other rows");
    if (i == 0 || z.seconds < l.z.seconds) l.z = z;
    if (i == 0 || s.seconds < l.s.seconds) l.s = s;
    l.ratios.push_back(s.seconds > 0 ? z.seconds / s.seconds : 0);
    if (i + 1 < pairs) between();
  }
  return l;
}
template <class ZentFn, class SqliteFn>
Line paired(const std::string& what, int pairs, ZentFn&& zfn, SqliteFn&& sfn) {
  return paired(what, pairs, zfn, sfn, [] {}, true);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<int32_t> row_counts(int argc, char** argv) {
  std::vector<int32_t> out;
  std::string text;
  for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + " ";
  if (text.empty() && getenv("ZENT_BENCH_ROWS")) text = getenv("ZENT_BENCH_ROWS");
  if (text.empty()) text = "100000 1000000";
  for (char& c : text)
    if (c == ',') c = ' ';
  std::istringstream in(text);
  long n;
  while (in >> n) {
    if (n < 10 || n > 5000000) throw std::runtime_error("row counts must lie in 10..5000000");
    out.push_back(int32_t(n));
  }
  if (!in.eof()) throw std::runtime_error("cannot read the row counts \"" + text + "\"");
  return out;
}

std::string work_base() {
  if (const char* d = getenv("ZENT_BENCH_DIR")) return d;
  if (const char* d = getenv("TMPDIR")) return d;
  return "/tmp";
}

void print_header(const char* title) {
  std::printf("  %-50s %8s %9s %9s %6s %6s %5s %17s %17s\n", title, "rows", "zent s", "SQLite s", "ratio", "ratio",
              "pairs", "zent reads/writes", "SQLite r/w");
  std::printf("  %-50s %8s %9s %9s %6s %6s\n", "", "", "(min)", "(min)", "min", "median");
}

void print_line(const Line& l) {
  const double lo = *std::min_element(l.ratios.begin(), l.ratios.end());
  const double mid = median(l.ratios);
  char zc[32], sc[32];
  std::snprintf(zc, sizeof zc, "%lld/%lld", static_cast<long long>(l.z.read_calls),
                static_cast<long long>(l.z.write_calls));
  std::snprintf(sc, sizeof sc, "%lld/%lld", static_cast<long long>(l.s.read_calls),
                static_cast<long long>(l.s.write_calls));
  std::printf("  %-50s %8lld %9.4f %9.4f %6.2f %6.2f %5zu %17s %17s%s\n", l.what.c_str(),
              static_cast<long long>(l.z.count), l.z.seconds, l.s.seconds, lo, mid, l.ratios.size(), zc, sc,
              mid > 1.0 ? "  slower" : "");
}

void run_size(int32_t rows, int32_t lookups) {
  const std::string base = work_base() + "/zent-bench-XXXXXX";
  std::vector<char> tmpl(base.begin(), base.end());
  tmpl.push_back('\0');
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a directory under " + work_base());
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
  const bench::Workload w = bench::make_workload(rows, lookups, kWorkSeed);
  using bench::measure;

  bench::ZentSide z;
  bench::SqliteSide s;
  try {
    z.create((dir / "zent").string());
    s.create((dir / "sqlite").string());

    std::vector<Line> lines, variants;
    const int n = g_repeats;
    // Written once: the rows every later phase reads.
    lines.push_back(paired("append all rows (one stream / transaction)", 1, [&] { return z.append(data); },
                           [&] { return s.append(data); }));

    // Built again in each pair: zent's new key replaces the old one, SQLite's index is dropped
    // (untimed) before the next CREATE INDEX.
    lines.push_back(paired("build key on ID / CREATE INDEX", n, [&] { return z.build_key(); },
                           [&] { return s.build_key(); }, [&] { s.drop_key(); }, true));
    const int64_t zk = z.key_entries(), sk = s.key_entries();
    if (zk != rows || sk != rows)
      throw std::runtime_error("the key holds " + std::to_string(zk) + " entries in zent, " + std::to_string(sk) +
                               " in SQLite, for " + std::to_string(rows) + " rows");
    lines.back().z.count = lines.back().s.count = rows;
    if (g_build_only) {
      std::printf("storage, %d rows: BUILD KEY alone\n", rows);
      print_header("operation");
      print_line(lines.back());
      std::fflush(stdout);
      return;
    }

    const std::string nl = std::to_string(lookups);
    lines.push_back(paired(nl + " keyed lookups ID = v / one read transaction", n,
                           [&] { return z.lookups(w.lookup_ids); },
                           [&] { return s.lookups_in_transaction(w.lookup_ids); }));
    lines.push_back(paired("keyed range scan ID " + std::to_string(w.range_low) + ".." + std::to_string(w.range_high), n,
                           [&] { return z.range_scan(w.range_low, w.range_high); },
                           [&] { return s.range_scan(w.range_low, w.range_high); }));
    lines.push_back(paired("full scan ID > " + std::to_string(w.scan_min_id) + " AND NAME = " + w.scan_letter + "*", n,
                           [&] { return z.full_scan(w.scan_min_id, w.scan_letter); },
                           [&] { return s.full_scan(w.scan_min_id, w.scan_letter); }));

    const uint64_t zent_bytes = z.disk_bytes(), sqlite_bytes = s.disk_bytes();

    // Variants that show where the time goes.
    variants.push_back(paired("lookups / SQLite autocommit (a transaction each)", n,
                              [&] { return z.lookups(w.lookup_ids); }, [&] { return s.lookups(w.lookup_ids); }));
    variants.push_back(paired("lookups, key kept open / one read transaction", n,
                              [&] { return z.lookups_kept_open(w.lookup_ids); },
                              [&] { return s.lookups_in_transaction(w.lookup_ids); }));
    variants.push_back(paired("lookups, root descent only / one read transaction", n,
                              [&] { return z.lookups_by_range_scan(w.lookup_ids); },
                              [&] { return s.lookups_in_transaction(w.lookup_ids); }));
    variants.push_back(paired("full scan without a condition", n, [&] { return z.plain_scan(); },
                              [&] { return s.plain_scan(); }));
    {
      Line proto{"build key, rows inserted in key order (proto)", bench::measure([&] { return z.build_key_sorted(); }),
                 lines[1].s, {}};
      proto.ratios.push_back(proto.z.seconds / proto.s.seconds);
      variants.push_back(proto);
      z.check_sorted_key();
    }

    // Rows appended to the keyed table, new IDs above the existing ones, 10% of the rows a
    // batch: with the keys held across the batch (the headline) and with each key opened per
    // row; SQLite inserts into its indexed table in one transaction. Each pair appends a new
    // batch, the same one on both sides.
    int32_t above = rows;
    uint64_t seed = kRowSeed;
    auto more = [&] {
      std::vector<bench::GenRow> extra = bench::generate_rows(std::max(1, rows / 10), ++seed);
      above += rows;
      for (bench::GenRow& g : extra) g.id += above;
      return extra;
    };
    int64_t total = rows;
    std::vector<bench::GenRow> batch = more();
    auto next_batch = [&] {
      total += int64_t(batch.size());
      batch = more();
    };
    lines.push_back(paired("append 10% more, keys held / indexed, one txn", n, [&] { return z.append_held(batch); },
                           [&] { return s.append(batch); }, next_batch));
    next_batch();
    variants.push_back(paired("append 10% more, each key per row / indexed", n, [&] { return z.append(batch); },
                              [&] { return s.append(batch); }, next_batch));
    total += int64_t(batch.size());
    if (z.key_entries() != total || s.key_entries() != total)
      throw std::runtime_error("after the keyed appends the key does not hold every row");

    // A tenth of the rows rewritten with their keyed ID raised (the keys held on zent's side,
    // one UPDATE in a transaction on SQLite's), another tenth each pair: digits 9, 8, ...
    // The IDs stay below the INTEGER limit: the raise is 10^8, the IDs lie below 10^8 before.
    {
      int k = 9;
      lines.push_back(paired("rewrite 10%, keyed ID changed, keys held / UPDATE", std::min(n, 4),
                             [&] { return bench::zent_raise_ids(z, k, 100000000); },
                             [&] { return bench::sqlite_raise_ids(s, k, 100000000); }, [&] { --k; }));
    }

    // PACK of the table with a tenth of its rows deleted (untimed, before each pair, the
    // same rows on both sides) against VACUUM; REDEFINE of AMOUNT's type (REAL to DOUBLE and
    // back, pair by pair) against a copy by CREATE TABLE AS SELECT with a CAST and the index
    // on ID made again (REDEFINE rebuilds the key).
    int digit = 0;
    auto delete_tenth = [&] {
      const int64_t a = bench::zent_delete_tenth(z, digit), b = bench::sqlite_delete_tenth(s, digit);
      if (a != b) throw std::runtime_error("the deletes before PACK differ");
      digit = (digit + 1) % 10;
    };
    delete_tenth();
    lines.push_back(paired("PACK, a tenth of the rows deleted / VACUUM", n, [&] { return bench::zent_pack(z); },
                           [&] { return bench::sqlite_vacuum(s); }, delete_tenth));
    bool to_double = true;
    lines.push_back(paired("REDEFINE AMOUNT's type / CREATE TABLE AS SELECT CAST", n,
                           [&] { return bench::zent_redefine_amount(z, to_double); },
                           [&] { return bench::sqlite_cast_copy(s, to_double); }, [&] { to_double = !to_double; }));

    // A tenth of the rows deleted (keys held / one DELETE in a transaction), a digit PACK left
    // each pair, as long as digits are left.
    lines.push_back(paired("delete 10%, keys held / DELETE, one txn", std::max(1, std::min(n, 10 - digit)),
                           [&] { return bench::zent_delete_digit(z, digit); },
                           [&] { return bench::sqlite_delete_digit(s, digit); }, [&] { digit = (digit + 1) % 10; }));

    std::printf("storage, %d rows (ID INTEGER, NAME TEXT 20, AMOUNT REAL, DAY DATE, MEMO NOTE)\n", rows);
    print_header("operation");
    for (const Line& l : lines) print_line(l);
    print_header("variants (zent / SQLite)");
    for (const Line& l : variants) print_line(l);
    std::printf("  on disk: zent %.1f MB, SQLite %.1f MB\n\n", double(zent_bytes) / 1e6,
                double(sqlite_bytes) / 1e6);
    std::fflush(stdout);
  } catch (const zent::ProgramEnd& end) {
    throw std::runtime_error("zent ended with exit code " + std::to_string(end.exit_code) + ": " + z.screen());
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const char* l = getenv("ZENT_BENCH_LOOKUPS");
    const long lookups = l ? std::strtol(l, nullptr, 10) : 100000;
    if (lookups < 1 || lookups > 10000000) throw std::runtime_error("ZENT_BENCH_LOOKUPS must lie in 1..10000000");
    if (const char* r = getenv("ZENT_BENCH_REPEAT")) g_repeats = int(std::strtol(r, nullptr, 10));
    if (g_repeats < 1 || g_repeats > 100) throw std::runtime_error("ZENT_BENCH_REPEAT must lie in 1..100");
    if (const char* b = getenv("ZENT_BENCH_BUILD_ONLY")) g_build_only = std::strcmp(b, "1") == 0;
    for (int32_t rows : row_counts(argc, argv)) run_size(rows, int32_t(lookups));
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "bench_storage: %s\n", ex.what());
    return 1;
  }
  return 0;
}
