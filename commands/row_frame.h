// The frame every row-changing command runs in: the database lock under the command's name,
// the catalog reloaded in multi-user mode, the table looked up, the right checked, the table
// locked and the database lock given back. The table lock goes with the command's end
// (command_end), on every way out.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct Engine;

// The rights the row commands ask for.
enum class RowRight { Read, Insert, Update, Delete };

// What a lookup may accept.
enum class TableWanted { Table, TableOrView };

struct RowFrame {
  int table = -1;
  bool view = false;
  std::string name;  // the catalog's name, trailing blanks cut
};

// A database must be open (93); begin_command under `command` (exclusive for dropping a
// key). 0, or -1 with the pending error set.
int row_command_begin(Engine& e, const char* command, bool exclusive = false);
// The lookup (2038 with the name when missing; a view where a table is wanted: 24 with the
// name), then the right and the table lock. 0 and `f` filled, or -1 with the error set.
int row_command_table(Engine& e, std::string_view name, TableWanted wanted, RowRight right, const char* command,
                      RowFrame& f, const std::vector<std::string>* columns = nullptr);
// The right on an already known table, and its lock under `command` (none: not locked, a
// table only read): 0 or -1. An update of `columns` asks the right for each column.
int row_command_lock(Engine& e, int table, RowRight right, const char* command,
                     const std::vector<std::string>* columns = nullptr);
// The database lock given back once the table is locked.
void row_command_catalog_done(Engine& e);
// The table's lock given back before the command goes on (CHANGE in every table).
void row_command_unlock(Engine& e, int table);
// Whether the command may hold the table's keys for its run: not while another user's
// data-entry screen has the table in use (APPEND and CHANGE do not wait for those users), as
// held nodes written back would overwrite the screen's key changes; each row's key change then
// reads its path from the file.
bool row_command_may_hold_keys(Engine& e, int table);

// The catalog name of table t without trailing blanks.
std::string table_name_of(const Engine& e, int table);

}  // namespace zent
