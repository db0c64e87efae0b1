// How each database command takes the multi-user locks (storage/locks/locks.h): the name it waits
// under and the kind of start. The commands call command_lock_start first, then (kinds with a
// table) lock_table or use_table under the same name once the table is found, then end_command
// so that others may start; release_all at the command's end gives everything back.
#pragma once
#include <string_view>

namespace zent {

struct Engine;

enum class CommandLockKind {
  Shared,      // the database lock shared; the catalog reloaded
  Exclusive,   // the database lock exclusive (no table locked or in use); the catalog reloaded
  ReloadOnly,  // no lock; the catalog reloaded
  Refused,     // not while the database is shared: error 342 naming the command
};

struct CommandLock {
  std::string_view name;  // the name waits and errors show
  CommandLockKind kind;
  bool table_lock;        // then lock_table (use_table for the data-entry screens)
};

// The commands and their locks.
inline constexpr CommandLock kLockAppend{"APPEND", CommandLockKind::Shared, true};         // 94h
inline constexpr CommandLock kLockChange{"CHANGE", CommandLockKind::Shared, true};         // 98h
inline constexpr CommandLock kLockDelete{"DELETE", CommandLockKind::Shared, true};         // FBh, FCh
inline constexpr CommandLock kLockDropKey{"DELETE", CommandLockKind::Exclusive, false};    // FBh form 2
inline constexpr CommandLock kLockBuildKey{"BUILD KEY", CommandLockKind::Shared, true};    // 97h
inline constexpr CommandLock kLockSetPointer{"SET POI", CommandLockKind::Shared, false};   // 8Fh
inline constexpr CommandLock kLockProject{"PROJECT", CommandLockKind::Shared, true};       // CCh
inline constexpr CommandLock kLockLoad{"LOAD", CommandLockKind::Shared, true};             // EBh, FDh
inline constexpr CommandLock kLockRename{"RENAME", CommandLockKind::Shared, true};         // BEh
inline constexpr CommandLock kLockGrant{"GRANT", CommandLockKind::Shared, true};
inline constexpr CommandLock kLockDefine{"DEFINE", CommandLockKind::Exclusive, false};     // 6Bh
inline constexpr CommandLock kLockView{"VIEW", CommandLockKind::Exclusive, false};
inline constexpr CommandLock kLockRemove{"REMOVE", CommandLockKind::Exclusive, false};     // ACh
inline constexpr CommandLock kLockRedefine{"REDEFINE", CommandLockKind::Exclusive, false}; // 61h
inline constexpr CommandLock kLockReload{"RELOAD", CommandLockKind::Exclusive, false};     // ABh
inline constexpr CommandLock kLockDumpAll{"BACKUP", CommandLockKind::Exclusive, false};    // 95h
inline constexpr CommandLock kLockDumpTable{"BACKUP", CommandLockKind::Shared, true};      // 95h, a table
inline constexpr CommandLock kLockPack{"PACK", CommandLockKind::Refused, false};           // F5h
inline constexpr CommandLock kLockList{"LIST", CommandLockKind::Shared, false};            // 88h
inline constexpr CommandLock kLockEnter{"ENTER", CommandLockKind::Shared, true};           // 9Ah
inline constexpr CommandLock kLockEdit{"EDIT", CommandLockKind::Shared, true};             // F6h
inline constexpr CommandLock kLockTableEdit{"EDIT", CommandLockKind::Shared, true};       // 69h
inline constexpr CommandLock kLockBrowse{"BROWSE", CommandLockKind::Shared, false};       // 69h
inline constexpr CommandLock kLockRowDisplay{"DISPLAY", CommandLockKind::ReloadOnly, false};  // CEh, D4h
inline constexpr CommandLock kLockStatistics{"STATS", CommandLockKind::ReloadOnly, false};    // F8h
inline constexpr CommandLock kLockReport{"REPORT", CommandLockKind::ReloadOnly, false};     // CBh
inline constexpr CommandLock kLockChoose{"CHOOSE", CommandLockKind::ReloadOnly, false};     // EDh

// The start of a command that uses the open database: the lock its kind asks for and the
// catalog reloaded (error 7). 0, or -1 with the error set. Nothing in single-user mode but the
// reload's no-op.
int command_lock_start(Engine& e, const CommandLock& lock);

}  // namespace zent
