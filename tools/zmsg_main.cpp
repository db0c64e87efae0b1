// zmsg: builds the message file of an application from its text source.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/read_file.h"
#include "tools/common/tool_cli.h"
#include "tools/common/write_file.h"
#include "tools/zmsg/msg_build.h"

namespace {

constexpr const char* kUsage =
    "usage: zmsg SOURCE OUTPUT.MSG\n"
    "Builds the message file (80-byte records in the order of the engine's message index)\n"
    "from lines \"NUMBER TEXT\"; see messages/zent.msgs. Problems are reported as\n"
    "SOURCE:LINE: message; nothing is written then.\n"
    "Exit status: 0 built, 1 problems in the source or a file that cannot be used, 2 bad usage.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace zent::tool;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (answered_help_or_version("zmsg", args, kUsage)) return 0;
  // Runs before the count check, so a mistyped option is named instead of being told as a wrong
  // number of files. A lone "-" passes as a file name.
  for (const std::string& a : args)
    if (a.size() > 1 && a[0] == '-') return usage_error("zmsg", "unknown option " + a);
  if (args.size() != 2) return usage_error("zmsg", "needs SOURCE and OUTPUT.MSG");
  const std::string& source = args[0];
  const std::string& output = args[1];
  std::string text, reason;
  if (!zent::read_regular_file(source, text, reason)) return file_error("zmsg", source, reason);
  std::vector<uint8_t> bytes;
  std::string problems;
  if (!zent::build_message_file(text, bytes, problems)) {
    // One "LINE: message" per line: each becomes "SOURCE:LINE: message".
    size_t pos = 0;
    // Each problem ends with a newline, so the loop stops after the last one without printing an
    // empty line. If a newline were lacking, substr would take the rest and pos would move to the
    // end.
    while (pos < problems.size()) {
      const size_t end = problems.find('\n', pos);
      std::fprintf(stderr, "%s:%s\n", source.c_str(), problems.substr(pos, end - pos).c_str());
      pos = end == std::string::npos ? problems.size() : end + 1;
    }
    // Leaves before the output is touched, so a source with problems does not disturb a message
    // file built earlier.
    return 1;
  }
  // Reached only with a complete image in memory; a failure to write it is reported under the
  // output's name.
  if (!write_file_replacing(output, bytes, reason)) return file_error("zmsg", output, reason);
  return 0;
}
