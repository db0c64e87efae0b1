// Stand-ins until the locking layer lands: single-user locking.
#include "engine/engine.h"
#include "selection/views/views_hooks.h"
#include "storage/catalog/catalog.h"

namespace zent {

int view_begin_command(Engine& e) { return e.storage.multi_user ? reload_catalog(e) : 0; }
void view_end_command(Engine&) {}

}  // namespace zent
