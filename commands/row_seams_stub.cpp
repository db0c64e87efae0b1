// Stand-ins for the lock layer until it carries these calls.
#include "commands/row_seams.h"

#include "engine/engine.h"
#include "storage/catalog/catalog.h"

namespace zent {

int rows_begin_command(Engine& e, const char*, bool) { return e.storage.multi_user ? reload_catalog(e) : 0; }
void rows_end_command(Engine&) {}
int rows_lock_table(Engine&, int, const char*) { return 0; }
void rows_unlock_table(Engine&, int) {}

}  // namespace zent
