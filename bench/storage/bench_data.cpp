/*
 * Generates the benchmark rows and the parameters of the read phases from a seed. Each of the two
 * public functions starts its own Rng, and all random values are drawn from it in a fixed
 * sequence. Adding, dropping or reordering a draw therefore changes every value after it, and
 * results stop being comparable with earlier ones.
 */
#include "bench/storage/bench_data.h"

#include <algorithm>
#include <numeric>

#include "values/calendar.h"

namespace bench {

namespace {

const char* const kWords[] = {"order",  "paid",   "late",  "invoice", "call",  "back",  "customer",
                              "stock",  "parcel", "sent",  "box",     "new",   "old",   "price",
                              "agreed", "north",  "south", "office",  "spare", "parts", "repair"};

std::string make_name(Rng& r) {
  // 6 plus 0..14 gives at most 20 letters, the width of the NAME column.
  const int n = 6 + int(r.below(15));
  std::string s(size_t(n), ' ');
  for (auto& ch : s) {
    const uint32_t k = r.below(52);
    ch = char(k < 26 ? 'A' + k : 'a' + (k - 26));
  }
  return s;
}

std::string make_memo(Rng& r) {
  const size_t want = 8 + r.below(113);
  std::string s;
  while (s.size() < want) {
    if (!s.empty()) s += ' ';
    s += kWords[r.below(sizeof kWords / sizeof kWords[0])];
  }
  // The cut may fall inside a word or just after a blank: "invoice sent" cut to 8 leaves "invoice
  // ", which loses its blank below.
  s.resize(want);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::vector<GenRow> generate_rows(int32_t count, uint64_t seed) {
  Rng r(seed);
  std::vector<int32_t> ids(static_cast<size_t>(count));
  std::iota(ids.begin(), ids.end(), 1);
  // A Fisher-Yates shuffle: the last open place swaps with any place up to itself, so the ids stay
  // unique.
  for (size_t i = ids.size(); i > 1; --i) std::swap(ids[i - 1], ids[r.below(uint32_t(i))]);
  const int32_t first_day = zent::day_number(1980, 1, 1);
  std::vector<GenRow> rows(static_cast<size_t>(count));
  for (size_t i = 0; i < rows.size(); ++i) {
    GenRow& g = rows[i];
    g.id = ids[i];
    g.name = make_name(r);
    g.amount = float(r.below(1000000)) / 100.0f;
    // 14600 is 40 * 365, so the days end shortly before the end of 2019.
    g.day = first_day + int32_t(r.below(14600));
    g.memo = make_memo(r);
  }
  return rows;
}

Workload make_workload(int32_t rows, int32_t lookups, uint64_t seed) {
  Rng r(seed);
  Workload w;
  w.rows = rows;
  // Ids up to 1.1 x rows: about one lookup in eleven misses.
  const uint32_t span = uint32_t(rows) + uint32_t(rows) / 10 + 1;
  w.lookup_ids.resize(size_t(lookups));
  for (auto& id : w.lookup_ids) id = int32_t(1 + r.below(span));
  w.range_low = rows / 4;
  w.range_high = w.range_low + std::max(1, rows / 10) - 1;
  w.scan_min_id = rows / 2;
  w.scan_letter = 'A';
  return w;
}

}  // namespace bench
