// What the maintenance commands share: their start (database, lock, owner rights), the
// lookups with their errors, and the messages they report.
#pragma once
#include <string>
#include <string_view>

namespace zent {

struct Engine;
struct CommandLock;

// A database open (93), the command's lock, and owner rights (186) when `owner`. 0 or -1.
int maintenance_begin(Engine& e, const CommandLock& lock, bool owner);
// The error `number` with `arg` as its first argument; -1.
int fail_named(Engine& e, int number, std::string_view arg);
// The catalog index of a system table (VIEWS, FORMS, ...), -1 when the database has none.
int system_table_index(Engine& e, std::string_view name);
// The catalog name of table t without trailing blanks.
std::string table_name(const Engine& e, int table);
// n " row(s) have been deleted from " table.
void report_deleted_rows(Engine& e, int n, std::string_view table);
// Whether a view uses the table (any column of it, when `column` is empty).
bool view_uses(Engine& e, std::string_view table, std::string_view column);

}  // namespace zent
