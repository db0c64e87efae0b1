// PACK (F5h) and RELOAD (ABh).
#include "commands/maintenance.h"
#include "commands/maintenance_internal.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/locks/command_locks.h"
#include "storage/pack/pack.h"

namespace zent {

namespace {

// PACK cannot be interrupted: the keyboard poll is off while it runs.
class PollOff {
 public:
  // The old setting is saved in the initializer list, before the body clears the flag.
  explicit PollOff(Engine& e) : e_(e), was_(e.vm.esc_check) { e.vm.esc_check = false; }
  // Puts back the saved value, not plain true, so a poll that was already off stays off.
  ~PollOff() { e_.vm.esc_check = was_; }
  PollOff(const PollOff&) = delete;
  PollOff& operator=(const PollOff&) = delete;

 private:
  Engine& e_;
  bool was_;
};

}  // namespace

void op_pack(Engine& e, const PackOperands& o) {
  // A named database is opened first, so the checks below apply to it.
  if (o.database && open_database(e, o.database->text, false) != 0) return;
  if (maintenance_begin(e, kLockPack, true) != 0) return;
  if (table_count(e.storage) == 0) return set_error(e, kMsgNoTables);
  // Lives until the function returns, so the poll stays off through save_catalog as well.
  PollOff off(e);
  pack_database(e);
  save_catalog(e);
}

void op_reload(Engine& e, const ReloadOperands& o) {
  if (maintenance_begin(e, kLockReload, true) != 0) return;
  // A nonzero result from the reload skips the catalog save.
  if (reload_database(e, o.database.text) == 0) save_catalog(e);
}

}  // namespace zent
