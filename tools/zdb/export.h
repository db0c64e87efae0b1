// zdb export: every table of a database into a SQLite database or into CSV files, for the
// tools of today. Reads the files only.
#pragma once
#include <cstdio>
#include <string>

#include "tools/zdb/database_files.h"

namespace zent::zdb {

enum class ExportFormat { Sqlite, Csv };

// Writes `target` (the SQLite file, replaced whole; or the directory of TABLE.csv files, made
// when missing). Returns 0 done, 1 when damage was met (sound rows are still written) or the
// target cannot be written. What was left out and why goes to `err`.
int command_export(const DatabaseFiles& files, ExportFormat format, const std::string& target, std::FILE* err);

}  // namespace zent::zdb
