// The operating-system layer: what DOS and the PC gave, on POSIX.
#pragma once

namespace zent {

struct Os {};

}  // namespace zent
