/*
 * Creates, tracks and deletes temporary files through the list os.temp_files. Creating a file adds
 * its path there, and deletion touches only paths still listed, then drops them. A TempFile owns
 * one such file after adopt and keeps a pointer to the Os, which must stay alive until remove has
 * run.
 */
#include "platform/temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zent {

int temp_file_create(Os& os, const std::string& host) {
  const int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) os.temp_files.push_back(host);
  return fd;
}

void temp_file_remove(Os& os, const std::string& host, int fd) {
  if (fd >= 0) ::close(fd);
  // A file no longer recorded was deleted already: its name may be another's by now.
  auto it = std::find(os.temp_files.begin(), os.temp_files.end(), host);
  if (it == os.temp_files.end()) return;
  ::unlink(host.c_str());
  os.temp_files.erase(it);
}

void temp_files_remove_all(Os& os) {
  for (const std::string& host : os.temp_files) ::unlink(host.c_str());
  os.temp_files.clear();
}

TempFile& TempFile::operator=(TempFile&& o) noexcept {
  if (this != &o) {
    // Otherwise the file held so far would lose its owner with its descriptor still open.
    remove();
    os_ = o.os_;
    fd_ = o.fd_;
    host_ = std::move(o.host_);
    dos_name_ = std::move(o.dos_name_);
    // Leaves o empty, so its destructor does not delete the file that has just moved here.
    o.fd_ = -1;
    o.os_ = nullptr;
  }
  return *this;
}

void TempFile::adopt(Os& os, int fd, std::string host, std::string dos_name) {
  remove();
  os_ = &os;
  fd_ = fd;
  host_ = std::move(host);
  dos_name_ = std::move(dos_name);
}

bool TempFile::write_at(uint64_t offset, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = ::pwrite(fd_, p, n, off_t(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
    offset += uint64_t(w);
  }
  return true;
}

int64_t TempFile::read_at(uint64_t offset, void* data, size_t n) {
  auto* p = static_cast<uint8_t*>(data);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd_, p + got, n - got, off_t(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // End of file: 100 bytes asked at offset 80 of a 100-byte file return 20.
    if (r == 0) break;
    got += size_t(r);
  }
  return int64_t(got);
}

void TempFile::remove() {
  if (fd_ < 0 || !os_) return;
  temp_file_remove(*os_, host_, fd_);
  fd_ = -1;
  os_ = nullptr;
}

}  // namespace zent
