// zdb export: every table of a database into a SQLite database or into CSV files, for the
// tools of today. Reads the files only.
#pragma once
#include <cstdio>
#include <string>

#include "tools/zdb/database_files.h"

namespace zent::zdb {

enum class ExportFormat { Sqlite, Csv };

// Writes `target` (the SQLite file, replaced whole; or the directory of TABLE.csv files, made
// when missing) from the database `arg` names. The files are read while the database is held
// as one more user of the lock protocol (export_shared.h): no other user's command is then
// writing. Views become SQL views where SQL gives exactly their rows, else tables of the rows
// their reader gives. Returns 0 done, 1 when damage was met (sound rows are still written),
// the target cannot be written or another user keeps the database busy. What was left out
// and why goes to `err`.
int command_export(const std::string& arg, ExportFormat format, const std::string& target, std::FILE* err);

}  // namespace zent::zdb
