// The zdb commands. Each writes its listing to `out`, problems to `err`, and returns the
// exit status: 0 done (check: the database is sound), 1 damage met, 2 a name not found.
#pragma once
#include <cstdio>
#include <string>

#include "tools/zdb/database_files.h"

namespace zent::zdb {

int command_catalog(const DatabaseFiles& files, std::FILE* out, std::FILE* err);
int command_rows(const DatabaseFiles& files, const std::string& table, std::FILE* out, std::FILE* err);
int command_key(const DatabaseFiles& files, const std::string& table, const std::string& column, std::FILE* out,
                std::FILE* err);
int command_check(const DatabaseFiles& files, std::FILE* out);

}  // namespace zent::zdb
