// CHANGE through a view: only a view of one table, and only its stored columns.
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "selection/views/views.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/views/view_catalog.h"

namespace zent {

// Gives back the view's only table, or -1 with the error already set. An empty `assigned` passes
// once the view has exactly one table.
int view_change_table(Engine& e, int view, const std::vector<std::string>& assigned) {
  const std::vector<int> tables = view_listed_tables(e, view);
  if (tables.size() != 1) {
    set_message_arg(e, catalog_name_text(table_def(e.storage, view) + kTdName), 1);
    set_error(e, kMsgViewNotTable);
    return -1;
  }
  for (const std::string& name : assigned) {
    int vc = -1, tc = -1;
    // Each name is looked up in the view and again in its table. A negative type marks a computed
    // column, so either definition can refuse the assignment.
    if (find_column(e, name, view, &vc) != 1 || find_column(e, name, tables[0], &tc) != 1 ||
        cd_type(column_def(e.storage, vc)) < 0 || cd_type(column_def(e.storage, tc)) < 0) {
      set_error(e, kMsgComputedNotChangeable);
      return -1;
    }
  }
  return tables[0];
}

}  // namespace zent
