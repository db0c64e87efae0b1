// Helpers shared by the display and reading routines of values/formats*.cpp.
#pragma once
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ascii.h"

namespace zent::fmt_detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

inline std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}
inline std::string_view trim_blanks(std::string_view s) {
  s = skip_blanks(s);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The limit of a width argument: |w|, or the default for 0.
inline size_t width_limit(int width, int default_width) {
  const int w = width == 0 ? default_width : std::abs(width);
  return w < 0 ? 0 : size_t(w);
}

// Blank fill on the right to the width when w > 0.
inline std::string pad_field(std::string s, int width) {
  if (width > 0 && s.size() < size_t(width)) s.append(size_t(width) - s.size(), ' ');
  return s;
}

// A field of "*" of the width's limit, filled as the width says.
inline std::string star_field(int width, int default_width) {
  return pad_field(std::string(width_limit(width, default_width), '*'), width);
}

// The last `limit` characters with "*" as the first of them (numbers too long).
inline std::string tail_with_star(const std::string& s, size_t limit) {
  if (s.size() <= limit) return s;
  if (limit == 0) return {};
  std::string t = s.substr(s.size() - limit);
  t[0] = '*';
  return t;
}

}  // namespace zent::fmt_detail
