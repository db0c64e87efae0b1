// What the engine writes at every end for tests and diagnosis: the variables (--vars),
// and the instruction trace closed.
#pragma once
#include <cstdint>

namespace zent {

struct Engine;

// At every end: the --vars dump, and the trace closed.
void write_end_reports(Engine& e);

}  // namespace zent
