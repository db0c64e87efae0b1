// Sorting fixed-size records: runs of one full work space ordered by an in-memory quicksort,
// merged so that among equal records those of a later run come first (the order that
// merging adjacent runs pairwise, a tie taking the second run's record, gives). Runs stay
// in memory up to a budget and go through two temporary files beyond it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/temp_files.h"
#include "selection/sort_compare.h"

namespace zent {

struct Engine;

constexpr size_t kSortWorkSpace = 50000;

using RecordCompare = std::function<int(const uint8_t*, const uint8_t*)>;

// The in-memory sort: an iterative quicksort with an explicit stack. The pivot of a range of
// records 0..m is record m / ((m mod 16) + 1); records not greater than the pivot go to the
// front, not smaller to the back, the pivot's place widens over neighbours equal to it, the
// smaller part is sorted first, ranges of two and three are ordered directly.
template <class Cmp>
void quicksort_records(uint8_t* base, size_t count, size_t size, const Cmp& cmp);

// The records' order by a list of sort columns.
struct RecordOrder {
  const SortSpec& spec;
  int operator()(const uint8_t* a, const uint8_t* b) const { return record_compare(spec, a, b); }
};

class Sorter {
 public:
  Sorter(Engine& e, const SortSpec& spec, size_t work_space = kSortWorkSpace);
  Sorter(const Sorter&) = delete;
  Sorter& operator=(const Sorter&) = delete;

  // Space for the next record (written by the caller). A full work space becomes a run.
  // A work space below twice the record plus 100 bytes is error 2047 and fatal error 58.
  uint8_t* add();
  // Sorts the last run and merges. False when an interruption at the keyboard poll before
  // a merge abandoned the sort.
  bool finish();

  size_t count() const { return total_; }
  size_t runs() const { return runs_.size(); }
  bool uses_files() const { return spilled_; }
  // The records in order, after finish: the next one (nullptr at the end), from the start.
  const uint8_t* next();
  void restart();

 private:
  struct Run {
    uint64_t start = 0;  // record index in the run store
    size_t count = 0;
  };
  void end_run();
  void spill();
  void write_or_fail(TempFile& f, uint64_t offset, const void* data, size_t n);
  bool merge_in_memory();
  bool merge_files();
  bool poll_before_merge();

  Engine& e_;
  const SortSpec& spec_;
  size_t size_;
  size_t per_run_;
  std::vector<uint8_t> work_;
  size_t in_work_ = 0;
  std::vector<Run> runs_;
  std::vector<uint8_t> store_;  // runs held in memory
  bool spilled_ = false;
  TempFile file1_, file2_;
  uint64_t file1_records_ = 0;
  size_t total_ = 0;
  // Reading.
  std::vector<const uint8_t*> order_;  // merged in memory
  const uint8_t* single_ = nullptr;    // one run: the records in place
  size_t read_ = 0;
  std::vector<uint8_t> read_buf_;
  uint64_t buf_first_ = 0;
  size_t buf_count_ = 0;
};

// ---- the quicksort ------------------------------------------------------------------------

template <class Cmp>
void quicksort_records(uint8_t* base, size_t count, size_t size, const Cmp& cmp) {
  if (count < 2) return;
  std::vector<uint8_t> pivot(size), tmp(size);
  auto at = [&](int64_t i) { return base + size_t(i) * size; };
  auto swap = [&](int64_t i, int64_t j) {
    std::memcpy(tmp.data(), at(i), size);
    std::memcpy(at(i), at(j), size);
    std::memcpy(at(j), tmp.data(), size);
  };
  auto order = [&](int64_t i, int64_t j) {
    if (cmp(at(i), at(j)) > 0) swap(i, j);
  };
  struct Range {
    int64_t lo, hi;
  };
  std::vector<Range> stack{{0, int64_t(count) - 1}};
  while (!stack.empty()) {
    Range r = stack.back();
    stack.pop_back();
    for (;;) {
      const int64_t n = r.hi - r.lo + 1;
      if (n < 2) break;
      if (n == 2) {
        order(r.lo, r.hi);
        break;
      }
      if (n == 3) {
        order(r.lo, r.lo + 1);
        order(r.lo + 1, r.hi);
        order(r.lo, r.lo + 1);
        break;
      }
      const int64_t m = r.hi - r.lo;
      std::memcpy(pivot.data(), at(r.lo + m / ((m % 16) + 1)), size);
      int64_t i = r.lo, j = r.hi;
      do {
        while (cmp(at(i), pivot.data()) < 0) ++i;
        while (cmp(pivot.data(), at(j)) < 0) --j;
        if (i <= j) {
          if (i != j) swap(i, j);
          ++i;
          --j;
        }
      } while (i <= j);
      while (j >= r.lo && cmp(at(j), pivot.data()) == 0) --j;
      while (i <= r.hi && cmp(at(i), pivot.data()) == 0) ++i;
      const Range left{r.lo, j}, right{i, r.hi};
      if (left.hi - left.lo <= right.hi - right.lo) {
        stack.push_back(right);
        r = left;
      } else {
        stack.push_back(left);
        r = right;
      }
    }
  }
}

}  // namespace zent
