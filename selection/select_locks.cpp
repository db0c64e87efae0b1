// The row pointers' command frame in a shared database: the lock layer's shared database lock.
#include "engine/engine.h"
#include "selection/select_hooks.h"
#include "storage/locks/command_locks.h"
#include "storage/locks/locks.h"

namespace zent {

int select_begin_command(Engine& e, const char* command) {
  return command_lock_start(e, CommandLock{command, CommandLockKind::Shared, false});
}

void select_end_command(Engine& e) { end_command(e); }

}  // namespace zent
