// zdis STEM: prints the assembler source of STEM.DIR and STEM.OVL.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "asm/disassembler.h"
#include "core/ascii.h"
#include "platform/read_file.h"
#include "tools/common/tool_cli.h"

namespace {

constexpr const char* kUsage =
    "usage: zdis STEM\n"
    "Prints the assembler source of the block directory STEM.DIR and the code file STEM.OVL\n"
    "(either extension may be given; the lower-case names are tried too). The source assembles\n"
    "back to the same bytes.\n"
    "Exit status: 0 done, 1 a file that cannot be used or does not hold blocks, 2 bad usage.\n";

// Only the characters of s are folded to upper case, so ext must be passed in upper case or it can
// never match.
bool ends_with_ci(const std::string& s, const char* ext) {
  const std::string e = ext;
  if (s.size() < e.size()) return false;
  for (size_t i = 0; i < e.size(); ++i) {
    if (zent::ascii_upper(s[s.size() - e.size() + i]) != e[i]) return false;
  }
  return true;
}

// lstat does not follow links, so a link whose target is gone still counts as existing; the read
// that comes later reports it.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// STEM.EXT, or STEM.ext when only the lower-case name exists.
std::string part_path(const std::string& stem, const char* ext) {
  // The upper-case name wins when both exist, and it is also the answer when neither does, so the
  // error message shows that name. The stem keeps its case: game gives game.DIR, then game.dir.
  const std::string upper = stem + ext;
  if (exists(upper)) return upper;
  std::string low = ext;
  for (char& c : low)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return exists(stem + low) ? stem + low : upper;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zent::tool;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (answered_help_or_version("zdis", args, kUsage)) return 0;
  if (args.empty()) return usage_error("zdis", "no STEM given");
  if (args.size() > 1) return usage_error("zdis", "one STEM only");
  // A lone "-" is not taken as an option and goes on as a stem.
  if (args[0].size() > 1 && args[0][0] == '-') return usage_error("zdis", "unknown option " + args[0]);
  std::string stem = args[0];
  // Both extensions are four characters long, so GAME.OVL becomes GAME, and both files are then
  // looked up from that stem.
  if (ends_with_ci(stem, ".DIR") || ends_with_ci(stem, ".OVL")) stem.resize(stem.size() - 4);

  std::vector<uint8_t> dir, code;
  std::string reason;
  const std::string dir_path = part_path(stem, ".DIR"), code_path = part_path(stem, ".OVL");
  if (!zent::read_regular_file(dir_path, dir, reason)) return file_error("zdis", dir_path, reason);
  if (!zent::read_regular_file(code_path, code, reason)) return file_error("zdis", code_path, reason);
  std::string source, error, warning;
  if (!zent::disassemble(dir, code, source, error, warning)) return file_error("zdis", dir_path, error);
  std::fwrite(source.data(), 1, source.size(), stdout);
  // Buffered output may fail only when it is flushed. Flushing here turns that into exit status 1,
  // where a failure during program exit would go unseen.
  if (std::fflush(stdout) != 0) return file_error("zdis", "standard output", "cannot be written");
  // A warning goes to stderr and leaves the status at 0, so redirected source stays free of it.
  if (!warning.empty()) std::fprintf(stderr, "zdis: %s: warning: %s\n", dir_path.c_str(), warning.c_str());
  return 0;
}
