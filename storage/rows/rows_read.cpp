// Reading rows by position and along a table's chain.
#include <cstring>

#include "engine/engine.h"
#include "storage/catalog/catalog_records.h"
#include "storage/db_files.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_internal.h"
#include "storage/rows/rows_moved.h"

namespace zent {

namespace {

constexpr size_t kFirstReadBytes = 512;  // a typical record and its header
static_assert(kFirstReadBytes <= size_t(kRecordBufferSize));

}  // namespace

// The whole range must lie in one stream's buffered run; a range that starts inside but passes the
// end gives nullptr, and the callers here then turn to the file. With run_start 1001 and 200 bytes
// used, the end is 1201: 8 bytes from 1193 are found at buf + 192, 9 bytes are not.
uint8_t* buffered_bytes(Engine& e, int32_t pos, uint32_t off, size_t n) {
  const int64_t from = int64_t(pos) + off;
  for (AppendStream* s : e.storage.streams) {
    if (s->used == 0 || s->run_start < 1) continue;
    const int64_t start = s->run_start, end = int64_t(s->run_start) + int64_t(s->used);
    if (from >= start && from + int64_t(n) <= end) return s->buf.data() + (from - start);
  }
  return nullptr;
}

void write_record_bytes(Engine& e, int32_t pos, uint32_t off, const void* data, size_t n) {
  if (uint8_t* b = buffered_bytes(e, pos, off, n)) {
    std::memcpy(b, data, n);
    return;
  }
  // Positions count from 1 and file offsets from 0: position 513 with off 4 is written at byte
  // 516.
  db_write(e, DbFile::Rows, uint32_t(pos - 1) + off, data, n);
}

void read_record_bytes(Engine& e, int32_t pos, uint32_t off, void* out, size_t n) {
  if (const uint8_t* b = buffered_bytes(e, pos, off, n)) {
    std::memcpy(out, b, n);
    return;
  }
  db_read(e, DbFile::Rows, uint32_t(pos - 1) + off, out, n);
}

bool try_read_record_bytes(Engine& e, int32_t pos, uint32_t off, void* out, size_t n) {
  if (const uint8_t* b = buffered_bytes(e, pos, off, n)) {
    std::memcpy(out, b, n);
    return true;
  }
  return db_read_upto(e, DbFile::Rows, uint32_t(pos - 1) + off, out, n) == n;
}

int32_t moved_row_to_read(Engine& e, int32_t first, int32_t last, int32_t from, int32_t to) {
  return unlinked_moved_row(
      [&](int32_t pos, uint32_t off, void* out, size_t n) { return try_read_record_bytes(e, pos, off, out, n); },
      first, last, data_end(e.storage), from, to);
}

// The length field decides the kind: 0 a forward, 1 to kMaxRowLength live, anything else deleted.
// With pos below 1 buf stays untouched; otherwise it holds at least the header, even of a deleted
// record. A count below kRecordBufferSize fetches no more than that count or the header, so a live
// result does not promise the whole row.
int read_row(Engine& e, int32_t pos, size_t count, uint8_t* buf) {
  if (pos < 1) return kRecordDeleted;
  if (count < kRecordBufferSize) {
    if (count < size_t(kRowHeaderSize)) count = kRowHeaderSize;
    read_record_bytes(e, pos, 0, buf, count);
  } else if (buffered_bytes(e, pos, 0, kRowHeaderSize)) {
    // The header comes first because a request for a full buffer could pass the end of the run and
    // so miss it.
    read_record_bytes(e, pos, 0, buf, kRowHeaderSize);
    const int len = rec_length(buf);
    if (len == 0) {
      read_record_bytes(e, pos, kRowHeaderSize, buf + kRowHeaderSize, 4);
      return kRecordForward;
    }
    if (len < 0 || len > kMaxRowLength) return kRecordDeleted;
    read_record_bytes(e, pos, kRowHeaderSize, buf + kRowHeaderSize, size_t(len));
  } else {
    // On file, the record is there whole (a buffered run is written at once): one read
    // covers most records, a second one the rest of a longer one.
    const uint32_t at = uint32_t(pos - 1);
    size_t got = db_read_upto(e, DbFile::Rows, at, buf, kFirstReadBytes);
    if (got < size_t(kRowHeaderSize)) db_read(e, DbFile::Rows, at, buf, kRowHeaderSize);  // fatal
    const int len = rec_length(buf);
    const size_t want = len == 0 ? size_t(kRowHeaderSize) + 4
                        : (len < 0 || len > kMaxRowLength) ? 0
                                                           : size_t(kRowHeaderSize) + size_t(len);
    if (len != 0 && want == 0) return kRecordDeleted;
    // With 512 bytes got and 700 wanted, this reads bytes 512 to 699. A short first read near the
    // end of the file is enough when it covers the record.
    if (got < want) db_read(e, DbFile::Rows, at + uint32_t(got), buf + got, want - got);
  }
  const int len = rec_length(buf);
  if (len == 0) return kRecordForward;
  return (len < 0 || len > kMaxRowLength) ? kRecordDeleted : kRecordLive;
}

// pos follows each forward, so on success it names the record whose row is in buf: 101 forwarding
// to a live row at 901 comes back as 901. It may also have moved when the result is deleted.
int read_row_at(Engine& e, int32_t& pos, uint8_t* buf) {
  for (;;) {
    const int k = read_row(e, pos, kRecordBufferSize, buf);
    if (k != kRecordForward) return k;
    const int32_t to = rd32s(buf + kRowHeaderSize);
    // Rows only ever move towards the end of the file.
    if (to <= pos || int64_t(to) - 1 + kRowHeaderSize > data_end(e.storage)) return kRecordDeleted;
    pos = to;
  }
}

// The search includes pos itself, and pos changes only when a row is found.
int next_live_row(Engine& e, const TableInfo& t, int32_t& pos, uint8_t* buf) {
  int32_t p = pos;
  while (p > 0 && p <= t.last_row) {
    const int k = read_row(e, p, kRecordBufferSize, buf);
    if (k == kRecordLive) {
      pos = p;
      return 1;
    }
    const int32_t next = rec_next(buf);
    // A next of 0 or one that does not lead forward ends the walk, so damaged links cannot make it
    // circle.
    if (p == t.last_row || next <= p) break;
    p = next;
  }
  return -1;
}

int32_t first_row(Engine& e, const TableInfo& t) {
  if (t.first_row <= 0) return 0;
  uint8_t buf[kRecordBufferSize];
  int32_t pos = t.first_row;
  return next_live_row(e, t, pos, buf) == 1 ? pos : 0;
}

}  // namespace zent
