// Where the row commands call the lock layer.
#pragma once

#include "commands/row_frame.h"

namespace zent {

struct Engine;

int rows_begin_command(Engine& e, const char* command, bool exclusive);
void rows_end_command(Engine& e);
int rows_lock_table(Engine& e, int table, const char* command);
void rows_unlock_table(Engine& e, int table);

}  // namespace zent
