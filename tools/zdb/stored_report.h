// zdb report: a stored report as the engine reads it, and the first message the engine
// would give for it.
#pragma once
#include <cstdio>
#include <string>

#include "tools/zdb/database_files.h"

namespace zent::zdb {

// 0 when the engine accepts the report; 1 with its message otherwise (or when the database
// cannot be opened).
int command_report(const DatabaseFiles& files, const std::string& name, std::FILE* out, std::FILE* err);

}  // namespace zent::zdb
