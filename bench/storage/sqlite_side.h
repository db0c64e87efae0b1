// The benchmark's operations in SQLite: journal off, no syncing (zent does not sync either),
// one transaction for the appends, prepared statements throughout.
#pragma once
#include <string>
#include <vector>

#include "bench/storage/bench_side.h"

struct sqlite3;

namespace bench {

class SqliteSide : public BenchSide {
 public:
  ~SqliteSide() override;

  std::string name() const override { return "SQLite"; }
  void create(const std::string& dir) override;
  PhaseResult append(const std::vector<GenRow>& rows) override;
  PhaseResult build_key() override;
  int64_t key_entries() override;
  PhaseResult lookups(const std::vector<int32_t>& ids) override;
  PhaseResult range_scan(int32_t low, int32_t high) override;
  PhaseResult full_scan(int32_t min_id, char letter) override;
  uint64_t disk_bytes() override;

  // The same lookups inside one read transaction (the lock and the page cache kept).
  PhaseResult lookups_in_transaction(const std::vector<int32_t>& ids);
  // Every row read, ID summed, no condition.
  PhaseResult plain_scan();
  // Drops the index that build_key made (so that it can be built again).
  void drop_key();
  sqlite3* handle() const { return db_; }

 private:
  void exec(const char* sql);

  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace bench
