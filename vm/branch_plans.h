// The condition of a conditional branch tested without running it, when its piece has one of
// the plain forms `name op constant` or `name op name` (a comparison of two variables or of a
// variable with a literal), up to four of them joined by AND, OR, ANDNOT and ORNOT, then the
// condition end. Terms are tested in order and the test stops where the piece would stop (a
// term not tested is never asked for). The piece's bytes are read once per code
// address into a plan; a test that would do anything but compare two numbers, dates or times
// (a missing or text variable, a system name, a type error, a trace, the last call level) is
// left to the piece itself, so every result, error and abort stays what running it gives.
#pragma once
#include <cstdint>

#include "vm/machine.h"

namespace zent {

struct Engine;

enum class DirectTest : uint8_t { Unknown, False, True };

// The result the piece at `piece` would return, or Unknown: then run it.
DirectTest branch_direct_test(Engine& e, const CodeAddr& piece);

}  // namespace zent
