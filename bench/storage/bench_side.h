// What one engine under test offers the benchmark: the same five operations on the same rows,
// each timed, each returning what it found so that the two sides can be compared.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/storage/bench_data.h"

namespace bench {

struct PhaseResult {
  double seconds = 0;
  int64_t count = 0;  // rows appended / keyed / found
  int64_t sum = 0;    // a checksum of what was read (a column summed over the rows found)
  int64_t read_calls = 0, write_calls = 0;  // system calls the phase made (filled in by measure)
};

// The read and write system calls this process made so far (/proc/self/io; 0 where the
// kernel does not count them).
struct IoCalls {
  int64_t reads = 0, writes = 0;
};
IoCalls io_calls();

// Runs one phase and records its system calls in the result.
template <class Fn>
PhaseResult measure(Fn&& fn) {
  const IoCalls before = io_calls();
  PhaseResult r = fn();
  const IoCalls after = io_calls();
  r.read_calls = after.reads - before.reads;
  r.write_calls = after.writes - before.writes;
  return r;
}

class Stopwatch {
 public:
  Stopwatch() : t0_(std::chrono::steady_clock::now()) {}
  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
  }

 private:
  std::chrono::steady_clock::time_point t0_;
};

class BenchSide {
 public:
  virtual ~BenchSide() = default;
  virtual std::string name() const = 0;
  // Creates the database (in `dir`) with the table, no key yet.
  virtual void create(const std::string& dir) = 0;
  // Appends every row in one batch (one stream / one transaction).
  virtual PhaseResult append(const std::vector<GenRow>& rows) = 0;
  // Builds the key (index) on ID.
  virtual PhaseResult build_key() = 0;
  // Untimed check: the number of entries a full walk of the key yields.
  virtual int64_t key_entries() = 0;
  // One lookup by ID = v for each id; the rows found are read, DAY summed.
  virtual PhaseResult lookups(const std::vector<int32_t>& ids) = 0;
  // The rows with low <= ID <= high along the key; each row read, DAY summed.
  virtual PhaseResult range_scan(int32_t low, int32_t high) = 0;
  // Every row tested with ID > min_id AND NAME starting with `letter` (any case); ID summed.
  virtual PhaseResult full_scan(int32_t min_id, char letter) = 0;
  // Bytes the database takes on disk.
  virtual uint64_t disk_bytes() = 0;
};

}  // namespace bench
