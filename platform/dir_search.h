// Find first / find next over a DOS pattern ("C:\SUB\*.DAT", "*.*", "REPORT?.TXT").
//
// The directory part is a DOS name (see dos_names.h); the last part is a wildcard pattern matched by
// the rules of wildcard.h. Matches come sorted by name (case-insensitively, then by bytes), "." and
// ".." first, so listings are reproducible. Names are as stored on disk; host names that are not
// valid 8.3 are listed as they are.
//
// Attributes: regular files always qualify; directories, hidden entries (host names beginning with
// '.') and system entries only when the mask has their bit. "." and ".." are listed in directories
// other than the root when directories are asked for. Symbolic links are followed, but not out of
// the drive; other kinds of entries (devices, sockets, pipes) are not listed. A mask holding the
// volume bit gives the volume label alone: the drive's host directory name, upper-cased, printable
// ASCII, at most 11 characters (no entry when that leaves nothing).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os.h"

namespace zent {

namespace attr {
constexpr uint8_t ReadOnly = 0x01;   // no write permission bit
constexpr uint8_t Hidden = 0x02;
constexpr uint8_t System = 0x04;
constexpr uint8_t Volume = 0x08;
constexpr uint8_t Directory = 0x10;
constexpr uint8_t Archive = 0x20;    // set on every regular file
}  // namespace attr

struct DirEntry {
  std::string name;
  uint32_t size = 0;  // 4 GiB - 1 at most
  uint16_t date = 0;  // DOS date and time words of the modification time (clock.h)
  uint16_t time = 0;
  uint8_t attr = 0;
};

class DirSearch {
 public:
  // Find first: collects every match. False when nothing matches (ENOENT) or the directory part
  // cannot be used (the errno of dos_resolve, or ENOTDIR); error() tells which.
  bool start(const Os& os, std::string_view pattern, uint8_t attr_mask);
  // The next match (the first after start), or nothing at the end.
  std::optional<DirEntry> next();
  int error() const { return error_; }

 private:
  std::vector<DirEntry> found_;
  size_t pos_ = 0;
  int error_ = 0;
};

}  // namespace zent
