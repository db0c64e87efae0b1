#include "commands/display.h"

#include "commands/pending.h"
#include "utilities/db_listings.h"

namespace zent {

// Filled by the table editor.
void op_table_editor(Engine& e, const TableEditorOperands&) { not_carried_yet(e); }

// Filled by choice lists.
void op_choice_list(Engine& e, const ChoiceListOperands&) { not_carried_yet(e); }

void op_list(Engine& e, const ListOperands& o) {
  list_database(e, o.kind, o.name ? std::optional<std::string_view>(o.name->text) : std::nullopt);
}

}  // namespace zent
