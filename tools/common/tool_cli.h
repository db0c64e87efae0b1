// What every program of the project says the same way: --help and --version, a one-line hint
// with exit status 2 on bad usage, and "PROGRAM: FILE: reason" for a file it cannot use.
#pragma once
#include <string>
#include <vector>

namespace zent::tool {

constexpr int kExitUsage = 2;

// --help prints `usage` on stdout, --version "PROGRAM VERSION"; true when either was asked
// for as the only argument (the program then ends with status 0).
bool answered_help_or_version(const char* program, const std::vector<std::string>& args,
                              const std::string& usage);

// "PROGRAM: what (PROGRAM --help shows the usage)" on stderr; returns kExitUsage.
int usage_error(const char* program, const std::string& what);

// "PROGRAM: FILE: reason" on stderr; returns 1.
int file_error(const char* program, const std::string& file, const std::string& reason);

}  // namespace zent::tool
