// zasm SOURCE [-o STEM]: assembles SOURCE into STEM.OVL and STEM.DIR.
#include <cstdio>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "platform/read_file.h"
#include "tools/common/tool_cli.h"
#include "tools/common/write_file.h"

namespace {

constexpr const char* kUsage =
    "usage: zasm SOURCE [-o STEM]\n"
    "Assembles the block source SOURCE (.zas) into the code file STEM.OVL and the block\n"
    "directory STEM.DIR; STEM is SOURCE without its extension unless -o gives it.\n"
    "Every error is reported as SOURCE:LINE: message (at most 20); nothing is written then.\n"
    "Exit status: 0 assembled, 1 errors in the source or a file that cannot be used, 2 bad usage.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace zent::tool;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (answered_help_or_version("zasm", args, kUsage)) return 0;
  std::string source_path, stem;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Options and SOURCE may come in either order, and a later -o replaces an earlier one. A lone
    // "-" is no option and is taken as the SOURCE path.
    if (a == "-o") {
      // Stepping i here keeps the loop from reading STEM again as an argument; STEM itself may
      // start with a dash.
      if (++i >= args.size()) return usage_error("zasm", "-o needs a STEM");
      stem = args[i];
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error("zasm", "unknown option " + a);
    } else if (source_path.empty()) {
      source_path = a;
    } else {
      return usage_error("zasm", "one SOURCE only (" + a + " is a second)");
    }
  }
  if (source_path.empty()) return usage_error("zasm", "no SOURCE given");
  // An empty STEM given with -o counts as none and is derived from SOURCE too.
  if (stem.empty()) {
    stem = source_path;
    const size_t slash = stem.find_last_of('/');
    const size_t dot = stem.find_last_of('.');
    // The dot must come after the last slash: "src/boot.zas" gives "src/boot", while "v1.2/boot"
    // stays whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.erase(dot);
  }

  std::string text, reason;
  if (!zent::read_regular_file(source_path, text, reason)) return file_error("zasm", source_path, reason);

  zent::AsmOutput out;
  std::vector<zent::AsmDiagnostic> errors;
  if (!zent::assemble(text, out, errors)) {
    for (const zent::AsmDiagnostic& d : errors)
      std::fprintf(stderr, "%s:%d: %s\n", source_path.c_str(), d.line, d.message.c_str());
    // At the limit the list may be cut short, so the user is told not to take it as complete.
    if (errors.size() >= zent::kAsmErrorLimit)
      std::fprintf(stderr, "zasm: %s: stopped after %zu errors\n", source_path.c_str(), errors.size());
    return 1;
  }
  // Reached once assembly has succeeded, so errors in the source leave both outputs as they were.
  // The list holds pointers, so the two byte vectors are not copied.
  for (const auto& [ext, bytes] : {std::pair{".OVL", &out.code}, std::pair{".DIR", &out.dir}}) {
    const std::string path = stem + ext;
    if (!write_file_replacing(path, *bytes, reason)) return file_error("zasm", path, reason);
  }
  return 0;
}
