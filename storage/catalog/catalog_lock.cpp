#include "storage/catalog/catalog_lock.h"

#include <exception>

#include "core/errors.h"
#include "engine/engine.h"
#include "platform/clock.h"

namespace zent {

namespace {

constexpr uint32_t kDatabaseLockByte = 136;
constexpr uint32_t kWaitStepMs = 500;

}  // namespace

void enter_catalog(Engine& e) {
  Storage& s = e.storage;
  if (!s.open || !s.multi_user) return;
  if (s.catalog_nesting++ > 0) return;
  File& f = s.files[size_t(DbFile::Catalog)];
  for (;;) {
    const LockResult r = f.lock(kDatabaseLockByte, 1);
    if (r == LockResult::Ok) {
      s.catalog_locked = true;
      break;
    }
    if (r != LockResult::Conflict) break;  // no locking here: go on unguarded
    os_sleep_ms(e.os, kWaitStepMs);
  }
  s.fixed[kLockAreaOffset] = s.catalog_locked ? 2 : 0;
}

void leave_catalog(Engine& e) {
  Storage& s = e.storage;
  if (s.catalog_nesting == 0) return;
  if (--s.catalog_nesting > 0) return;
  if (s.catalog_locked) {
    s.catalog_locked = false;
    const LockResult r = s.files[size_t(DbFile::Catalog)].unlock(kDatabaseLockByte, 1);
    // While unwinding (a fatal error closed the files) the lock is gone already.
    if (r != LockResult::Ok && std::uncaught_exceptions() == 0)
      assertion_failed(e, "_m_lock(1, _fd1, (long)offset, 1L) == 0", "multi", 144);
  }
  s.fixed[kLockAreaOffset] = 0;
}

}  // namespace zent
