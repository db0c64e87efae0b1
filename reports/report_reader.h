// Reading a report definition from its stored rows: the table named by the first row, then
// the keyword lines and the lines of the parts they open. The names of layout and break
// items are resolved against the table's columns and the report's own variables here; what
// needs the engine's variables and the expression compiler is report_bind.h.
#pragma once
#include <string>
#include <vector>

#include "reports/report_def.h"

namespace zent {

struct Engine;
class DefinitionSource;

// The first row: the name of the report's table or view (columns 0-7). False when there
// is no row.
bool read_report_table(Engine& e, DefinitionSource& rows, ReportDef& def);

// Every following line. 0, or the number of the message that refuses the definition
// (446 a bad line, 2047 a 201st item).
int read_report_body(Engine& e, DefinitionSource& rows, const std::vector<ReportColumn>& columns,
                     ReportDef& def);

// The index of a column or of a report variable of that name, or -1.
int report_column_index(const std::vector<ReportColumn>& columns, std::string_view name);
int report_variable_index(const ReportDef& def, std::string_view name);

}  // namespace zent
