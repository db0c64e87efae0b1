// File over a POSIX descriptor: sharing by flock, DOS byte-range locks by OFD locks.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/vfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace zent {

namespace {

// Opens a host file, takes its sharing mode as an OS lock on the new descriptor, and only then
// truncates it or stores it in fd_. Transfers and range locks work on that descriptor and leave
// the reason for an OS failure in error_. held_ mirrors the byte ranges the OS has granted, while
// set_stamp_ and written_since_stamp_ let close() put a chosen date back after later writes. That
// restamping needs a live descriptor, so it comes before the release, and both opening and move
// assignment go through close() first.
constexpr uint64_t kMaxFileEnd = 0xFFFFFFFFull;  // DOS offsets are 32-bit

// These errors mean that there is no lock service, not that someone else holds the lock. open_fd
// then goes ahead unshared, and set_lock uses the same test to sort an error forced by the test
// hook.
bool locking_missing(int err) {
  return err == EINVAL || err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS;
}

// File systems whose flock is carried by whole-file byte-range locks.
bool network_file_system(int fd) {
  struct statfs st;
  if (fstatfs(fd, &st) != 0) return false;
  // f_type can be a signed type; as unsigned long, a value with the top bit set, such as
  // 0xFF534D42, still compares equal where long has 32 bits.
  const unsigned long type = static_cast<unsigned long>(st.f_type);
  return type == 0x6969ul          // NFS
         || type == 0x517Bul       // SMB
         || type == 0xFF534D42ul   // CIFS
         || type == 0xFE534D42ul;  // SMB2
}

}  // namespace

File::~File() { close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    // The source is left with -1, so its destructor cannot close the descriptor that this File now
    // owns.
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::exchange(other.error_, 0);
    writable_ = std::exchange(other.writable_, false);
    held_ = std::move(other.held_);
    other.held_.clear();
    set_stamp_ = std::exchange(other.set_stamp_, std::nullopt);
    written_since_stamp_ = std::exchange(other.written_since_stamp_, false);
    fail_locks_ = std::exchange(other.fail_locks_, 0);
    force_marker_sharing_ = std::exchange(other.force_marker_sharing_, false);
    marker_sharing_ = std::exchange(other.marker_sharing_, false);
  }
  return *this;
}

bool File::fail(int err) {
  error_ = err;
  return false;
}

// Forgets the state of one open without closing anything itself. error_ and the two test settings
// stay, so the settings also apply to the next open.
void File::reset() noexcept {
  fd_ = -1;
  writable_ = false;
  held_.clear();
  set_stamp_.reset();
  written_since_stamp_ = false;
  marker_sharing_ = false;
}

bool File::open_fd(const std::string& host_path, int flags, Share share, bool truncate_after) {
  close();
  error_ = 0;
  // O_NONBLOCK only for the open itself, so that a FIFO cannot hang it.
  int fd = ::open(host_path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return fail(errno);
  auto give_up = [&](int err) {
    ::close(fd);
    return fail(err);
  };
  struct stat st;
  if (fstat(fd, &st) != 0) return give_up(errno);
  if (S_ISDIR(st.st_mode)) return give_up(EISDIR);
  // Only O_NONBLOCK is removed and the other status flags are kept, so later reads and writes
  // block as usual.
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) return give_up(errno);

  const bool marker = force_marker_sharing_ || network_file_system(fd);
  if (marker) {
    struct flock fl {};
    // Read locks on the marker coexist, so several DenyNone opens succeed together; a write lock
    // collides with either kind.
    fl.l_type = share == Share::DenyNone ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(kShareMarker);
    fl.l_len = 1;
    int r;
    while ((r = fcntl(fd, F_OFD_SETLK, &fl)) != 0 && errno == EINTR) {
    }
    // A read-only descriptor cannot hold an exclusive lock: it goes ahead unshared, as
    // without locking.
    if (r != 0 && (errno == EAGAIN || errno == EACCES) && ((flags & O_ACCMODE) == O_RDWR || fl.l_type == F_RDLCK))
      return give_up(EWOULDBLOCK);
  } else {
    int how = (share == Share::DenyNone ? LOCK_SH : LOCK_EX) | LOCK_NB;
    int r;
    while ((r = flock(fd, how)) != 0 && errno == EINTR) {
    }
    // A missing lock service is no refusal, so the open continues; a conflict or another error
    // ends it.
    if (r != 0 && !locking_missing(errno)) return give_up(errno == EAGAIN ? EWOULDBLOCK : errno);
  }

  // A refused open has returned by now, so the contents another user relies on are untouched. If
  // truncation fails, closing the descriptor also drops the lock just taken.
  if (truncate_after && ftruncate(fd, 0) != 0) return give_up(errno);
  // Members are set after the last step that can fail, so a failed open leaves the File closed.
  fd_ = fd;
  writable_ = (flags & O_ACCMODE) == O_RDWR;
  marker_sharing_ = marker;
  return true;
}

bool File::open(const std::string& host_path, Access access, Share share) {
  return open_fd(host_path, access == Access::ReadOnly ? O_RDONLY : O_RDWR, share, false);
}

bool File::create(const std::string& host_path, Share share) {
  // No O_TRUNC: the contents go only once the sharing mode is granted.
  return open_fd(host_path, O_RDWR | O_CREAT, share, true);
}

bool File::create_new(const std::string& host_path, Share share) {
  return open_fd(host_path, O_RDWR | O_CREAT | O_EXCL, share, false);
}

int64_t File::read(void* buf, size_t n) {
  error_ = 0;
  if (fd_ < 0) return fail(EBADF), -1;
  auto* p = static_cast<char*>(buf);
  size_t got = 0;
  // One read may give less than asked, so the loop runs to n bytes or the end of the file. Asking
  // for 100 with 40 left gets 40, then 0, and returns 40. An error after some bytes still returns
  // -1, with the offset already moved.
  while (got < n) {
    ssize_t r = ::read(fd_, p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail(errno), -1;
    }
    if (r == 0) break;
    got += size_t(r);
  }
  return int64_t(got);
}

bool File::write(const void* buf, size_t n) {
  error_ = 0;
  if (fd_ < 0) return fail(EBADF);
  if (n == 0) return true;
  off_t pos = lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) return fail(errno);
  // The end of the write may equal the limit but not pass it: at 0xFFFFFFFE one byte fits and two
  // fail with EFBIG before anything is written.
  if (uint64_t(pos) + n > kMaxFileEnd) return fail(EFBIG);
  auto* p = static_cast<const char*>(buf);
  size_t done = 0;
  // Set before the first transfer, so a write that fails halfway still has its stamp restored at
  // close.
  written_since_stamp_ = true;
  while (done < n) {
    ssize_t w = ::write(fd_, p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    // No progress on a nonzero request would repeat forever, so it is reported as a full disk.
    if (w == 0) return fail(ENOSPC);
    done += size_t(w);
  }
  return true;
}

int64_t File::read_at(uint32_t offset, void* buf, size_t n) {
  error_ = 0;
  if (fd_ < 0) return fail(EBADF), -1;
  auto* p = static_cast<char*>(buf);
  size_t got = 0;
  while (got < n) {
    // pread does not move the offset, so each pass adds what it already has: from 1000, after 300
    // bytes, the next pass starts at 1300.
    ssize_t r = ::pread(fd_, p + got, n - got, off_t(offset) + off_t(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail(errno), -1;
    }
    if (r == 0) break;
    got += size_t(r);
  }
  return int64_t(got);
}

bool File::write_at(uint32_t offset, const void* buf, size_t n) {
  error_ = 0;
  if (fd_ < 0) return fail(EBADF);
  if (n == 0) return true;
  if (uint64_t(offset) + n > kMaxFileEnd) return fail(EFBIG);
  auto* p = static_cast<const char*>(buf);
  size_t done = 0;
  written_since_stamp_ = true;
  while (done < n) {
    ssize_t w = ::pwrite(fd_, p + done, n - done, off_t(offset) + off_t(done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (w == 0) return fail(ENOSPC);
    done += size_t(w);
  }
  return true;
}

int64_t File::seek(uint32_t offset) {
  error_ = 0;
  if (fd_ < 0) return fail(EBADF), -1;
  off_t r = lseek(fd_, off_t(offset), SEEK_SET);
  if (r < 0) return fail(errno), -1;
  return int64_t(r);
}

int64_t File::position() {
  error_ = 0;
  if (fd_ < 0) return fail(EBADF), -1;
  off_t r = lseek(fd_, 0, SEEK_CUR);
  if (r < 0) return fail(errno), -1;
  return int64_t(r);
}

int64_t File::size() {
  error_ = 0;
  if (fd_ < 0) return fail(EBADF), -1;
  struct stat st;
  if (fstat(fd_, &st) != 0) return fail(errno), -1;
  return int64_t(st.st_size);
}

bool File::truncate() {
  error_ = 0;
  if (fd_ < 0) return fail(EBADF);
  off_t pos = lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) return fail(errno);
  // With the offset at 100, a 250-byte file loses its last 150 bytes and a 40-byte file grows to
  // 100, the gap reading as zeros.
  if (ftruncate(fd_, pos) != 0) return fail(errno);
  written_since_stamp_ = true;
  return true;
}

std::optional<DosStamp> File::get_time() {
  error_ = 0;
  if (fd_ < 0) return fail(EBADF), std::nullopt;
  struct stat st;
  if (fstat(fd_, &st) != 0) return fail(errno), std::nullopt;
  return dos_stamp_from_unix(st.st_mtime);
}

bool File::set_time(DosStamp stamp) {
  error_ = 0;
  if (fd_ < 0) return fail(EBADF);
  auto t = unix_from_dos_stamp(stamp);
  if (!t) return fail(EINVAL);
  // UTIME_OMIT leaves the access time alone; only the modification time changes.
  struct timespec times[2] = {{0, UTIME_OMIT}, {*t, 0}};
  if (futimens(fd_, times) != 0) return fail(errno);
  set_stamp_ = stamp;
  // The new stamp already covers earlier writes; only a later write or truncation makes close()
  // apply it again.
  written_since_stamp_ = false;
  return true;
}

// Writing moves the modification time, so close() calls this while the descriptor is still open. A
// failure here is ignored and does not change the result of close().
void File::apply_pending_time() {
  if (!set_stamp_ || !written_since_stamp_) return;
  if (auto t = unix_from_dos_stamp(*set_stamp_)) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {*t, 0}};
    futimens(fd_, times);
  }
}

LockResult File::lock(uint32_t offset, uint32_t length) { return set_lock(offset, length, F_WRLCK); }

LockResult File::lock_shared(uint32_t offset, uint32_t length) {
  return set_lock(offset, length, F_RDLCK);
}

LockResult File::set_lock(uint32_t offset, uint32_t length, short type) {
  error_ = 0;
  if (length == 0) return LockResult::Invalid;
  // The OS grants a write lock only on a descriptor open for writing; shared locks follow the same
  // rule here.
  if (fd_ < 0 || !writable_) {
    error_ = EBADF;
    return LockResult::Unavailable;
  }
  if (fail_locks_ != 0) {
    error_ = fail_locks_;
    return locking_missing(error_) ? LockResult::Unavailable : LockResult::Conflict;
  }
  Range r{offset, length};
  // The OS would let one open file description relock or convert its own range, so overlaps are
  // caught here. With 10 to 14 held (offset 10, length 5), a lock at 14 conflicts and one at 15
  // does not. Range is 64-bit, so the sums cannot wrap.
  for (const Range& h : held_)
    if (r.offset < h.offset + h.length && h.offset < r.offset + r.length) return LockResult::Conflict;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(offset);
  fl.l_len = off_t(length);
  fl.l_pid = 0;  // required for OFD locks
  while (fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    error_ = errno;
    return error_ == EAGAIN || error_ == EACCES ? LockResult::Conflict : LockResult::Unavailable;
  }
  held_.push_back(r);
  return LockResult::Ok;
}

bool File::locked_elsewhere(uint32_t offset, uint32_t length) {
  error_ = 0;
  if (fd_ < 0 || length == 0 || fail_locks_ != 0) return false;
  struct flock fl {};
  // Probing with a write lock finds shared and exclusive holders alike; a read lock would miss the
  // shared ones.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(offset);
  fl.l_len = off_t(length);
  fl.l_pid = 0;
  while (fcntl(fd_, F_OFD_GETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    error_ = errno;
    return false;
  }
  // F_OFD_GETLK overwrites fl with a blocking lock, or sets just the type to F_UNLCK when the
  // range is free.
  return fl.l_type != F_UNLCK;
}

LockResult File::unlock(uint32_t offset, uint32_t length) {
  error_ = 0;
  if (length == 0) return LockResult::Invalid;
  if (fd_ < 0) {
    error_ = EBADF;
    return LockResult::Unavailable;
  }
  size_t i = 0;
  while (i < held_.size() && !(held_[i].offset == offset && held_[i].length == length)) ++i;
  // The OS would accept an unlock of part of a range or of one never locked, so the exact match is
  // enforced from held_.
  if (i == held_.size()) return LockResult::NotHeld;
  if (fail_locks_ != 0) {
    error_ = fail_locks_;
    return LockResult::Unavailable;
  }
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(offset);
  fl.l_len = off_t(length);
  fl.l_pid = 0;
  while (fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    error_ = errno;
    return LockResult::Unavailable;
  }
  // Dropped only after the OS has released it, so a failed unlock keeps the range listed as held.
  held_.erase(held_.begin() + long(i));
  return LockResult::Ok;
}

bool File::close() {
  if (fd_ < 0) {
    reset();
    return true;
  }
  apply_pending_time();
  int r = ::close(fd_);
  // Saved at once, because later calls may overwrite errno.
  int err = errno;
  reset();
  // On Linux the descriptor is gone even when close reports EINTR, so that counts as closed and
  // must not be retried.
  if (r != 0 && err != EINTR) return fail(err);
  return true;
}

}  // namespace zent
