// Stand-ins for the hooks of select/select_hooks.h until their layers carry them.
#include "selection/select_hooks.h"

namespace zent {

const uint8_t* change_window_row(Engine&, int32_t, size_t*) { return nullptr; }

}  // namespace zent
