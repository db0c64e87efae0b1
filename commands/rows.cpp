#include "commands/rows.h"

#include "commands/pending.h"

namespace zent {

// Filled by the row-changing commands.
void op_append(Engine& e, const AppendOperands&) { not_carried_yet(e); }
void op_change(Engine& e, const ChangeOperands&) { not_carried_yet(e); }
void op_delete_current_row(Engine& e, const DeleteCurrentRowOperands&) { not_carried_yet(e); }
void op_delete_duplicates(Engine& e, const DeleteDuplicatesOperands&) { not_carried_yet(e); }
void op_drop_key(Engine& e, const DropKeyOperands&) { not_carried_yet(e); }
void op_delete_rows(Engine& e, const DeleteRowsOperands&) { not_carried_yet(e); }

// Filled by the row pointers of the selection layer.
void op_set_variables_from_row(Engine& e, const SetVariablesOperands&) { not_carried_yet(e); }

// Filled by the statistics command.
void op_statistics(Engine& e, const StatisticsOperands&) { not_carried_yet(e); }

}  // namespace zent
