// The operating-system layer: what DOS and the PC gave the engine, on POSIX (Linux).
//
// Os is the engine's view of the machine (a member of Engine): the drive map (DOS drive letter ->
// host directory), the current drive and each drive's current directory, the clock (the real local
// clock, or a fixed one for tests) and the Ctrl-Break flag. Everything else of the layer is in:
//   platform/dos_names.h   DOS names -> host paths through the drive map
//   platform/file.h        File: open/create/read/write/seek, sharing modes, byte-range locks
//   platform/file_ops.h    delete, rename, same file, file times, directories, disk space
//   platform/dir_search.h  find first/next over a DOS pattern
//   platform/wildcard.h    DOS 8.3 wildcard matching and rename templates
//   platform/clock.h       date and time of day, DOS date/time words, sleeping
//   platform/memory.h      the machine's total and available memory
//   platform/ctrl_break.h  SIGINT as Ctrl-Break; SIGTERM and SIGHUP as an orderly end
//
// Errors: nothing here throws for ordinary failures. Calls report an errno value (OsResult, or
// File::last_error()); calls that return an optional leave errno set when they give nothing.
#pragma once
#include <signal.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zent {

// Success, or the errno value that says why not. `if (!delete_file(p))` reads naturally.
struct OsResult {
  int error = 0;
  explicit operator bool() const { return error == 0; }
};

// One DOS drive.
struct Drive {
  std::string root;              // canonical absolute host directory (no trailing '/', except "/")
  std::vector<std::string> cwd;  // current directory below root, names as stored; empty = "\"
};

struct Os {
  std::array<std::optional<Drive>, 26> drives;  // [0] = A:
  char current_drive = 'C';
  // A fixed clock (local civil time, milliseconds since 1970-01-01 00:00:00) instead of the real
  // one; only os_sleep_ms moves it on. Set from ZENT_FAKE_TIME by os_init, or by os_fix_clock.
  std::optional<int64_t> fixed_clock_ms;
  // Ctrl-Break seen by this engine (os_raise_break, or a SIGINT taken by os_take_break).
  bool break_pending = false;
  // The SIGINT disposition to put back (os_install_break / os_restore_break).
  bool break_handler_installed = false;
  struct sigaction saved_sigint {};
  // The SIGTERM and SIGHUP dispositions to put back (os_install_end_signals).
  bool end_handlers_installed = false;
  struct sigaction saved_end_signals[2] {};
  // Temporary files open now (platform/temp_files.h): deleted on every way out.
  std::vector<std::string> temp_files;
};

// Sets up the drive map. An empty list maps C: to the working directory. Otherwise exactly the listed
// drives are mapped (letters A-Z, either case; a later entry for a letter wins); each directory must
// exist and becomes canonical. The current drive is C: when mapped, else the lowest mapped letter; the
// current directory of every drive is its root. The clock is the local one, unless
// ZENT_FAKE_TIME="YYYY-MM-DD HH:MM:SS" is set and not empty: then it is fixed there. Returns "" on success, else a message naming the bad drive or time
// (the drive map is then left with the drives that were good).
std::string os_init(Os& os, const std::vector<std::pair<char, std::string>>& drives);

// Drive letters: either case; 0 stands for the current drive wherever a letter is taken.
bool os_drive_mapped(const Os& os, char letter);
char os_current_drive(const Os& os);                  // 'A'..'Z'
bool os_set_drive(Os& os, char letter);               // false (nothing changed) when not mapped
const Drive* os_drive(const Os& os, char letter);     // nullptr when not mapped

// The drive's current directory as DOS shows it: "\" or "\SUB\DIR" (no drive letter); "" when the
// drive is not mapped.
std::string os_current_dir(const Os& os, char letter = 0);
// The drive's current directory as a host path; "" when the drive is not mapped.
std::string os_current_host_dir(const Os& os, char letter = 0);

// CD: changes the current directory of the drive the name refers to (its own letter, else the
// current drive), not the current drive. The directory must exist (ENOENT) and be one (ENOTDIR).
OsResult os_change_dir(Os& os, std::string_view dos_path);

}  // namespace zent
