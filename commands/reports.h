// Printing a report.
#pragma once

#include "commands/operand_forms.h"

namespace zent {

struct Engine;

// CBh print a report.
struct ReportOperands {
  Name report;
  SortList order;
  WhereCondition where;
};

void op_print_report(Engine& e, const ReportOperands& o);

}  // namespace zent
