#include "commands/exchange.h"

#include "commands/pending.h"

namespace zent {

// Filled by the definition dump.
void op_backup(Engine& e, const BackupOperands&) { not_carried_yet(e); }

// Filled by the restore of a definition dump.
void op_restore(Engine& e, const RestoreOperands&) { not_carried_yet(e); }

// Filled by data loading.
void op_load_rows(Engine& e, const LoadRowsOperands&) { not_carried_yet(e); }
void op_load_begin(Engine& e, const LoadBeginOperands&) { not_carried_yet(e); }
void op_load_end(Engine& e, const LoadEndOperands&) { not_carried_yet(e); }
void op_load_line(Engine& e, const LoadLineOperands&) { not_carried_yet(e); }

}  // namespace zent
