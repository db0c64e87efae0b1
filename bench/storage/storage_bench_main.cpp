// The storage benchmark: the same generated rows stored and queried by zent and by SQLite in
// one run, with the time ratio zent / SQLite of each operation. Both sides must find the same
// rows (counts and checksums), or the run stops with an error.
//
//   bench_storage [rows ...]      default: 100000 1000000
//   ZENT_BENCH_ROWS="10000 50000" the row counts, when no argument gives them
//   ZENT_BENCH_LOOKUPS=n          keyed equality lookups per size (default 100000)
//   ZENT_BENCH_REPEAT=n           runs of each read-only phase, the fastest counts (default 3)
//   ZENT_BENCH_DIR=dir            where the databases are made (default: $TMPDIR or /tmp)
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
#include "bench/storage/sqlite_side.h"
#include "bench/storage/zent_side.h"
#include "core/errors.h"

namespace {

using bench::PhaseResult;

constexpr uint64_t kRowSeed = 20240601;
constexpr uint64_t kWorkSeed = 77;

struct Line {
  std::string what;
  PhaseResult z, s;
};

void check_same(const char* what, const PhaseResult& z, const PhaseResult& s) {
  if (z.count == s.count && z.sum == s.sum) return;
  std::ostringstream m;
  m << what << ": zent found " << z.count << " rows (checksum " << z.sum << "), SQLite " << s.count
    << " rows (checksum " << s.sum << ")";
  throw std::runtime_error(m.str());
}

// A read-only phase run `repeats` times: the fastest run (every run must find the same).
int g_repeats = 3;
template <class Fn>
PhaseResult best(Fn&& fn) {
  PhaseResult b = bench::measure(fn);
  for (int i = 1; i < g_repeats; ++i) {
    const PhaseResult r = bench::measure(fn);
    if (r.count != b.count || r.sum != b.sum) throw std::runtime_error("a repeated phase found other rows");
    if (r.seconds < b.seconds) b = r;
  }
  return b;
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
  std::printf("  %-46s %8s %9s %9s %7s %17s %17s\n", title, "rows", "zent s", "SQLite s", "ratio",
              "zent reads/writes", "SQLite r/w");
}

void print_line(const Line& l) {
  const double ratio = l.s.seconds > 0 ? l.z.seconds / l.s.seconds : 0;
  char zc[32], sc[32];
  std::snprintf(zc, sizeof zc, "%lld/%lld", static_cast<long long>(l.z.read_calls),
                static_cast<long long>(l.z.write_calls));
  std::snprintf(sc, sizeof sc, "%lld/%lld", static_cast<long long>(l.s.read_calls),
                static_cast<long long>(l.s.write_calls));
  std::printf("  %-46s %8lld %9.4f %9.4f %7.2f %17s %17s%s\n", l.what.c_str(), static_cast<long long>(l.z.count),
              l.z.seconds, l.s.seconds, ratio, zc, sc, ratio > 1.0 ? "  slower" : "");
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
    auto add = [](std::vector<Line>& to, const std::string& what, const PhaseResult& zr, const PhaseResult& sr) {
      to.push_back({what, zr, sr});
      check_same(what.c_str(), zr, sr);
    };
    add(lines, "append all rows (one stream / transaction)", measure([&] { return z.append(data); }),
        measure([&] { return s.append(data); }));

    add(lines, "build key on ID (CREATE INDEX)", measure([&] { return z.build_key(); }),
        measure([&] { return s.build_key(); }));
    const int64_t zk = z.key_entries(), sk = s.key_entries();
    if (zk != rows || sk != rows)
      throw std::runtime_error("the key holds " + std::to_string(zk) + " entries in zent, " + std::to_string(sk) +
                               " in SQLite, for " + std::to_string(rows) + " rows");
    lines.back().z.count = lines.back().s.count = rows;

    add(lines, std::to_string(lookups) + " keyed lookups ID = v, row read",
        best([&] { return z.lookups(w.lookup_ids); }), best([&] { return s.lookups(w.lookup_ids); }));
    add(lines, "keyed range scan ID " + std::to_string(w.range_low) + ".." + std::to_string(w.range_high),
        best([&] { return z.range_scan(w.range_low, w.range_high); }),
        best([&] { return s.range_scan(w.range_low, w.range_high); }));
    add(lines, "full scan ID > " + std::to_string(w.scan_min_id) + " AND NAME = " + w.scan_letter + "*",
        best([&] { return z.full_scan(w.scan_min_id, w.scan_letter); }),
        best([&] { return s.full_scan(w.scan_min_id, w.scan_letter); }));

    const uint64_t zent_bytes = z.disk_bytes(), sqlite_bytes = s.disk_bytes();

    // Variants that show where the time goes.
    const PhaseResult in_txn = best([&] { return s.lookups_in_transaction(w.lookup_ids); });
    add(variants, "lookups: key kept open / one read transaction", best([&] { return z.lookups_kept_open(w.lookup_ids); }),
        in_txn);
    add(variants, "lookups: root descent only / one read txn",
        best([&] { return z.lookups_by_range_scan(w.lookup_ids); }), in_txn);
    add(variants, "full scan without a condition", best([&] { return z.plain_scan(); }),
        best([&] { return s.plain_scan(); }));
    add(variants, "build key, rows inserted in key order (proto)", measure([&] { return z.build_key_sorted(); }),
        lines[1].s);
    z.check_sorted_key();

    // Rows appended to the keyed table: new IDs above the existing ones, 10% of the rows
    // with each key opened per row, another 10% with the keys held across the batch.
    auto more = [&](uint64_t seed, int32_t above) {
      std::vector<bench::GenRow> extra = bench::generate_rows(std::max(1, rows / 10), seed);
      for (bench::GenRow& g : extra) g.id += above;
      return extra;
    };
    const std::vector<bench::GenRow> more_a = more(kRowSeed + 1, rows), more_b = more(kRowSeed + 2, rows * 2);
    add(variants, "append 10% more: each key per row / indexed", measure([&] { return z.append(more_a); }),
        measure([&] { return s.append(more_a); }));
    add(variants, "append 10% more: keys held / indexed", measure([&] { return z.append_held(more_b); }),
        measure([&] { return s.append(more_b); }));
    const int64_t total = rows + int64_t(more_a.size() + more_b.size());
    if (z.key_entries() != total || s.key_entries() != total)
      throw std::runtime_error("after the keyed appends the key does not hold every row");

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
    for (int32_t rows : row_counts(argc, argv)) run_size(rows, int32_t(lookups));
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "bench_storage: %s\n", ex.what());
    return 1;
  }
  return 0;
}
