// The SET instruction's work on the settings.
#pragma once
#include <cstdint>
#include <vector>

namespace zent {

struct Engine;

// Operand byte b: b / 32 the group, (b / 2) & 0Fh the item, bit 0 a value pushed (groups
// 1, 3, 4) or the new state (group 2: clear = on, set = off).
// How many values SET with operand b takes from the stack.
int set_operand_count(uint8_t b);
// Applies SET b to its operands (in push order). A refused value sets pending_error and
// changes nothing; a successful SET clears pending_error. True when a group 1 character
// or a stored setting was set (the command end then flushes the catalog). Without owner
// rights on the open database a stored setting changes for this run but is not marked for
// saving, and the rules switch is refused (186). The current USER (group 3 item 5) takes a
// scrambled literal with the checks of the USER command.
bool apply_set(Engine& e, uint8_t b, const std::vector<uint8_t*>& operands);

}  // namespace zent
