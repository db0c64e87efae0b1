// Where the selection layer calls layers that come later. Those layers implement these
// functions; selection/select_hooks_stub.cpp holds stand-ins until they do (each layer deletes
// its stand-in then). The read right is the rights layer's (select_rights.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zent {

struct Engine;

// The read right on table `table` (row pointers, sub-selects): true when granted. On a
// refusal the rights layer sets the pending error.
bool select_may_read(Engine& e, int table);

// The row at `pos` as the CHANGE window holds it (its data, *len bytes), or nullptr when the
// window does not hold that row: positions read from a list are read from the window first.
const uint8_t* change_window_row(Engine& e, int32_t pos, size_t* len);

// The multi-user frame of setting a row pointer: the database lock taken shared under
// `command` and the catalog reloaded. 0, or -1 with the pending error set.
int select_begin_command(Engine& e, const char* command);
// The end of that frame: the database lock released.
void select_end_command(Engine& e);

}  // namespace zent
