// Delete, rename, same file, directories, disk space.
#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zent {

namespace {

// Carries out file and directory operations on host paths and turns each outcome into an errno
// value, adding the refusals DOS made where POSIX would go ahead. Paths are compared by device and
// inode, which is how remove_dir recognises a drive's root or current directory.
OsResult from(int r) { return {r == 0 ? 0 : errno}; }

}  // namespace

OsResult delete_file(const std::string& host) {
  struct stat st;
  // lstat looks at a symbolic link itself, so the checks below concern the entry that unlink would
  // remove.
  if (lstat(host.c_str(), &st) != 0) return {errno};
  if (S_ISDIR(st.st_mode)) return {EISDIR};
  // unlink depends on the directory's permissions, not the file's, so the write bits are tested
  // here.
  if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) return {EACCES};
  return from(unlink(host.c_str()));
}

OsResult rename_file(const std::string& from_path, const std::string& to_path) {
  if (renameat2(AT_FDCWD, from_path.c_str(), AT_FDCWD, to_path.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return {errno};
  // No RENAME_NOREPLACE here: a hard link cannot replace either.
  if (link(from_path.c_str(), to_path.c_str()) != 0) return {errno};
  // Between link and unlink the file has both names. If the old one cannot be removed, the new one
  // is taken back and the first error is reported.
  if (unlink(from_path.c_str()) != 0) {
    int err = errno;
    unlink(to_path.c_str());
    return {err};
  }
  return {};
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

OsResult copy_file_time(const std::string& from_path, const std::string& to_path) {
  struct stat st;
  if (stat(from_path.c_str(), &st) != 0) return {errno};
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  return from(utimensat(AT_FDCWD, to_path.c_str(), times, 0));
}

OsResult make_dir(const std::string& host) { return from(mkdir(host.c_str(), 0777)); }

OsResult remove_dir(const Os& os, const std::string& host) {
  for (int i = 0; i < 26; ++i) {
    if (!os.drives[i]) continue;
    char letter = char('A' + i);
    if (same_file(host, os.drives[i]->root) || same_file(host, os_current_host_dir(os, letter))) return {EBUSY};
  }
  return from(rmdir(host.c_str()));
}

std::optional<DiskSpace> disk_space(const Os& os, char drive) {
  const Drive* d = os_drive(os, drive);
  if (!d) {
    errno = ENODEV;
    return std::nullopt;
  }
  struct statvfs vs;
  if (statvfs(d->root.c_str(), &vs) != 0) return std::nullopt;
  DiskSpace out;
  // Block counts are in units of f_frsize: 1000 blocks of 4096 bytes give 4096000. The cast makes
  // the product 64-bit.
  out.free_bytes = uint64_t(vs.f_bavail) * vs.f_frsize;
  out.total_bytes = uint64_t(vs.f_blocks) * vs.f_frsize;
  return out;
}

}  // namespace zent
