// Appending rows: records are built in a 5120-byte buffer and written as one run.
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_lock.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/db_files.h"
#include "storage/keys/key_hooks.h"
#include "storage/locks/locks.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_internal.h"

namespace zent {

namespace {

void unregister(Engine& e, AppendStream& s) {
  auto& list = e.storage.streams;
  list.erase(std::remove(list.begin(), list.end(), &s), list.end());
}

bool registered(Engine& e, const AppendStream& s) {
  const auto& list = e.storage.streams;
  return std::find(list.begin(), list.end(), &s) != list.end();
}

// The stream's rows on disk, then the table's entry as the catalog holds it now (it
// reaches them: insert_row stored the counts, and later changes of the table store theirs).
void make_durable(Engine& e, AppendStream& s) {
  flush_append(e, s);
  if (!s.named) return;
  s.named = false;
  if (!e.storage.multi_user) write_table_def(e, s.table);
}

}  // namespace

AppendStream::~AppendStream() noexcept(false) {
  if (!engine) return;
  Engine& e = *engine;
  if (registered(e, *this)) {
    // A stream left open (an abort unwound its command, or its owner never closed it): what
    // it holds still reaches the file, with the table's entry when keys may name its rows,
    // so that nothing that points at it points at nothing.
    if ((used > 0 || named) && e.storage.open && !e.storage.read_only) {
      if (std::uncaught_exceptions() > 0) {
        try {
          make_durable(e, *this);
        } catch (...) {
        }
      } else {
        make_durable(e, *this);
      }
    }
    unregister(e, *this);
  }
  engine = nullptr;
}

void open_append(Engine& e, AppendStream& s, const TableInfo& t) {
  if (s.engine) unregister(*s.engine, s);
  // Two streams of one table would each link their runs after the same last row and cut
  // the other's off the chain: a command appends to a table through one stream.
  for (const AppendStream* other : e.storage.streams)
    if (other->table == t.index) assertion_failed(e, "one append stream per table", "rows_append", __LINE__);
  s.engine = &e;
  s.table = t.index;
  s.run_start = -1;
  s.last = t.last_row;
  s.expected = -1;
  s.count = 0;
  s.used = 0;
  e.storage.streams.push_back(&s);
}

void flush_append(Engine& e, AppendStream& s) {
  if (s.used == 0) return;
  uint8_t* buf = s.buf.data();
  wr32(buf + (s.last - s.run_start) + kRecNext, 0);  // the chain ends at the last record
  // The counter first, the run next, the link from the record before it last: a run that
  // is cut short is never reached, and its space is never handed out twice.
  ensure_data_end_on_disk(e, s.run_start - 1 + int32_t(s.used));
  const int32_t start = s.run_start;
  const size_t used = s.used;
  s.used = 0;
  s.run_start = -1;
  db_write(e, DbFile::Rows, uint32_t(start - 1), buf, used);
  const int32_t previous = rec_previous(buf);
  if (previous > 0) {
    uint8_t link[4];
    wr32(link, uint32_t(start));
    db_write(e, DbFile::Rows, uint32_t(previous - 1) + kRecNext, link, 4);
  }
}

uint8_t* append_row(Engine& e, size_t len, TableInfo& t, AppendStream& s, int32_t* pos) {
  if (len < 1 || len > size_t(kMaxRowLength)) fatal_error(e, kFatalBadRowLength);
  if (s.engine != &e) open_append(e, s, t);
  const uint32_t size = uint32_t(len) + kRowHeaderSize;
  const int32_t p = bump_counter(e, kHdrDataEnd, int32_t(size)) + 1;
  if (s.run_start == -1 && s.expected == -1 && (t.row_count <= 0 || t.first_row == 0)) {
    t.first_row = p;
    s.last = 0;
  }
  // A full buffer, or another writer appended since our last record: the run ends here.
  if (s.used > 0 && (s.used + size > size_t(kAppendBufferSize) || p != s.expected))
    flush_append(e, s);
  if (s.used == 0) s.run_start = p;
  uint8_t* rec = s.buf.data() + s.used;
  wr32(rec + kRecNext, uint32_t(p) + size);
  wr32(rec + kRecPrevious, uint32_t(s.last));
  wr16(rec + kRecLength, uint16_t(len));
  std::memset(rec + kRowHeaderSize, 0, len);
  s.used += size;
  s.last = p;
  s.expected = p + int32_t(size);
  s.count += 1;
  t.last_row = p;
  if (t.row_count < INT32_MAX) t.row_count = t.row_count < 0 ? 1 : t.row_count + 1;
  if (pos) *pos = p;
  return rec + kRowHeaderSize;
}

int32_t close_append(Engine& e, AppendStream& s) {
  if (s.engine == &e) {
    make_durable(e, s);
    unregister(e, s);
    s.engine = nullptr;
  }
  return s.count;
}

void follow_shared_table(Engine& e, AppendStream& s, TableInfo& t) {
  if (s.engine != &e) open_append(e, s, t);
  flush_append(e, s);
  reread_table_def(e, t);
  s.expected = -1;
  s.last = t.row_count > 0 && t.first_row != 0 ? t.last_row : 0;
}

int32_t insert_row(Engine& e, TableInfo& t, AppendStream& s, const uint8_t* row, size_t len) {
  int32_t pos = 0;
  if (table_def_shared(e, t.index)) {
    // Others may append to this table too: the row is linked, written and counted in one
    // section of the database lock.
    CatalogSection section(e);
    follow_shared_table(e, s, t);
    uint8_t* data = append_row(e, len, t, s, &pos);
    std::memcpy(data, row, len);
    flush_append(e, s);
    table_info_store(e, t);
    if (table_has_keys(e, t.index)) keys_on_append(e, t, pos, row, len);
    return pos;
  }
  uint8_t* data = append_row(e, len, t, s, &pos);
  std::memcpy(data, row, len);
  if (table_has_keys(e, t.index)) {
    // A key may name the row only once the row is on disk and its table reaches it: a
    // process killed in between must never leave a key entry for space not written. The
    // key device writes the stream first (make_named_rows_durable), so that keys held
    // across many rows let the rows go out in batches.
    if (e.storage.multi_user) flush_append(e, s);  // the shared entry is written at once
    table_info_store(e, t);
    s.named = true;
    keys_on_append(e, t, pos, row, len);
  }
  return pos;
}

void make_named_rows_durable(Engine& e) {
  // A flush does not change the list, but copy it: a fatal error may close the database.
  const std::vector<AppendStream*> list = e.storage.streams;
  for (AppendStream* s : list)
    if (s->named) make_durable(e, *s);
}

void flush_streams(Engine& e, int table) {
  // A flush does not change the list, but copy it: a fatal error may close the database.
  const std::vector<AppendStream*> list = e.storage.streams;
  for (AppendStream* s : list)
    if (table < 0 || s->table == table) flush_append(e, *s);
}

}  // namespace zent
