// Reading a whole file that outside hands name: a directory, a FIFO, a device or a file that
// shrinks or vanishes while it is read gives a reason, never an exception, a hang or a signal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zent {

constexpr size_t kReadFileLimit = size_t(1) << 30;

// Reads the regular file at `path` (at most `limit` bytes). False with `reason` (strerror's
// text, or "not a regular file", or "larger than N bytes") when it cannot.
bool read_regular_file(const std::string& path, std::string& out, std::string& reason,
                       size_t limit = kReadFileLimit);
bool read_regular_file(const std::string& path, std::vector<uint8_t>& out, std::string& reason,
                       size_t limit = kReadFileLimit);

}  // namespace zent
