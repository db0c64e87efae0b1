// The start of the commands that only read rows to show them (statistics, the row display):
// a database must be open, the catalog is reloaded in multi-user mode (no database lock),
// the table or view is looked up and the read right asked.
#pragma once
#include <string_view>

#include "commands/row_frame.h"

namespace zent {

struct Engine;
struct CommandLock;

// 0 and `f` filled, or -1 with the error set (93, the reload's 7, 2038 with the name, the
// read right's 41).
int begin_reading_command(Engine& e, const CommandLock& lock, std::string_view table, RowFrame& f);

}  // namespace zent
