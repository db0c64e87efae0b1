/*
 * Collects records in a work space, turns each full one into a sorted run and merges the runs into
 * one sequence. The caller fills the slots that add() returns, calls finish(), then reads with
 * next(), again from the top after restart(). The result ends up in one of three places, which
 * next() tells apart: single_ points at records already in order, order_ holds pointers into
 * store_, and otherwise the records are in file2_. No record may be added after finish(), since
 * those pointers lead into the sorter's own vectors.
 */
#include "selection/sort.h"

#include <cstring>
#include <queue>

#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "expr/code_runner.h"
#include "selection/temp_name.h"

namespace zent {

namespace {

constexpr size_t kFileBuffer = size_t(64) << 10;

}  // namespace

Sorter::Sorter(Engine& e, const SortSpec& spec, size_t work_space)
    : e_(e), spec_(spec), size_(spec.record_size) {
  // The bound guarantees at least two records to a run. With 50000 bytes and records of 120, a run
  // is 416 records and work_ takes 49920 bytes.
  if (work_space < 2 * size_ + 100) {
    set_error(e, kMsgNoWorkSpace);
    fatal_error(e, kFatalNoMemory);
  }
  per_run_ = work_space / size_;
  work_.resize(per_run_ * size_);
}

uint8_t* Sorter::add() {
  // The run is closed only when a further slot is needed, so records that exactly fill the work
  // space are still ordered in place by finish(). Closing it reuses the slots handed out before.
  if (in_work_ == per_run_) end_run();
  ++total_;
  return work_.data() + size_ * in_work_++;
}

void Sorter::end_run() {
  if (in_work_ == 0) return;
  quicksort_records(work_.data(), in_work_, size_, RecordOrder{spec_});
  const size_t bytes = in_work_ * size_;
  Run run;
  run.count = in_work_;
  // Testing before the append keeps store_ within the budget: the run that would pass it first
  // sends the earlier runs to the file.
  if (!spilled_ && store_.size() + bytes > e_.select.merge_memory) spill();
  if (spilled_) {
    run.start = file1_records_;
    write_or_fail(file1_, file1_records_ * size_, work_.data(), bytes);
    file1_records_ += in_work_;
  } else {
    run.start = store_.size() / size_;
    store_.insert(store_.end(), work_.begin(), work_.begin() + std::ptrdiff_t(bytes));
  }
  runs_.push_back(run);
  in_work_ = 0;
}

// The runs held so far go to the first file; both files of the sort exist from here on.
void Sorter::spill() {
  spilled_ = true;
  file1_ = temp_create(e_);
  file2_ = temp_create(e_);
  // Written from offset 0 in unchanged order, so the start indexes already noted in runs_ hold for
  // the file too.
  write_or_fail(file1_, 0, store_.data(), store_.size());
  file1_records_ = store_.size() / size_;
  std::vector<uint8_t>().swap(store_);
}

void Sorter::write_or_fail(TempFile& f, uint64_t offset, const void* data, size_t n) {
  if (f.write_at(offset, data, n)) return;
  file1_.remove();
  file2_.remove();
  set_error(e_, kMsgTempWriteFailed);
  fatal_error(e_, kFatalCannotWrite);
}

bool Sorter::poll_before_merge() { return !abort_prompt(e_); }

bool Sorter::finish() {
  if (runs_.empty()) {
    // Everything fitted in the work space: no run was written.
    quicksort_records(work_.data(), in_work_, size_, RecordOrder{spec_});
    single_ = work_.data();
    restart();
    return true;
  }
  // add() closes a run only to make room for another record, so in_work_ is at least 1 here and
  // the last run is not empty.
  end_run();
  const bool ok = spilled_ ? merge_files() : merge_in_memory();
  restart();
  return ok;
}

namespace {

// Among equal records the later run comes first.
struct HeapEntry {
  const uint8_t* rec;
  size_t run;
};

}  // namespace

bool Sorter::merge_in_memory() {
  if (runs_.size() == 1) {
    single_ = store_.data();
    return true;
  }
  if (!poll_before_merge()) return false;
  // The heap keeps on top the entry that comes after no other. When runs 0 and 2 hold equal
  // records, run 0 counts as after, so run 2 leaves first.
  auto after = [this](const HeapEntry& a, const HeapEntry& b) {
    const int d = record_compare(spec_, a.rec, b.rec);
    return d != 0 ? d > 0 : a.run < b.run;
  };
  std::priority_queue<HeapEntry, std::vector<HeapEntry>, decltype(after)> heap(after);
  std::vector<size_t> taken(runs_.size(), 0);
  for (size_t r = 0; r < runs_.size(); ++r) heap.push({store_.data() + runs_[r].start * size_, r});
  order_.reserve(total_);
  size_t since_poll = 0;
  while (!heap.empty()) {
    const HeapEntry h = heap.top();
    heap.pop();
    order_.push_back(h.rec);
    if (++taken[h.run] < runs_[h.run].count) heap.push({h.rec + size_, h.run});
    if (++since_poll == per_run_ && heap.size() > 1) {
      since_poll = 0;
      if (!poll_before_merge()) return false;
    }
  }
  return true;
}

bool Sorter::merge_files() {
  if (runs_.size() == 1) {
    // One run in the first file: it is the result.
    std::swap(file1_, file2_);
    file1_.remove();
    return true;
  }
  if (!poll_before_merge()) return false;
  // Each run is read through a buffer of whole records, at least one.
  const size_t per_buf = kFileBuffer / size_ > 0 ? kFileBuffer / size_ : 1;
  struct Input {
    std::vector<uint8_t> buf;
    uint64_t next = 0;  // record index in file 1
    uint64_t end = 0;
    size_t held = 0, at = 0;
  };
  std::vector<Input> in(runs_.size());
  auto refill = [&](Input& x) {
    // Stopping at x.end keeps a run from reading into the next one. For records of 120 bytes
    // per_buf is 546, so a run of 416 is read in one go.
    const size_t n = size_t(std::min<uint64_t>(per_buf, x.end - x.next));
    x.buf.resize(n * size_);
    if (file1_.read_at(x.next * size_, x.buf.data(), n * size_) != int64_t(n * size_)) {
      file1_.remove();
      file2_.remove();
      fatal_error(e_, kFatalCannotWrite);
    }
    x.next += n;
    x.held = n;
    x.at = 0;
  };
  auto after = [this](const HeapEntry& a, const HeapEntry& b) {
    const int d = record_compare(spec_, a.rec, b.rec);
    return d != 0 ? d > 0 : a.run < b.run;
  };
  std::priority_queue<HeapEntry, std::vector<HeapEntry>, decltype(after)> heap(after);
  for (size_t r = 0; r < runs_.size(); ++r) {
    in[r].next = runs_[r].start;
    in[r].end = runs_[r].start + runs_[r].count;
    refill(in[r]);
    heap.push({in[r].buf.data(), r});
  }
  std::vector<uint8_t> out;
  out.reserve(per_buf * size_);
  uint64_t written = 0;
  size_t since_poll = 0;
  while (!heap.empty()) {
    const HeapEntry h = heap.top();
    heap.pop();
    // The record is copied out before its input advances, because h.rec points into the buffer
    // that refill() may overwrite.
    out.insert(out.end(), h.rec, h.rec + size_);
    if (out.size() >= per_buf * size_) {
      write_or_fail(file2_, written, out.data(), out.size());
      written += out.size();
      out.clear();
    }
    Input& x = in[h.run];
    if (++x.at == x.held) {
      if (x.next < x.end) refill(x);
      else x.held = 0;
    }
    if (x.held > 0) heap.push({x.buf.data() + x.at * size_, h.run});
    if (++since_poll == per_run_ && heap.size() > 1) {
      since_poll = 0;
      if (!poll_before_merge()) return false;
    }
  }
  if (!out.empty()) write_or_fail(file2_, written, out.data(), out.size());
  file1_.remove();
  return true;
}

void Sorter::restart() {
  read_ = 0;
  buf_first_ = 0;
  buf_count_ = 0;
}

const uint8_t* Sorter::next() {
  if (read_ >= total_) return nullptr;
  const size_t i = read_++;
  if (single_) return single_ + i * size_;
  if (!order_.empty()) return order_[i];
  // The file is read through a window of whole records: at 120 bytes, i = 546 falls outside 0..545
  // and loads the next 546, or what is left. The pointer returned lasts until the window moves.
  if (i < buf_first_ || i >= buf_first_ + buf_count_) {
    const size_t per_buf = kFileBuffer / size_ > 0 ? kFileBuffer / size_ : 1;
    const size_t n = std::min<size_t>(per_buf, total_ - i);
    read_buf_.resize(n * size_);
    if (file2_.read_at(uint64_t(i) * size_, read_buf_.data(), n * size_) != int64_t(n * size_))
      fatal_error(e_, kFatalCannotWrite);
    buf_first_ = i;
    buf_count_ = n;
  }
  return read_buf_.data() + (i - buf_first_) * size_;
}

}  // namespace zent
