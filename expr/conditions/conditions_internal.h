// The condition compiler's entry for expr_compile (modes 1-3).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "expr/compiler/compiler_internal.h"

namespace zent {

struct Engine;

namespace exprc {

// The scratch limit of a condition's code.
constexpr size_t kConditionCodeArea = 3000;

// Compiles condition text in mode 1, 2 or 3 into `work`; returns the bytes written.
// Failures throw CompileFailure.
size_t compile_condition(Engine& e, const LexSettings& s, int mode, std::string_view text, uint8_t* work,
                         size_t size);

}  // namespace exprc
}  // namespace zent
