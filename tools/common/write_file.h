// Writing an output file whole: into a temporary file beside it, then renamed over it, so a
// failed write leaves the old file (or none) and never half a file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zent::tool {

// False with `reason` (strerror's text) when the file cannot be written.
bool write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason);

}  // namespace zent::tool
