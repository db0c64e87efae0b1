// Fixed-width fields of the disk listings: a field too narrow for its text widens, never cuts.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zent {

// The number right-aligned in `width` characters.
inline std::string right_number(uint64_t n, size_t width) {
  std::string s = std::to_string(n);
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

// The text left-aligned in `width` characters.
inline std::string left_text(std::string_view t, size_t width) {
  std::string s(t);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

}  // namespace zent
