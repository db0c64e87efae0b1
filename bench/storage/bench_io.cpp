/*
 * Parses the process's read and write system call counts out of Linux's /proc text; a failed open,
 * a failed read or a missing label leaves the zeros of IoCalls.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "bench/storage/bench_side.h"

namespace bench {

IoCalls io_calls() {
  IoCalls out;
  const int fd = open("/proc/self/io", O_RDONLY);
  if (fd < 0) return out;
  char buf[512];
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return out;
  buf[n] = '\0';
  if (const char* p = std::strstr(buf, "syscr:")) out.reads = std::strtoll(p + 6, nullptr, 10);
  if (const char* p = std::strstr(buf, "syscw:")) out.writes = std::strtoll(p + 6, nullptr, 10);
  return out;
}

}  // namespace bench
