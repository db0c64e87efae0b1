// Sequential scans through 5120-byte windows aligned to 512 bytes.
#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "storage/catalog/catalog_records.h"
#include "storage/db_files.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_internal.h"

namespace zent {

namespace {

constexpr int32_t kAlign = 512;

int32_t boundary(int32_t pos) { return ((pos - 1) / kAlign) * kAlign + 1; }

// Loads the window from the 512-byte boundary at or below pos, up to `limit` (a position:
// nothing after it is read).
void load_window(Engine& e, ScanWindow& w, int32_t pos, int32_t limit) {
  const int32_t start = boundary(pos);
  w.first = 0;
  if (limit < start) return;
  const size_t want = size_t(std::min<int64_t>(kWindowSize, int64_t(limit) - start + 1));
  const size_t got = db_read_upto(e, DbFile::Rows, uint32_t(start - 1), w.data.data(), want);
  if (got == 0) return;
  w.first = start;
  w.last = start + int32_t(got) - 1;
}

// The record at pos: in the window when it fits there, else read directly.
uint8_t* record_at(Engine& e, RowCursor& c, int32_t pos) {
  ScanWindow& w = c.window;
  int32_t limit = c.cap;
  if (c.first_load) {
    // The first load reaches no further than the end of the table's last row.
    const int64_t last_end = int64_t(c.end) - 1 + kRowHeaderSize +
                             std::min<int32_t>(c.row_size, kMaxRowLength);
    limit = int32_t(std::min<int64_t>(limit, last_end));
    c.first_load = false;
    load_window(e, w, pos, limit);
  } else if (!w.holds(pos, kRowHeaderSize)) {
    load_window(e, w, pos, limit);
  }
  if (w.holds(pos, kRowHeaderSize)) {
    const int len = rec_length(w.at(pos));
    const uint32_t need = kRowHeaderSize + uint32_t(len >= 1 && len <= kMaxRowLength ? len : len == 0 ? 4 : 0);
    if (w.holds(pos, need)) return w.at(pos);
    if (w.first != boundary(pos)) {
      load_window(e, w, pos, c.cap);
      if (w.holds(pos, need)) return w.at(pos);
    }
  }
  read_row(e, pos, kRecordBufferSize, c.direct.data());
  return c.direct.data();
}

}  // namespace

void scan_open(Engine& e, RowCursor& c, const TableInfo& t, RowTest test, void* ctx) {
  c.table = t.index;
  c.info = t;
  c.next = t.first_row > 0 ? t.first_row : 0;
  c.end = t.last_row;
  c.cap = data_end(e.storage);
  c.row_size = t.row_size;
  c.current = 0;
  c.record = nullptr;
  c.length = 0;
  c.test = test;
  c.test_ctx = ctx;
  c.first_load = true;
  c.window.first = 0;
}

int scan_next(Engine& e, RowCursor& c) {
  while (c.next > 0) {
    const int32_t p = c.next;
    if (p > c.end) break;
    uint8_t* rec = record_at(e, c, p);
    const int len = rec_length(rec);
    const int32_t next = rec_next(rec);
    c.next = (p == c.end || next <= p) ? 0 : next;
    int32_t at = p;
    if (len == 0) {
      // A moved row is read where the chain links it, unless a cut-short move left it unlinked.
      at = moved_row_to_read(e, c.info.first_row, c.end, p, rd32s(rec + kRowHeaderSize));
      if (at == 0 || read_row(e, at, kRecordBufferSize, c.direct.data()) != kRecordLive) continue;
      rec = c.direct.data();
    } else if (len < 0 || len > kMaxRowLength) {
      continue;  // deleted: passed over
    }
    const int live = rec_length(rec);
    if (c.test) {
      const int verdict = c.test(e, c.test_ctx, c.info, at, rec + kRowHeaderSize, size_t(live));
      if (verdict < 0) break;
      if (verdict == 0) continue;
    }
    c.current = at;
    c.record = rec;
    c.length = size_t(live);
    return 1;
  }
  c.next = 0;
  return -1;
}

}  // namespace zent
