#include "commands/display.h"

#include "commands/pending.h"

namespace zent {

// Filled by the table editor.
void op_table_editor(Engine& e, const TableEditorOperands&) { not_carried_yet(e); }

// Filled by choice lists.
void op_choice_list(Engine& e, const ChoiceListOperands&) { not_carried_yet(e); }

// Filled by listings and file utilities.
void op_list(Engine& e, const ListOperands&) { not_carried_yet(e); }

}  // namespace zent
