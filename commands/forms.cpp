#include "commands/forms.h"

#include "commands/pending.h"

namespace zent {

// Filled by the form run-time.
void op_enter_form(Engine& e, const EnterFormOperands&) { not_carried_yet(e); }
void op_edit_using_form(Engine& e, const EditUsingFormOperands&) { not_carried_yet(e); }

}  // namespace zent
