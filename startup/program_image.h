// The program image: block directory and code area.
#pragma once

namespace zent {

struct ProgramImage {};

}  // namespace zent
