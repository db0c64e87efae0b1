// The database lock, table locks, shared use, SETLOCK and the lock status.
#include "storage/locks/locks.h"

#include <cstring>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/bytes.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_lock.h"
#include "storage/catalog/catalog_records.h"
#include "storage/definitions/definitions_hooks.h"
#include "storage/locks/command_locks.h"
#include "storage/locks/locks_internal.h"

namespace zent {

namespace {

bool shared_mode(const Engine& e) { return e.storage.open && e.storage.multi_user; }

bool valid_table(int t) { return t >= 0 && t < kMaxTables; }

void fail_380(Engine& e, std::string_view name) {
  set_message_arg(e, name, 1);
  set_error(e, kMsgLockGivenUp);
}

// Commands that change rows of a table while data-entry screens have it in use.
bool skips_use_check(std::string_view name) {
  return name == "APPEND" || name == "CHANGE" || name == "BACKUP";
}

// A ticket in the table's queue for this user (byte 136 held). False when five wait already.
bool take_ticket(Engine& e, int t) {
  Storage& s = e.storage;
  repair_queue(e, t);
  Queue q = read_queue(e, t);
  int place = 0;
  while (place < kQueuePlaces && q[size_t(place)] != 0) ++place;
  if (place == kQueuePlaces) return false;
  // Numbers run from 1 to 5 and wrap: after a last ticket of 3 comes 4, after 5 comes 1.
  int ticket = place == 0 ? 1 : q[size_t(place - 1)] % kQueuePlaces + 1;
  // A place given up in the middle can leave the next number in use: take a free one.
  auto in_queue = [&](int k) {
    for (int16_t v : q)
      if (v == k) return true;
    return false;
  };
  while (in_queue(ticket)) ticket = ticket % kQueuePlaces + 1;
  q[size_t(place)] = int16_t(ticket);
  write_queue(e, t, q);
  // While this marker is held, repair_queue run by other users sees the ticket as live and leaves
  // it in the queue.
  lock_file(e).lock(ticket_marker(t, ticket), 1);
  s.ticket = ticket;
  s.ticket_table = t;
  return true;
}

// The ticket out of the queue, later ones moving up (byte 136 held).
void drop_ticket(Engine& e) {
  Storage& s = e.storage;
  if (s.ticket == 0) return;
  const int t = s.ticket_table;
  const Queue q = read_queue(e, t);
  Queue kept{};
  size_t n = 0;
  // Closing the gap keeps the order of arrival: with ticket 3 dropped, 2, 3, 4 becomes 2, 4, 0.
  for (int16_t v : q)
    if (v != 0 && v != s.ticket) kept[n++] = v;
  write_queue(e, t, kept);
  lock_file(e).unlock(ticket_marker(t, s.ticket), 1);
  s.ticket = 0;
  s.ticket_table = -1;
}

bool first_in_queue(Engine& e, int t) {
  // The repair comes first so that, when it is on, a dead user's ticket at the head does not block
  // everyone behind it.
  repair_queue(e, t);
  return read_queue(e, t)[0] == e.storage.ticket;
}

// Queues for table t until `free_now` holds with byte 136 held; byte 136 is given up between
// tries and held again at the end, whatever the outcome.
bool queue_for(Engine& e, std::string_view name, int t, const std::function<bool()>& free_now) {
  File& f = lock_file(e);
  if (!take_ticket(e, t)) {
    fail_380(e, name);
    return false;
  }
  // Other users need byte 136 to start their commands, so it must not stay held during the wait.
  must_unlock(e, kDbLockByte, 1);
  const bool ok = wait_for_lock(e, name, [&] {
    if (f.lock(kDbLockByte, 1) != LockResult::Ok) return false;
    // Returning true leaves byte 136 held, and the other ways out leave it free; the code after
    // the wait relies on that difference.
    if (first_in_queue(e, t) && free_now()) return true;
    must_unlock(e, kDbLockByte, 1);
    return false;
  });
  // A wait given up ends without byte 136, but drop_ticket rewrites the queue and the caller still
  // counts on its database lock, so the byte is taken again first.
  if (!ok) lock_db_byte_unlimited(e);
  drop_ticket(e);
  return ok;
}

// Whether nobody else has the table in use (byte 136 held).
bool unused_by_others(Engine& e, int t) {
  repair_use_counter(e, t);
  // This user's own use adds one to the counter: a count of 2 with own = 1 means somebody else is
  // there, a count of 1 does not.
  const int own = state_of(e.storage, t) == kTableInUse ? 1 : 0;
  return read_use_counter(e, t) <= own;
}

// The entry of table t read again from the file; false when its name changed.
bool entry_unchanged(Engine& e, int t) {
  Storage& s = e.storage;
  if (t >= table_count(s) || s.disk_tables != table_count(s)) return false;
  uint8_t td[kTableDefSize];
  read_lock_area(e, uint32_t(kTableDirOffset + size_t(t) * kTableDefSize), td, sizeof td);
  // The name is compared before the copy, so a mismatch leaves the entry in memory as it was.
  if (std::memcmp(td + kTdName, table_def(s, t) + kTdName, 8) != 0) return false;
  std::memcpy(table_def(s, t), td, sizeof td);
  return true;
}

}  // namespace

int test_lock(Engine& e, uint32_t offset) {
  File& f = lock_file(e);
  const LockResult r = f.lock(offset, 1);
  if (r == LockResult::Conflict) return 1;
  if (r != LockResult::Ok) return 0;
  must_unlock(e, offset, 1);
  return 0;
}

int begin_command(Engine& e, std::string_view name, bool exclusive) {
  Storage& s = e.storage;
  if (!shared_mode(e)) return 0;
  // A lock that is already strong enough is kept as it is; only shared to exclusive goes on to
  // wait.
  if (s.db_lock == kDbExclusive || (s.db_lock == kDbShared && !exclusive)) return 0;
  File& f = lock_file(e);
  const bool held = s.db_lock == kDbShared;  // shared to exclusive: byte 136 is ours already
  const bool ok = wait_for_lock(e, name, [&] {
    if (!held && f.lock(kDbLockByte, 1) != LockResult::Ok) return false;
    if (!exclusive) return true;
    // One range lock over all the table bytes tests them together. It can be given back at once,
    // because lock_table refuses to work without the database lock, which is held here.
    bool free = f.lock(kTableLockBytes, kMaxTables) == LockResult::Ok;
    if (free) {
      must_unlock(e, kTableLockBytes, kMaxTables);
      repair_all_use_counters(e);
      uint8_t counters[2 * kMaxTables];
      read_lock_area(e, kUseCounters, counters, sizeof counters);
      // Unlike unused_by_others, this subtracts no share of its own: a table this user has in use
      // also prevents the exclusive lock.
      for (int t = 0; t < kMaxTables && free; ++t) free = rd16s(counters + 2 * t) <= 0;
    }
    // A byte taken in this try is given back so that others can finish, but one held since the
    // shared lock stays held, as s.db_lock still says so.
    if (!free && !held) must_unlock(e, kDbLockByte, 1);
    return free;
  });
  if (!ok) return -1;
  s.db_lock = exclusive ? kDbExclusive : kDbShared;
  mirror_db_lock(s);
  return 0;
}

int begin_catalog_command(Engine& e, std::string_view name, bool exclusive) {
  if (begin_command(e, name, exclusive) != 0) return -1;
  return reload_catalog(e);
}

void end_command(Engine& e) {
  Storage& s = e.storage;
  if (s.db_lock == kDbUnlocked) return;
  s.db_lock = kDbUnlocked;
  if (lock_file(e).is_open()) must_unlock(e, kDbLockByte, 1);
  mirror_db_lock(s);
}

int lock_table(Engine& e, std::string_view name, int t) {
  Storage& s = e.storage;
  if (!shared_mode(e)) return 0;
  // The use counter and the queue may only be touched under the database lock, so a call without
  // it fails instead of waiting.
  if (!valid_table(t) || s.db_lock == kDbUnlocked) {
    fail_380(e, name);
    return -1;
  }
  // Locked, in use and kept all count as success here, and the state does not change.
  if (state_of(s, t) != kTableFree) return 0;
  File& f = lock_file(e);
  const bool skip_use = skips_use_check(name);
  auto free_now = [&] {
    // The use check comes before the lock, so a try that returns false never leaves the table's
    // byte locked.
    if (!skip_use && !unused_by_others(e, t)) return false;
    return f.lock(kTableLockBytes + uint32_t(t), 1) == LockResult::Ok;
  };
  bool waited = false;
  if (!free_now()) {
    waited = true;
    if (!queue_for(e, name, t, free_now)) return -1;
  }
  // The state is set as soon as the byte is held, so that release_all can still find and unlock
  // the table when a check below fails.
  state_of(s, t) = kTableLocked;
  // While this user waited, others may have changed the catalog: it is read again whole.
  uint8_t before[8];
  // The reload can put another table at number t, so the name is saved first and compared
  // afterwards.
  std::memcpy(before, table_def(s, t) + kTdName, 8);
  if (waited && reload_catalog(e) != 0) {
    fail_380(e, name);
    return -1;
  }
  // Without a wait only this table's entry is read again; after one the whole catalog is already
  // fresh and only the number and name need checking.
  if (waited ? (t >= table_count(s) || std::memcmp(before, table_def(s, t) + kTdName, 8) != 0)
             : !entry_unchanged(e, t)) {
    fail_380(e, name);
    return -1;
  }
  return 0;
}

void unlock_table(Engine& e, int t) {
  Storage& s = e.storage;
  if (!shared_mode(e) || !valid_table(t) || state_of(s, t) != kTableLocked) return;
  state_of(s, t) = kTableFree;
  must_unlock(e, kTableLockBytes + uint32_t(t), 1);
}

int use_table(Engine& e, std::string_view name, int t) {
  Storage& s = e.storage;
  if (!shared_mode(e)) return 0;
  if (!valid_table(t) || s.db_lock == kDbUnlocked) {
    fail_380(e, name);
    return -1;
  }
  if (state_of(s, t) != kTableFree) return 0;
  // The table's byte is only probed, not kept, so several users can have the table in use
  // together. The database lock keeps a new locker out until the counter is raised.
  auto free_now = [&] { return test_lock(e, kTableLockBytes + uint32_t(t)) == 0; };
  if (!free_now() && !queue_for(e, name, t, free_now)) return -1;
  // The marker first: a counter is never raised without the mark that keeps it alive.
  lock_file(e).lock_shared(use_marker(t), 1);
  // The state is not yet kTableInUse, so this user's share is still 0: with the repair on, a stale
  // count of 2 with no other user's marker drops to 0 and is then raised to 1.
  repair_use_counter(e, t);
  write_use_counter(e, t, read_use_counter(e, t) + 1);
  state_of(s, t) = kTableInUse;
  return 0;
}

void unuse_table(Engine& e, int t) {
  Storage& s = e.storage;
  if (!shared_mode(e) || !valid_table(t) || state_of(s, t) != kTableInUse) return;
  {
    // release_all has given up the database lock before it gets here, so reading and lowering the
    // counter needs a section of its own.
    CatalogSection section(e);
    const int count = read_use_counter(e, t);
    // A counter already at 0 is left alone, so it cannot go negative.
    if (count > 0) write_use_counter(e, t, count - 1);
    lock_file(e).unlock(use_marker(t), 1);
    state_of(s, t) = kTableFree;
  }
}

void release_all(Engine& e) {
  Storage& s = e.storage;
  // During a definition block the exclusive lock has to outlast the single commands;
  // definition_unlock clears the flag before calling this.
  if (!shared_mode(e) || s.definition_hold) return;
  end_command(e);
  for (int t = 0; t < kMaxTables; ++t) {
    // The table named by load_hold_table keeps its lock or use past the command's end.
    if (t == s.load_hold_table) continue;
    if (state_of(s, t) == kTableLocked) unlock_table(e, t);
    else if (state_of(s, t) == kTableInUse) unuse_table(e, t);
  }
}

void release_on_close(Engine& e) {
  Storage& s = e.storage;
  if (!shared_mode(e) || !lock_file(e).is_open() || s.read_only) return;
  s.definition_hold = false;
  for (int t = 0; t < kMaxTables; ++t)
    if (state_of(s, t) == kTableInUse) unuse_table(e, t);
}

int set_lock(Engine& e, const std::vector<std::string>& tables, bool on) {
  Storage& s = e.storage;
  if (!shared_mode(e)) return 0;
  if (begin_catalog_command(e, "SETLOCK", false) != 0) return -1;
  std::vector<int> taken;  // locked by this call
  bool ended_early = false;
  for (const std::string& name : tables) {
    int t = -1;
    if (find_table(e, name, &t) == kTableMissing || !valid_table(t)) {
      set_message_arg(e, name, 1);
      set_error(e, kMsgNoSuchTable);
      ended_early = true;
      break;
    }
    const int state = state_of(s, t);
    // unlock_table ignores a kept table, so kTableKept is first lowered to kTableLocked.
    if (!on) {
      // Each table is given back as it is held, so no lock and no counter stays behind.
      if (state == kTableKept) state_of(s, t) = kTableLocked;
      if (state == kTableInUse) unuse_table(e, t);
      else unlock_table(e, t);
      continue;
    }
    // This also covers a name listed twice: the second time its table is already kept and is
    // passed over.
    if (state == kTableInUse || state == kTableKept) continue;
    if (lock_table(e, "SETLOCK", t) != 0) {
      set_error(e, kMsgSetLockFailed);
      ended_early = true;
      break;
    }
    // Only tables that were free before are noted. One that was already locked becomes kept too,
    // but is not given back if the list ends early.
    if (state == kTableFree) taken.push_back(t);
    state_of(s, t) = kTableKept;
  }
  if (ended_early) {
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
      if (state_of(s, *it) != kTableKept) continue;
      state_of(s, *it) = kTableLocked;
      unlock_table(e, *it);
    }
  }
  // Only the database lock goes back here; the kept tables hold their own bytes until SETLOCK
  // releases them.
  end_command(e);
  return ended_early ? -1 : 0;
}

std::string lock_status(Engine& e, int t) {
  Storage& s = e.storage;
  if (!shared_mode(e) || !valid_table(t)) return "No lock(s)";
  // The repair may write the counter, so it runs only when this user holds the database lock.
  if (s.db_lock != kDbUnlocked) repair_use_counter(e, t);
  const bool locked = read_use_counter(e, t) > 0 || test_lock(e, kTableLockBytes + uint32_t(t)) == 1;
  if (!locked) return "No lock(s)";
  return state_of(s, t) != kTableFree ? "Local Lock(s)" : "Remote Lock(s)";
}

int table_lock_state(const Engine& e, int t) {
  if (!valid_table(t)) return kTableFree;
  return e.storage.fixed[size_t(57 + t)];
}

bool table_def_shared(const Engine& e, int t) {
  if (!shared_mode(e)) return false;
  const int state = table_lock_state(e, t);
  // A table merely in use still counts as shared, because another user's APPEND or CHANGE does not
  // wait for it and can alter its entry.
  return state != kTableLocked && state != kTableKept;
}

bool table_in_use_by_others(Engine& e, int t) {
  if (!shared_mode(e) || !valid_table(t)) return false;
  // unused_by_others may repair the counter and needs byte 136, which the section provides.
  CatalogSection section(e);
  return !unused_by_others(e, t);
}

bool refused_while_shared(Engine& e, std::string_view name) {
  // Multi-user mode alone is enough to refuse; whether anybody else is connected is not checked.
  if (!shared_mode(e)) return false;
  set_message_arg(e, name, 1);
  set_error(e, kMsgNotWhileShared);
  return true;
}

// ---- the definition block's lock ------------------------------------------------------

bool definition_lock(Engine& e) {
  if (begin_command(e, kLockDefine.name, true) != 0) return false;  // the callers reload
  // The flag is set only once the lock is held, and makes release_all return early until
  // definition_unlock.
  if (shared_mode(e)) e.storage.definition_hold = true;
  return true;
}

void definition_unlock(Engine& e) {
  // The flag must be cleared first, or release_all would return without releasing anything.
  e.storage.definition_hold = false;
  release_all(e);
}

}  // namespace zent
