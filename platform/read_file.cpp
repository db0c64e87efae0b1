#include "platform/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zent {

namespace {

template <typename Buffer>
bool read_into(const std::string& path, Buffer& out, std::string& reason, size_t limit) {
  out.clear();
  // Non-blocking, so that opening a FIFO without a writer does not wait for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return false;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;  // the end, also of a file cut short while it was read
    if (out.size() + size_t(n) > limit) {
      reason = "larger than " + std::to_string(limit) + " bytes";
      ::close(fd);
      return false;
    }
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return true;
}

}  // namespace

bool read_regular_file(const std::string& path, std::string& out, std::string& reason, size_t limit) {
  return read_into(path, out, reason, limit);
}

bool read_regular_file(const std::string& path, std::vector<uint8_t>& out, std::string& reason, size_t limit) {
  return read_into(path, out, reason, limit);
}

}  // namespace zent
