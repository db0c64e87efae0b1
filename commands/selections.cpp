#include "commands/selections.h"

#include "commands/pending.h"

namespace zent {

void op_step_row_pointer(Engine& e, const StepRowPointerOperands&) { not_carried_yet(e); }
void op_set_row_pointer(Engine& e, const SetRowPointerOperands&) { not_carried_yet(e); }
void op_release_row_pointer(Engine& e, const ReleaseRowPointerOperands&) { not_carried_yet(e); }

}  // namespace zent
