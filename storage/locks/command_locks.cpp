/*
 * Maps a command's lock kind to its start: refusal in multi-user mode, a bare catalog reload, or
 * the database lock, shared or exclusive, followed by the reload.
 */
#include "storage/locks/command_locks.h"

#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/locks/locks.h"

namespace zent {

int command_lock_start(Engine& e, const CommandLock& lock) {
  switch (lock.kind) {
    case CommandLockKind::Refused:
      return refused_while_shared(e, lock.name) ? -1 : 0;
    case CommandLockKind::ReloadOnly:
      return reload_catalog(e);
    case CommandLockKind::Shared:
    case CommandLockKind::Exclusive:
      break;
  }
  return begin_catalog_command(e, lock.name, lock.kind == CommandLockKind::Exclusive);
}

}  // namespace zent
