// ASCII letter case. Only a-z change: names, keys and comparisons fold the ASCII letters
// alone, whatever the locale, and every other byte (the code page's letters too) stays.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zent {

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
constexpr uint8_t ascii_upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

inline std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

}  // namespace zent
