// zdb form: a stored form as the engine reads it, or the first message the engine gives for it.
#pragma once
#include <cstdio>
#include <string>

#include "tools/zdb/database_files.h"

namespace zent::zdb {

// 0 the form loads; 1 the engine refuses it (its message on `out` and `err`); 2 no FORMS or
// no form of that name.
int command_form(const DatabaseFiles& files, const std::string& name, std::FILE* out, std::FILE* err);

}  // namespace zent::zdb
