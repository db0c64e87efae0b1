#include "commands/display_frame.h"

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "storage/locks/command_locks.h"

namespace zent {

int begin_reading_command(Engine& e, const CommandLock& lock, std::string_view table, RowFrame& f) {
  if (!e.storage.open) {
    set_error(e, kMsgNoDatabase);
    return -1;
  }
  if (command_lock_start(e, lock) != 0) return -1;
  return row_command_table(e, table, TableWanted::TableOrView, RowRight::Read, nullptr, f);
}

}  // namespace zent
