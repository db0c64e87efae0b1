// Deleting and rewriting rows.
#include <algorithm>
#include <cstring>
#include <optional>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_lock.h"
#include "storage/catalog/catalog_records.h"
#include "storage/db_files.h"
#include "storage/keys/key_hooks.h"
#include "storage/locks/locks.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_internal.h"

namespace zent {

void reread_table_def(Engine& e, TableInfo& t) {
  Storage& s = e.storage;
  if (!table_def_shared(e, t.index) || s.disk_tables != table_count(s)) return;
  uint8_t* td = table_def(s, t.index);
  db_read(e, DbFile::Catalog, uint32_t(kTableDirOffset + size_t(t.index) * kTableDefSize), td,
          kTableDefSize);
  t.row_count = td_row_count(td);
  t.first_row = td_first_row(td);
  t.last_row = td_last_row(td);
}

namespace {

// The table's counters reach the catalog and the file.
void store_counters(Engine& e, const TableInfo& t) {
  table_info_store(e, t);
  if (!e.storage.multi_user) write_table_def(e, t.index);
}

// Keeps a scan's copy of a record in step with what was written.
void update_cursor_copy(RowCursor* c, int32_t pos, uint32_t off, const uint8_t* data, size_t n) {
  if (!c) return;
  if (c->window.holds(pos, off + uint32_t(n))) std::memcpy(c->window.at(pos) + off, data, n);
  if (c->record == c->direct.data() && c->current == pos) std::memcpy(c->direct.data() + off, data, n);
}

// Moves the row at `pos` to a new record at the end of the file: the new record is written
// outside the chain, the old record forwards to it, and only then is it linked at the chain's
// end and the table's entry written. A cut between any two writes leaves the row reachable
// once: at its old place, at the forwarding record (walks read an unlinked moved row there,
// rows_moved.h), or linked at the end. The new position.
int32_t move_row(Engine& e, RowCursor* c, int32_t pos, const uint8_t* row, size_t len, TableInfo& t,
                 AppendStream& s) {
  if (s.engine != &e) open_append(e, s, t);
  flush_append(e, s);
  const size_t room = t.has_notes() ? len + std::min<size_t>(kNoteSlack, kMaxRowLength - len) : len;
  const uint32_t size = uint32_t(room) + kRowHeaderSize;
  const int32_t moved = bump_counter(e, kHdrDataEnd, int32_t(size)) + 1;
  ensure_data_end_on_disk(e, moved - 1 + int32_t(size));
  const int32_t previous = t.last_row > 0 ? t.last_row : 0;
  uint8_t rec[kRecordBufferSize];
  wr32(rec + kRecNext, 0);
  wr32(rec + kRecPrevious, uint32_t(previous));
  wr16(rec + kRecLength, uint16_t(room));
  std::memcpy(rec + kRowHeaderSize, row, len);
  std::memset(rec + kRowHeaderSize + len, 0, room - len);
  db_write(e, DbFile::Rows, uint32_t(moved - 1), rec, size);

  uint8_t forward[6];
  wr16(forward, 0);
  wr32(forward + 2, uint32_t(moved));
  write_record_bytes(e, pos, kRecLength, forward, sizeof forward);
  update_cursor_copy(c, pos, kRecLength, forward, sizeof forward);

  if (previous > 0) {
    uint8_t link[4];
    wr32(link, uint32_t(moved));
    write_record_bytes(e, previous, kRecNext, link, sizeof link);
    update_cursor_copy(c, previous, kRecNext, link, sizeof link);
  } else {
    t.first_row = moved;  // a table whose entry had lost its rows
  }
  t.last_row = moved;
  s.last = moved;
  s.expected = -1;
  s.count += 1;
  store_counters(e, t);
  return moved;
}

}  // namespace

int delete_row(Engine& e, bool keys_held, int32_t pos, TableInfo& t) {
  (void)keys_held;  // held keys are found through their KeyHold
  ++e.storage.row_changes;
  CatalogSection section(e);  // the length word and the counters of a shared table
  uint8_t buf[kRecordBufferSize];
  if (read_row(e, pos, kRecordBufferSize, buf) != kRecordLive) return 0;
  const int len = rec_length(buf);
  uint8_t word[2];
  wr16(word, uint16_t(int16_t(-len)));
  write_record_bytes(e, pos, kRecLength, word, 2);
  reread_table_def(e, t);
  keys_on_delete(e, t, pos, buf + kRowHeaderSize, size_t(len));
  if (t.row_count >= 1) {
    t.row_count -= 1;
    if (t.row_count == 0) t.first_row = t.last_row = 0;
  } else {
    storage_warning(e, "-WARNING- Row-number of the table may be inconsistent");
  }
  store_counters(e, t);
  return 1;
}

int rewrite_row(Engine& e, RowCursor* c, int32_t pos, const uint8_t* row, size_t len,
                TableInfo& t, AppendStream& s) {
  if (len < 1 || len > size_t(kMaxRowLength)) fatal_error(e, kFatalBadRowLength);
  ++e.storage.row_changes;
  uint8_t old[kRecordBufferSize];
  if (c && c->current == pos && c->record) {
    std::memcpy(old, c->record, kRowHeaderSize + c->length);
  } else if (read_row(e, pos, kRecordBufferSize, old) != kRecordLive) {
    return 0;
  }
  const int capacity = rec_length(old);
  if (capacity < 1 || capacity > kMaxRowLength) return 0;
  // A table others may change too: a move is linked after its last row as the file has it,
  // and keys and counters change in one section of the database lock.
  std::optional<CatalogSection> section;
  if (table_def_shared(e, t.index)) {
    section.emplace(e);
    follow_shared_table(e, s, t);
  }

  if (len > size_t(capacity)) {
    const int32_t moved = move_row(e, c, pos, row, len, t, s);
    // The keys move last: until then their entries reach the row through its forwarding record.
    keys_on_rewrite(e, t, pos, old + kRowHeaderSize, size_t(capacity), moved, row, len);
    return 1;
  }

  keys_on_rewrite(e, t, pos, old + kRowHeaderSize, size_t(capacity), pos, row, len);
  uint8_t data[kMaxRowLength];
  std::memcpy(data, row, len);
  std::memset(data + len, 0, size_t(capacity) - len);
  write_record_bytes(e, pos, kRowHeaderSize, data, size_t(capacity));
  update_cursor_copy(c, pos, kRowHeaderSize, data, size_t(capacity));
  return 1;
}

uint32_t read_buffer_size(uint32_t buffers, uint64_t free_memory, bool multi_user_form_edit) {
  constexpr uint64_t kReserve = 18432;
  if (multi_user_form_edit || free_memory <= kReserve) return 512;
  for (uint32_t size = 4096; size > 512; size -= 512)
    if (uint64_t(buffers) * size < free_memory - kReserve) return size;
  return 512;
}

}  // namespace zent
