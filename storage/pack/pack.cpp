#include "storage/pack/pack.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_maintenance.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/db_files.h"
#include "storage/keys/keys.h"
#include "storage/pack/pack_files.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_moved.h"

namespace zent {

namespace {

constexpr int32_t kPackBuffer = 32768;

std::string copy_name(const std::string& catalog_host, int f) { return catalog_host + ".pack-" + char('1' + f); }
std::string marker_name(const std::string& catalog_host) { return catalog_host + ".pack-switch"; }

// The name in 8 characters, blank-filled.
std::string name8(const uint8_t* td) {
  std::string n(reinterpret_cast<const char*>(td + kTdName), 8);
  for (char& c : n)
    if (c == '\0') c = ' ';
  return n;
}

void report_packed(Engine& e, int table, int32_t rows) {
  const uint8_t* td = table_def(e.storage, table);
  char count[16];
  std::snprintf(count, sizeof count, "%10d", rows);
  show_note(e, name8(td) + " packed, " + (td_row_count(td) == kViewRowCount ? std::string("    N/A   ") : std::string(count)) +
                   " rows");
}

// Bytes a record takes in the file from its length field (a forwarding record holds the
// 4-byte position).
int32_t record_size(int len) { return kRowHeaderSize + (len > 0 ? len : len < 0 ? -len : 4); }

// The old rows file read in large pieces: each 32768-byte window of the compaction is served
// from a read of kReadAhead bytes, so that windows that follow each other cost no call.
class RowsReader {
 public:
  RowsReader(Engine& e, File& f, int32_t end) : e_(e), f_(f), end_(end), cache_(kReadAhead) {}
  // The window of up to kPackBuffer bytes from `pos`; its length in *got.
  const uint8_t* window(int32_t pos, int64_t* got) {
    const int64_t want = std::min<int64_t>(kPackBuffer, int64_t(end_) - pos + 1);
    if (want <= 0) {
      *got = 0;
      return cache_.data();
    }
    if (pos < start_ || int64_t(pos) + want > start_ + have_) {
      const int64_t n = f_.read_at(uint32_t(pos - 1), cache_.data(),
                                   size_t(std::min<int64_t>(kReadAhead, int64_t(end_) - pos + 1)));
      if (n < 0) fatal_error(e_, kFatalCannotRead);
      start_ = pos;
      have_ = n;
    }
    *got = std::min<int64_t>(want, start_ + have_ - pos);
    return cache_.data() + (pos - start_);
  }

 private:
  static constexpr size_t kReadAhead = size_t(1) << 20;
  Engine& e_;
  File& f_;
  int32_t end_;
  std::vector<uint8_t> cache_;
  int32_t start_ = 0;
  int64_t have_ = 0;
};

// The packed rows, written through one large buffer at the new data end. Each record is
// linked to the one before it of its table: in the buffer while that record is still there,
// else by a 4-byte write. The copy needs no order of writes: it is synced before the switch
// and deleted when PACK does not finish.
class PackedRows {
 public:
  PackedRows(Engine& e, size_t tables) : e_(e), last_(tables, 0), buf_(kWriteBuffer) {}
  // Record `rec` (`size` bytes, header included) appended for table t: its new position.
  int32_t add(size_t t, const uint8_t* rec, int32_t size) {
    if (used_ + size_t(size) > buf_.size()) flush();
    if (int64_t(end_) + size >= INT32_MAX) fatal_error(e_, kFatalCannotWrite);
    const int32_t p = end_ + 1;
    uint8_t* out = buf_.data() + used_;
    std::memcpy(out, rec, size_t(size));
    wr32(out + kRecNext, 0);
    wr32(out + kRecPrevious, uint32_t(last_[t]));
    if (last_[t] > 0) link(last_[t], p);
    last_[t] = p;
    used_ += size_t(size);
    end_ += size;
    return p;
  }
  void flush() {
    if (used_ > 0) db_write(e_, DbFile::Rows, uint32_t(buffer_start_ - 1), buf_.data(), used_);
    buffer_start_ = end_ + 1;
    used_ = 0;
  }
  int32_t end() const { return end_; }

 private:
  static constexpr size_t kWriteBuffer = size_t(1) << 20;
  void link(int32_t from, int32_t to) {
    uint8_t bytes[4];
    wr32(bytes, uint32_t(to));
    if (from >= buffer_start_) std::memcpy(buf_.data() + (from - buffer_start_) + kRecNext, bytes, 4);
    else db_write(e_, DbFile::Rows, uint32_t(from - 1) + kRecNext, bytes, 4);
  }
  Engine& e_;
  std::vector<int32_t> last_;
  std::vector<uint8_t> buf_;
  size_t used_ = 0;
  int32_t buffer_start_ = 1, end_ = 0;
};

// The chains of every table copied, as the in-place compaction copies them: a window of the
// old rows file filled from the smallest pending position; in table order each table's chain
// followed while its records lie in the window, live records appended, others dropped.
void copy_chains(Engine& e, File& old_rows, int32_t old_end) {
  Storage& s = e.storage;
  const int tables = table_count(s);
  const size_t n = size_t(tables);
  std::vector<int32_t> pending(n, 0), first(n, 0);
  std::vector<bool> done(n, false);
  std::vector<TableInfo> info(n);
  for (int t = 0; t < tables; ++t) {
    uint8_t* td = table_def(s, t);
    if (td_row_count(td) == kViewRowCount) continue;
    pending[size_t(t)] = td_row_count(td) > 0 ? td_first_row(td) : 0;
    first[size_t(t)] = td_first_row(td);
    wr32(td + kTdRowCount, 0);
    wr32(td + kTdFirstRow, 0);
    wr32(td + kTdLastRow, 0);
    info[size_t(t)] = table_info_load(e, t);
  }
  wr32(s.fixed.data() + kHdrDataEnd, 0);
  s.data_end_on_disk = 0;

  RowsReader reader(e, old_rows, old_end);
  PackedRows out(e, n);
  std::vector<uint8_t> moved(kRecordBufferSize);
  auto finish = [&](int t) {
    done[size_t(t)] = true;
    if (td_row_count(table_def(s, t)) != kViewRowCount) table_info_store(e, info[size_t(t)]);
    report_packed(e, t, info[size_t(t)].row_count);
  };
  for (;;) {
    int32_t lowest = 0;
    for (int t = 0; t < tables; ++t)
      if (!done[size_t(t)] && pending[size_t(t)] > 0 && (lowest == 0 || pending[size_t(t)] < lowest))
        lowest = pending[size_t(t)];
    int64_t got = 0;
    const uint8_t* buf = lowest > 0 && lowest <= old_end ? reader.window(lowest, &got) : nullptr;
    bool progress = false;
    for (int t = 0; t < tables; ++t) {
      if (done[size_t(t)]) continue;
      int32_t& pos = pending[size_t(t)];
      TableInfo& ti = info[size_t(t)];
      while (pos > 0 && pos >= lowest && int64_t(pos) - lowest + kRowHeaderSize <= got) {
        const uint8_t* rec = buf + (pos - lowest);
        const int len = rec_length(rec);
        if (len > kMaxRowLength || len < -kMaxRowLength || int64_t(pos) - lowest + record_size(len) > got) break;
        const uint8_t* live = len > 0 ? rec : nullptr;
        if (len == 0) {
          // A row whose move was cut short before it was linked is copied at its forwarding
          // record. This walk follows next fields to the chain's end, past the last row too.
          const int32_t to = unlinked_moved_row(
              [&](int32_t p, uint32_t off, void* dst, size_t k) {
                return old_rows.read_at(uint32_t(p - 1) + off, dst, k) == int64_t(k);
              },
              first[size_t(t)], INT32_MAX, old_end, pos, rd32s(rec + kRowHeaderSize));
          if (to > 0 && old_rows.read_at(uint32_t(to - 1), moved.data(), kRowHeaderSize) == kRowHeaderSize) {
            const size_t size = size_t(record_size(rec_length(moved.data())));
            if (old_rows.read_at(uint32_t(to - 1), moved.data(), size) == int64_t(size)) live = moved.data();
          }
        }
        if (live) {
          const int32_t at = out.add(size_t(t), live, record_size(rec_length(live)));
          if (ti.first_row == 0) ti.first_row = at;
          ti.last_row = at;
          if (ti.row_count < INT32_MAX) ++ti.row_count;
        }
        const int32_t next = rec_next(rec);
        // Chains only go forward: anything else ends a damaged chain.
        pos = next > pos && next <= old_end ? next : 0;
        progress = true;
      }
      if (pos == 0) finish(t);
    }
    bool all = true;
    for (int t = 0; t < tables; ++t) all = all && done[size_t(t)];
    if (all) break;
    // A record that does not fit even a window filled from its own position is damaged:
    // its chain ends there.
    if (!progress) {
      for (int t = 0; t < tables; ++t)
        if (!done[size_t(t)] && pending[size_t(t)] == lowest) {
          pending[size_t(t)] = 0;
          finish(t);
        }
    }
  }
  out.flush();
  wr32(s.fixed.data() + kHdrDataEnd, uint32_t(out.end()));
  ensure_data_end_on_disk(e, out.end());
}

void cut_files(Engine& e) {
  cut_database_file(e, DbFile::Rows, data_end(e.storage));
  cut_database_file(e, DbFile::Keys, key_end(e.storage));
}

// Replaces `to` by `from` (both host paths); a missing `from` was moved already.
void move_over(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (!std::filesystem::exists(from, ec)) return;
  std::filesystem::rename(from, to, ec);
}

}  // namespace

void pack_database(Engine& e) {
  Storage& s = e.storage;
  if (data_end(s) <= 0) return cut_files(e);
  if (s.close_selections) s.close_selections(e);
  flush_streams(e);
  const int32_t old_end = data_end(s);
  const std::array<std::string, 3> targets = s.host_paths;
  const std::string& host1 = targets[0];
  const std::array<std::string, 3> copies = {copy_name(host1, 0), copy_name(host1, 1), copy_name(host1, 2)};
  for (const std::string& c : copies) std::remove(c.c_str());  // left by a run that failed
  NewDatabaseFiles files(e);
  bool exists = false;
  if (!files.create(copies, exists)) fatal_error(e, kFatalCannotWrite);
  {
    // The catalog copy starts as file 1 is on disk (lock area and settings included).
    std::vector<uint8_t> whole(db_file_size(e, DbFile::Catalog));
    db_read(e, DbFile::Catalog, 0, whole.data(), whole.size());
    files.swap_in();
    db_write(e, DbFile::Catalog, 0, whole.data(), whole.size());
  }
  copy_chains(e, files.old_file(int(DbFile::Rows)), old_end);
  rebuild_all_keys(e);
  cut_files(e);
  save_catalog(e);
  files.sync_all();

  // The switch: once the marker is on disk the copies are complete, and the next open
  // finishes the renames if this process does not.
  {
    File marker;
    if (!marker.create_new(marker_name(host1), Share::Compat)) fatal_error(e, kFatalCannotWrite);
    const std::string text = targets[0] + "\n" + targets[1] + "\n" + targets[2] + "\nend\n";
    if (!marker.write(text.data(), text.size()) || !sync_file(marker)) {
      marker.close();
      std::remove(marker_name(host1).c_str());
      fatal_error(e, kFatalCannotWrite);
    }
  }
  sync_directory_of(host1);
  files.keep_switched();
  for (int f : {1, 2, 0}) move_over(copies[size_t(f)], targets[size_t(f)]);
  sync_directory_of(host1);
  std::remove(marker_name(host1).c_str());
  sync_directory_of(host1);
  files.restore();
  ++s.row_changes;
}

void finish_pack_switch(const std::string& host1) {
  std::error_code ec;
  const std::string marker = marker_name(host1);
  const bool marked = std::filesystem::exists(marker, ec);
  bool copies = false;
  for (int f = 0; f < 3; ++f) copies = copies || std::filesystem::exists(copy_name(host1, f), ec);
  if (!marked && !copies) return;
  // A database in use elsewhere is left alone: a PACK may be running there.
  File probe;
  if (!probe.open(host1, Access::ReadWrite, Share::Compat)) return;
  std::vector<std::string> lines;
  if (marked) {
    std::ifstream in(marker);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  if (lines.size() == 4 && lines[3] == "end" && lines[0] == host1) {
    for (int f : {1, 2, 0}) move_over(copy_name(host1, f), lines[size_t(f)]);
  } else {
    for (int f = 0; f < 3; ++f) std::filesystem::remove(copy_name(host1, f), ec);
  }
  sync_directory_of(host1);
  std::filesystem::remove(marker, ec);
  sync_directory_of(host1);
}

}  // namespace zent
