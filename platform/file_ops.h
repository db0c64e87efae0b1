// Operations on files and directories by host path (get host paths from dos_to_host).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/os.h"

namespace zent {

// Deletes a file. A directory fails (EISDIR), and so does a read-only file (no write permission
// bit), which DOS refused to delete (EACCES).
OsResult delete_file(const std::string& host);

// Renames, never replacing an existing target (EEXIST). Uses renameat2(RENAME_NOREPLACE); where the
// file system lacks it, link + unlink.
OsResult rename_file(const std::string& from, const std::string& to);

// True when both names exist and are one file (same device and inode).
bool same_file(const std::string& a, const std::string& b);

// Gives `to` the modification time of `from`, to the host's full precision (a copy keeps its
// source's date and time).
OsResult copy_file_time(const std::string& from, const std::string& to);

OsResult make_dir(const std::string& host);
// Removes an empty directory; the root or current directory of a mapped drive is refused (EBUSY).
OsResult remove_dir(const Os& os, const std::string& host);

struct DiskSpace {
  uint64_t free_bytes = 0;   // available to this user
  uint64_t total_bytes = 0;
};
// Free and total bytes of the file system holding the drive (0 = current drive); nothing (errno set)
// when the drive is not mapped or statvfs fails.
std::optional<DiskSpace> disk_space(const Os& os, char drive = 0);

}  // namespace zent
