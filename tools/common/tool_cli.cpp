/*
 * Prints the shared command-line replies and leaves the exit to the caller, which gets a bool or
 * an exit status to act on.
 */
#include "tools/common/tool_cli.h"

#include <cstdio>

namespace zent::tool {

bool answered_help_or_version(const char* program, const std::vector<std::string>& args,
                              const std::string& usage) {
  // A help option beside other arguments is not answered here: with zasm, "--help x" goes on to
  // its option loop and ends as a usage error.
  if (args.size() != 1) return false;
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(usage.c_str(), stdout);
    return true;
  }
  if (args[0] == "--version") {
    std::printf("%s %s\n", program, ZENT_VERSION);
    return true;
  }
  return false;
}

int usage_error(const char* program, const std::string& what) {
  std::fprintf(stderr, "%s: %s (%s --help shows the usage)\n", program, what.c_str(), program);
  return kExitUsage;
}

int file_error(const char* program, const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "%s: %s: %s\n", program, file.c_str(), reason.c_str());
  return 1;
}

}  // namespace zent::tool
