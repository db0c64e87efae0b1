// Program start-up, the restart loop and the end of the program.
#pragma once
#include <string>

namespace zent {

struct Engine;

// Runs the application named by e.opts.program from start-up to its end; returns the
// exit code (0 normal, 1 fatal or start-up failure, 3 assertion, 4 key script ran out).
int run_program(Engine& e);

// The file-name rule: replace the extension after the last path separator, or append.
std::string with_extension(const std::string& program, const std::string& ext);

// An existing file with this exact name, else one whose name matches ignoring case.
std::string find_file_nocase(const std::string& path);

}  // namespace zent
