// The system tables that operations create on first need: VIEWS, VIEWWHER, COMPCOLS, RULES
// and PASSTAB. (FORMS and REPORTS are only read, never created.)
#pragma once

namespace zent {

struct Engine;

enum class SystemTable { Views, ViewWhere, Compcols, Rules, Passtab };

// The table's name as stored.
const char* system_table_name(SystemTable which);
// The table's index, creating it with its columns when the database has none yet; -1 with
// an error code set when it cannot be created.
int system_table(Engine& e, SystemTable which);

}  // namespace zent
