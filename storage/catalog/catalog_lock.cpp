#include "storage/catalog/catalog_lock.h"

#include <exception>

#include "core/errors.h"
#include "engine/engine.h"
#include "platform/clock.h"
#include "storage/locks/locks.h"
#include "storage/locks/locks_internal.h"

namespace zent {

void enter_catalog(Engine& e) {
  Storage& s = e.storage;
  if (!s.open || !s.multi_user) return;
  if (s.catalog_nesting++ > 0) return;
  if (s.db_lock != kDbUnlocked) return;  // the command holds the database lock
  File& f = s.files[size_t(DbFile::Catalog)];
  for (;;) {
    const LockResult r = f.lock(kDbLockByte, 1);
    if (r == LockResult::Ok) {
      s.catalog_locked = true;
      break;
    }
    if (r != LockResult::Conflict) break;  // no locking here: go on unguarded
    lock_sleep(e);
  }
  mirror_db_lock(s);
}

void leave_catalog(Engine& e) {
  Storage& s = e.storage;
  if (s.catalog_nesting == 0) return;
  if (--s.catalog_nesting > 0) return;
  if (s.catalog_locked) {
    s.catalog_locked = false;
    const LockResult r = s.files[size_t(DbFile::Catalog)].unlock(kDbLockByte, 1);
    // While unwinding (a fatal error closed the files) the lock is gone already.
    if (r != LockResult::Ok && std::uncaught_exceptions() == 0)
      assertion_failed(e, "_m_lock(1, _fd1, (long)offset, 1L) == 0", "multi", 144);
  }
  mirror_db_lock(s);
}

CatalogSaveLock::CatalogSaveLock(Engine& e, bool saving) : e_(e) {
  Storage& s = e.storage;
  if (!s.open || !s.multi_user) return;
  File& f = s.files[size_t(DbFile::Catalog)];
  for (;;) {
    const LockResult r = saving ? f.lock(kCatalogSaveByte, 1) : f.lock_shared(kCatalogSaveByte, 1);
    if (r == LockResult::Ok) {
      held_ = true;
      return;
    }
    if (r != LockResult::Conflict) return;  // no locking here: go on unguarded
    os_sleep_ms(e.os, 1);
  }
}

CatalogSaveLock::~CatalogSaveLock() {
  // While unwinding (a fatal error closed the files) the lock is gone already.
  if (held_) e_.storage.files[size_t(DbFile::Catalog)].unlock(kCatalogSaveByte, 1);
}

}  // namespace zent
