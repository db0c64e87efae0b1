// File: one open file, as a DOS handle was (RAII, move-only, over a POSIX descriptor).
//
// Every call clears last_error() and sets it (an errno value) when it fails; nothing throws.
//
// Sharing modes are emulated with flock on the open file: DenyNone takes a shared lock, every other
// mode (Compat included) an exclusive one, never waiting; a conflict fails the open with EWOULDBLOCK.
// Like DOS, they are per open: two Files on one path in one process also conflict. On a file system
// without flock the open goes ahead unshared.
//
// Byte-range locks keep DOS semantics: they belong to this File (Linux open-file-description locks,
// F_OFD_SETLK, never waiting), so they conflict with every other File and process and end when the
// File is closed. A lock overlapping one this File already holds is a conflict (without asking the
// OS); an unlock must name exactly a held range. Locks need a read/write File.
//
// On network file systems (NFS, SMB/CIFS) flock is carried by whole-file byte-range locks, which
// would collide with the byte-range protocol; there the sharing mode is a byte-range lock on one
// marker byte far past any file content (kShareMarker: shared for DenyNone, else exclusive).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace zent {

enum class Access { ReadOnly, ReadWrite };
enum class Share { Compat, DenyAll, DenyWrite, DenyRead, DenyNone };

enum class LockResult {
  Ok,
  Conflict,     // another File or process holds a byte of the range, or this File overlaps it
  NotHeld,      // unlock of a range this File does not hold exactly
  Unavailable,  // the OS offers no byte-range locking here (or the File is closed or read-only)
  Invalid,      // length 0
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing regular file (a directory fails with EISDIR). An open File is closed first.
  bool open(const std::string& host_path, Access access, Share share);
  // Read/write; truncates an existing file (only once the sharing mode is granted) or makes one.
  bool create(const std::string& host_path, Share share = Share::Compat);
  // Read/write; fails with EEXIST when the file exists.
  bool create_new(const std::string& host_path, Share share = Share::Compat);

  // Reads up to n bytes at the current offset: the count moved (less than n only at the end of the
  // file), or -1 on error.
  int64_t read(void* buf, size_t n);
  // Writes all n bytes at the current offset; anything less is a failure (ENOSPC, EFBIG; also EFBIG
  // when the file would pass 4 GiB - 1, as DOS offsets are 32-bit). n = 0 writes nothing: truncation
  // is truncate().
  bool write(const void* buf, size_t n);
  // Positional forms of read and write (pread/pwrite): the same results, at `offset` from the
  // start, leaving the current offset where it was.
  int64_t read_at(uint32_t offset, void* buf, size_t n);
  bool write_at(uint32_t offset, const void* buf, size_t n);
  // Moves to offset from the start: the new offset, or -1.
  int64_t seek(uint32_t offset);
  int64_t position();  // -1 on error
  int64_t size();      // -1 on error
  // Cuts (or extends) the file at the current offset, as a DOS write of 0 bytes did.
  bool truncate();

  // The file's date and time, read and set (a set stamp is kept through later writes to the close).
  std::optional<DosStamp> get_time();
  bool set_time(DosStamp stamp);

  LockResult lock(uint32_t offset, uint32_t length);
  // A shared (read) lock: other Files may hold shared locks on the same range, none an
  // exclusive one. Released by unlock like an exclusive lock.
  LockResult lock_shared(uint32_t offset, uint32_t length);
  LockResult unlock(uint32_t offset, uint32_t length);
  // Whether another File or process holds a lock on a byte of the range (this File's own locks
  // do not count). Nothing is locked or unlocked. False when locking is not available.
  bool locked_elsewhere(uint32_t offset, uint32_t length);

  // Test hook: every later lock call of this File fails as the OS would with `err` (ENOLCK:
  // no locking service). 0 ends it.
  void test_fail_locks(int err) { fail_locks_ = err; }
  // Test hook: the sharing mode of later opens is carried by the marker byte, as on a network
  // file system.
  void test_marker_sharing(bool on) { force_marker_sharing_ = on; }
  // Whether the sharing mode of this File is carried by the marker byte.
  bool marker_sharing() const { return marker_sharing_; }

  // Closes (releasing sharing and byte-range locks). False when the close reports an error; the
  // File is closed either way. Closing a closed File is true.
  bool close();

  bool is_open() const { return fd_ >= 0; }
  bool writable() const { return writable_; }
  int last_error() const { return error_; }
  int fd() const { return fd_; }

 private:
  struct Range {
    uint64_t offset, length;
  };
  bool open_fd(const std::string& host_path, int flags, Share share, bool truncate_after);
  LockResult set_lock(uint32_t offset, uint32_t length, short type);
  bool fail(int err);
  void reset() noexcept;
  void apply_pending_time();

  int fd_ = -1;
  int error_ = 0;
  bool writable_ = false;
  std::vector<Range> held_;
  std::optional<DosStamp> set_stamp_;  // date/time to keep through the close
  bool written_since_stamp_ = false;
  int fail_locks_ = 0;
  bool force_marker_sharing_ = false;
  bool marker_sharing_ = false;
};

// The byte whose lock carries the sharing mode on network file systems.
constexpr uint32_t kShareMarker = 0xFFFFFFF0u;

}  // namespace zent
