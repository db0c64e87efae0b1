// The rows both engines store, and the workload both run: generated from a fixed seed so
// that every run (and both sides of one run) sees exactly the same values.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// One generated row: ID INTEGER, NAME TEXT 20, AMOUNT REAL, DAY DATE, MEMO NOTE.
struct GenRow {
  int32_t id = 0;       // a permutation of 1..rows: unique, in random order
  std::string name;     // 6..20 letters of mixed case
  float amount = 0;     // 0.00..9999.99 as a single-precision value
  int32_t day = 0;      // a day number between 1980 and 2019
  std::string memo;     // 8..120 characters: words and blanks
};

// Small, fast and the same everywhere (splitmix64); every benchmark's generated data comes from
// it. A uniform random bit generator, so std::shuffle takes it too.
class Rng {
 public:
  using result_type = uint64_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return ~result_type(0); }
  explicit Rng(uint64_t seed) : s_(seed) {}
  result_type operator()() { return next(); }
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return uint32_t(next() % n); }

 private:
  uint64_t s_;
};

std::vector<GenRow> generate_rows(int32_t count, uint64_t seed);

// The parameters of the read phases, fixed by the row count.
struct Workload {
  int32_t rows = 0;
  std::vector<int32_t> lookup_ids;  // equality lookups: about 1 in 11 finds no row
  int32_t range_low = 0, range_high = 0;  // a keyed range of about 10% of the rows
  int32_t scan_min_id = 0;                // full scan: ID > scan_min_id AND NAME like 'A*'
  char scan_letter = 'A';
};

Workload make_workload(int32_t rows, int32_t lookups, uint64_t seed);

}  // namespace bench
