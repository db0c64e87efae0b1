/*
 * Turns the decoded operands of the table editor, choice list and LIST instructions into calls on
 * the screen and listing code. Optional operands become either an empty optional or a marker
 * value.
 */
#include "commands/display.h"

#include "commands/pending.h"
#include "engine/engine.h"
#include "screens/choice_list.h"
#include "screens/table_editor.h"
#include "storage/locks/command_locks.h"
#include "values/temp_area.h"
#include "values/variables.h"
#include "utilities/db_listings.h"

namespace zent {

void op_table_editor(Engine& e, const TableEditorOperands& o) {
  TableEditorRequest r;
  r.browse = o.browse;
  for (const EditColumn& c : o.columns) r.columns.push_back(TableEditorColumn{c.column.text, c.width});
  r.table = o.table.text;
  r.where_header = o.where.header;
  r.where = o.where.bytes;
  for (const SortKey& k : o.order) r.order.push_back(SortBy{k.column, k.descending});
  run_table_editor(e, r);
}

// The list is collected from the catalog as it now stands; the answer is stored as text.
void op_choice_list(Engine& e, const ChoiceListOperands& o) {
  // The command lock is taken only for this range of kinds, and only with a database open. If it
  // fails, no list appears and the result variable keeps its value.
  if (e.storage.open && o.kind >= kChooseTable && o.kind <= kChooseColumn &&
      command_lock_start(e, kLockChoose) != 0)
    return;
  // Start line -1 stands for none given.
  const std::optional<std::string> answer =
      run_choice_list(e, o.kind, o.table ? std::optional<std::string_view>(o.table->text) : std::nullopt,
                      o.start_line.value_or(-1));
  // Without an answer the variable is left untouched.
  if (answer) var_assign(e, o.result_variable.text, make_text(e, *answer));
}

void op_list(Engine& e, const ListOperands& o) {
  list_database(e, o.kind, o.name ? std::optional<std::string_view>(o.name->text) : std::nullopt);
}

}  // namespace zent
