// The benchmark's operations through the engine's own storage, key and condition layers.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "bench/storage/bench_side.h"

namespace zent {
struct Engine;
}

namespace bench {

class ZentSide : public BenchSide {
 public:
  ZentSide();
  ~ZentSide() override;

  std::string name() const override { return "zent"; }
  void create(const std::string& dir) override;
  PhaseResult append(const std::vector<GenRow>& rows) override;
  PhaseResult build_key() override;
  int64_t key_entries() override;
  PhaseResult lookups(const std::vector<int32_t>& ids) override;
  PhaseResult range_scan(int32_t low, int32_t high) override;
  PhaseResult full_scan(int32_t min_id, char letter) override;
  uint64_t disk_bytes() override;

  // The same lookups through one key kept open across all of them (the caches of a
  // command that touches many rows), instead of one open per lookup.
  PhaseResult lookups_kept_open(const std::vector<int32_t>& ids);
  // The same lookups as range scans from ID = v to ID = v: a descent from the root alone,
  // without the path to the rightmost leaf that opening a key for writing needs.
  PhaseResult lookups_by_range_scan(const std::vector<int32_t>& ids);
  // append with the table's keys held open across all rows (as a command that appends
  // many rows holds them), instead of each key opened and flushed per row.
  PhaseResult append_held(const std::vector<GenRow>& rows);
  // The full scan without a condition: what the row layer alone costs.
  PhaseResult plain_scan();
  // A prototype of BUILD KEY that inserts the rows in key order (collected by one scan and
  // sorted) instead of in row order. The key is left unused.
  PhaseResult build_key_sorted();
  // Untimed: the prototype's key yields the same positions in the same order as the key
  // BUILD KEY made.
  void check_sorted_key();

  // What the engine's screen shows (the text of a fatal error).
  std::string screen() const;
  // The engine and the table, for benchmarks that build on this one's database.
  zent::Engine& engine() { return *engine_; }
  int table() const { return table_; }

 private:
  int64_t sum_day(int32_t pos, int32_t expect_id, std::vector<uint8_t>& buf);

  std::string dir_;
  std::unique_ptr<zent::Engine> engine_;
  int table_ = -1;
  int id_column_ = -1;
  int32_t sorted_root_ = 0;
  uint32_t id_offset_ = 0, day_offset_ = 0;
};

}  // namespace bench
