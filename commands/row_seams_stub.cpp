// Stand-ins for the lock and rights layers until they carry these calls.
#include "commands/row_seams.h"

#include "engine/engine.h"
#include "storage/catalog/catalog.h"

namespace zent {

int rows_begin_command(Engine& e, const char*, bool) { return e.storage.multi_user ? reload_catalog(e) : 0; }
void rows_end_command(Engine&) {}
int rows_lock_table(Engine&, int, const char*) { return 0; }
bool rows_check_access(Engine&, int, RowRight) { return true; }
bool rows_may_update(Engine&, int) { return true; }
void rows_unlock_table(Engine&, int) {}

}  // namespace zent
