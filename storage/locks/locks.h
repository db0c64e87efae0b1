// The multi-user lock layer: byte-range locks on file 1 that several users of one database
// (separate processes, usually separate machines) use to coordinate, and the shared use
// counters and wait queues in its lock area.
//
// Lock bytes of file 1 (always zero on disk; only their lock state matters):
//   0, 1     probed when the database is opened (does locking work?)
//   56 + t   table lock of table t (t = 0..79); 56..135 together: "is any table locked?"
//   136      the database lock: guards the catalog, the shared counters and every command's start
// Shared data: 137 + 2t the use counter of table t (data-entry screens that have it in use),
// 297 + 10t the five-place wait queue of table t (tickets, first waiter first, 0 = empty).
//
// A user that dies keeps no OS lock, but its use counters and queue tickets would stay in the
// file. So each user also holds, far past any file content, a shared lock per table it has in
// use and an exclusive lock for its ticket while it waits; under the database lock a counter or
// ticket whose marker nobody holds is stale and is cleared. Peers that take no markers cannot be
// told from dead users: --no-lock-repair (Options::lock_repair) turns the repair off.
//
// Every function is a no-op (success) in single-user mode. Failures set the pending error.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct Engine;

// Table states (byte 57 + t of the in-memory lock area).
enum TableLockState : int { kTableFree = 0, kTableLocked = 1, kTableInUse = 2, kTableKept = 3 };
// Database lock states (byte 56).
enum DbLockState : int { kDbUnlocked = 0, kDbExclusive = 1, kDbShared = 2 };

constexpr uint32_t kTableLockBytes = 56;
constexpr uint32_t kDbLockByte = 136;
constexpr uint32_t kUseCounters = 137;
constexpr uint32_t kWaitQueues = 297;
constexpr int kQueuePlaces = 5;

// 1 when another user holds the byte: it is locked and at once unlocked (an unlock that fails is
// the consistency failure of `multi`, line 144).
int test_lock(Engine& e, uint32_t offset);

// The database lock for a command under its name: 0, or -1 (error 380 naming the command when the
// user gave up waiting). Exclusive also needs no table locked and no table in use by anybody.
int begin_command(Engine& e, std::string_view name, bool exclusive);
// begin_command, then the catalog reloaded (error 7): the start of every command that uses it.
int begin_catalog_command(Engine& e, std::string_view name, bool exclusive);
// Gives the database lock back.
void end_command(Engine& e);

// The table lock for a command that holds the database lock: 0 or -1 (error 380). Waits in the
// table's queue (five places) while another user holds it or has it in use; APPEND, CHANGE and
// the data dump ("BACKUP") do not wait for users that only have the table in use.
int lock_table(Engine& e, std::string_view name, int table);
// Releases a lock of state 1 only.
void unlock_table(Engine& e, int table);
// Data-entry screens: waits while another user holds the table's lock, then raises its use
// counter (state 2). 0 or -1 (error 380).
int use_table(Engine& e, std::string_view name, int table);
void unuse_table(Engine& e, int table);
// The end of every command (outside a definition block): the database lock given back, tables
// of state 1 unlocked, of state 2 unused; SETLOCK's stay.
void release_all(Engine& e);
// Closing the database: unuses the tables in use (the OS drops the locks with the file).
void release_on_close(Engine& e);

// SETLOCK: the tables by name in order, locked and kept (on) or released (off). A name not
// found, or a table that cannot be locked (error 337), ends the list; the tables this call
// locked are then given back in reverse order. 0 or -1.
int set_lock(Engine& e, const std::vector<std::string>& tables, bool on);
// "No lock(s)", "Local Lock(s)" or "Remote Lock(s)".
std::string lock_status(Engine& e, int table);

// The state of a table for this user.
int table_lock_state(const Engine& e, int table);
// Whether the table's catalog entry must be read from the file before its counters are used:
// multi-user mode and the table not locked by this user.
bool table_def_shared(const Engine& e, int table);
// Whether other users have the table in use on data-entry screens (its use counter is above
// this user's share): APPEND and CHANGE, which do not wait for them, must then re-read key paths
// under the catalog lock and write back only what they changed.
bool table_in_use_by_others(Engine& e, int table);
// PACK and the like: in multi-user mode error 342 naming the command, and true.
bool refused_while_shared(Engine& e, std::string_view name);

}  // namespace zent
