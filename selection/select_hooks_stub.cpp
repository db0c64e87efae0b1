// Stand-ins for the hooks of select/select_hooks.h until their layers carry them.
#include "selection/select_hooks.h"

#include "engine/engine.h"
#include "storage/catalog/catalog.h"

namespace zent {

const uint8_t* change_window_row(Engine&, int32_t, size_t*) { return nullptr; }

// Until the lock layer's command frame exists: the catalog reloaded alone.
int select_begin_command(Engine& e, const char*) { return e.storage.multi_user ? reload_catalog(e) : 0; }

void select_end_command(Engine&) {}

}  // namespace zent
