// The start of the commands that only read rows to show them (statistics, the row display):
// a database must be open, the catalog is reloaded in multi-user mode (no database lock),
// the table or view is looked up and the read right asked.
#pragma once
#include <string_view>

#include "commands/operand_forms.h"
#include "commands/row_frame.h"
#include "values/value.h"

namespace zent {

struct Engine;
struct CommandLock;
class TableRow;

// 0 and `f` filled, or -1 with the error set (93, the reload's 7, 2038 with the name, the
// read right's 41).
int begin_reading_command(Engine& e, const CommandLock& lock, std::string_view table, RowFrame& f);

// The value of an item on a row (its data): a compiled expression run with the row as its
// context (a truth value as the INTEGER 1 or 0), any other entry the value itself. nullptr
// when the evaluation failed (the error pending).
ValueRef evaluate_on_row(Engine& e, const Operand& item, TableRow& row, const uint8_t* data, size_t len);

}  // namespace zent
