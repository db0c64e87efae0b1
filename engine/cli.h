// The command line of the engine: zent [OPTIONS] PROGRAM [ARG...], or the link form.
#pragma once
#include <string>
#include <vector>

#include "engine/options.h"

namespace zent {

struct CliResult {
  enum Kind { Run, Help, Version, Error, FileError } kind = Run;
  std::string message;  // the error: bad usage (Error) or a file named by an option that cannot be read
};

// argv[0] whose base name is not "zent" is the link form: it is PROGRAM, every argument
// is the application's, and options come from `env_options` (ZENT_OPTIONS).
CliResult parse_command_line(const std::vector<std::string>& argv, const char* env_options, Options& out);

std::string usage_text();

}  // namespace zent
