// The lock area of file 1 (use counters, wait queues) and the markers that tell live users'
// counters and tickets from those of users that died.
#include <cerrno>
#include <cstring>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "platform/bytes.h"
#include "storage/locks/locks.h"
#include "storage/locks/locks_internal.h"

namespace zent {

namespace {

constexpr int kReadRetries = 50;  // a peer's probe of a byte holds it for a moment

}  // namespace

File& lock_file(Engine& e) { return e.storage.files[size_t(DbFile::Catalog)]; }

void mirror_db_lock(Storage& s) {
  s.fixed[kLockAreaOffset] = uint8_t(s.db_lock != 0 ? s.db_lock : s.catalog_locked ? kDbShared : 0);
}

void must_unlock(Engine& e, uint32_t offset, uint32_t length) {
  if (lock_file(e).unlock(offset, length) != LockResult::Ok)
    assertion_failed(e, "_m_lock(1, _fd1, (long)offset, 1L) == 0", "multi", 144);
}

void lock_db_byte_unlimited(Engine& e) {
  File& f = lock_file(e);
  for (;;) {
    const LockResult r = f.lock(kDbLockByte, 1);
    if (r == LockResult::Ok || r != LockResult::Conflict) return;
    lock_sleep(e);
  }
}

void read_lock_area(Engine& e, uint32_t offset, void* buf, size_t n) {
  File& f = lock_file(e);
  for (int tries = 0;; ++tries) {
    const int64_t got = f.read_at(offset, buf, n);
    if (got == int64_t(n)) return;
    // File systems with mandatory locks refuse a read while a peer probes a byte.
    if (got < 0 && f.last_error() == EACCES && tries < kReadRetries) {
      struct timespec pause {0, 2000000L};
      nanosleep(&pause, nullptr);
      continue;
    }
    fatal_error(e, kFatalCannotRead);
  }
}

void write_lock_area(Engine& e, uint32_t offset, const void* buf, size_t n) {
  if (!lock_file(e).write_at(offset, buf, n)) fatal_error(e, kFatalCannotWrite);
}

int read_use_counter(Engine& e, int table) {
  uint8_t b[2];
  read_lock_area(e, kUseCounters + 2 * uint32_t(table), b, 2);
  return rd16s(b);
}

void write_use_counter(Engine& e, int table, int value) {
  uint8_t b[2];
  wr16(b, uint16_t(int16_t(value)));
  write_lock_area(e, kUseCounters + 2 * uint32_t(table), b, 2);
}

Queue read_queue(Engine& e, int table) {
  uint8_t b[10];
  read_lock_area(e, kWaitQueues + 10 * uint32_t(table), b, sizeof b);
  Queue q;
  for (int i = 0; i < kQueuePlaces; ++i) q[size_t(i)] = rd16s(b + 2 * i);
  return q;
}

void write_queue(Engine& e, int table, const Queue& q) {
  uint8_t b[10];
  for (int i = 0; i < kQueuePlaces; ++i) wr16(b + 2 * i, uint16_t(q[size_t(i)]));
  write_lock_area(e, kWaitQueues + 10 * uint32_t(table), b, sizeof b);
}

bool lock_repair_on(const Engine& e) { return e.opts.lock_repair; }

namespace {

// The counter a live-user check allows: others mark their use; this user's own use counts one.
int repaired_count(Engine& e, int table, int count) {
  const int own = state_of(e.storage, table) == kTableInUse ? 1 : 0;
  if (count < 0) return own;
  if (count <= own || lock_file(e).locked_elsewhere(use_marker(table), 1)) return count;
  return own;
}

}  // namespace

void repair_use_counter(Engine& e, int table) {
  if (!lock_repair_on(e)) return;
  const int count = read_use_counter(e, table);
  const int fixed = repaired_count(e, table, count);
  if (fixed != count) write_use_counter(e, table, fixed);
}

void repair_all_use_counters(Engine& e) {
  if (!lock_repair_on(e)) return;
  uint8_t b[2 * kMaxTables];
  read_lock_area(e, kUseCounters, b, sizeof b);
  for (int t = 0; t < kMaxTables; ++t) {
    const int count = rd16s(b + 2 * t);
    if (count == 0) continue;
    const int fixed = repaired_count(e, t, count);
    if (fixed != count) write_use_counter(e, t, fixed);
  }
}

void repair_queue(Engine& e, int table) {
  if (!lock_repair_on(e)) return;
  const Queue q = read_queue(e, table);
  Queue kept{};
  size_t n = 0;
  bool changed = false;
  const Storage& s = e.storage;
  for (int16_t ticket : q) {
    if (ticket == 0) continue;
    const bool mine = s.ticket_table == table && s.ticket == ticket;
    const bool live = ticket >= 1 && ticket <= kQueuePlaces &&
                      (mine || lock_file(e).locked_elsewhere(ticket_marker(table, ticket), 1));
    if (live) kept[n++] = ticket;
    else changed = true;
  }
  // Places left empty between tickets close up too.
  if (changed || kept != q) write_queue(e, table, kept);
}

}  // namespace zent
