/*
 * Shared groundwork for commands that show rows: one function opens the command and finds its
 * table, the other then computes an item for each row the caller supplies.
 */
#include "commands/display_frame.h"

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "expr/code_runner.h"
#include "expr/conditions/conditions.h"
#include "storage/locks/command_locks.h"
#include "storage/rows/rows_source.h"
#include "values/constants.h"
#include "values/temp_area.h"

namespace zent {

int begin_reading_command(Engine& e, const CommandLock& lock, std::string_view table, RowFrame& f) {
  // Tested before the lock, so a failure here leaves no command lock started.
  if (!e.storage.open) {
    set_error(e, kMsgNoDatabase);
    return -1;
  }
  if (command_lock_start(e, lock) != 0) return -1;
  return row_command_table(e, table, TableWanted::TableOrView, RowRight::Read, nullptr, f);
}

ValueRef evaluate_on_row(Engine& e, const Operand& item, TableRow& row, const uint8_t* data, size_t len) {
  if (!item.is_code) return item.value;
  row.set_row(data, len);
  RowScope scope(e, &row);
  // The expected type belongs to the current call depth; it is opened to any type for this run and
  // then put back for the surrounding evaluation.
  uint8_t& expect = e.vm.expect_type[size_t(e.vm.depth)];
  const uint8_t saved = expect;
  expect = kAnyType;
  const InvokeResult r = call_code(e, item.code);
  expect = saved;
  switch (r.kind) {
    // An empty result becomes a null value, because nullptr is reserved for failure.
    case ResultKind::Value: return r.value ? r.value : generic_null(e);
    case ResultKind::True: return make_integer(e, 1);
    case ResultKind::False: return make_integer(e, 0);
    default:
      // An error already pending is more specific and is kept.
      if (e.vm.pending_error == 0) set_error(e, kMsgSelectionFailed);
      return nullptr;
  }
}

}  // namespace zent
