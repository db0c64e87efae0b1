#include "commands/reports.h"

#include "commands/pending.h"

namespace zent {

// Filled by report printing.
void op_print_report(Engine& e, const ReportOperands&) { not_carried_yet(e); }

}  // namespace zent
