// Where the row commands call the lock and rights layers.
#pragma once

#include "commands/row_frame.h"

namespace zent {

struct Engine;

int rows_begin_command(Engine& e, const char* command, bool exclusive);
void rows_end_command(Engine& e);
int rows_lock_table(Engine& e, int table, const char* command);
bool rows_check_access(Engine& e, int table, RowRight right);
// The update right asked without a message or an error.
bool rows_may_update(Engine& e, int table);
void rows_unlock_table(Engine& e, int table);

}  // namespace zent
