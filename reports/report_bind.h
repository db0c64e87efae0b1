// Binding a report definition to the engine before it runs: the variables created with
// their types, expressions compiled, sums and averages fitted to what they add up, the
// types of the layout items and the decimals REAL and DOUBLE items take from their band line.
#pragma once
#include <vector>

#include "reports/report_def.h"

namespace zent {

struct Engine;
struct RowSource;

// In definition order: a sum or average whose source is neither a fitting column nor a
// variable of a fitting type is read as an expression; an expression written as a value
// lookup ("column IN table WHERE condition") or a row lookup ("table WHERE condition": the
// variable holds 1 when a row is found, else 0, and later identical value lookups read that
// row) becomes one of the report's lookups (the table's message, the column's, or the read
// right's when refused), any other is compiled
// (2195 when it does not), and one of type 0 takes the type of its value on `probe` (a row
// with every column null; 2195 when it gives no value of a data type) or of the lookup's
// column. Each variable that does not exist is created null with its type. 0, or the message
// number with every variable the report created removed again.
int bind_report(Engine& e, ReportDef& def, const std::vector<ReportColumn>& columns, RowSource& probe);

// Removes the variables the report created (flag 17, and every failure before printing).
void remove_report_variables(Engine& e, ReportDef& def);

}  // namespace zent
