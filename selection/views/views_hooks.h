// Where views call the locking and the access-rights layers. Those layers implement these
// functions (the read right: views_rights.cpp); views_hooks_stub.cpp holds the stand-ins of
// those not carried yet.
#pragma once

namespace zent {

struct Engine;

// The database lock taken exclusively under the command name "VIEW", then the catalog
// reloaded in multi-user mode. 0, or -1 with the error set.
int view_begin_command(Engine& e);
// The lock given back.
void view_end_command(Engine& e);

// The read right on table `table`: true, or false with the error set.
bool view_may_read(Engine& e, int table);

}  // namespace zent
