/*
 * Turns raw database bytes into terminal text: printable escapes byte by byte, name_text trims a
 * fixed-width field before passing it on, and hex_bytes writes two digits per byte without
 * separators.
 */
#include "tools/zdb/text.h"

#include <cstdio>

namespace zent::zdb {

std::string printable(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    // Where char is signed, 0xE4 would otherwise be negative and print as a run of F digits.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string name_text(const uint8_t* field) {
  size_t n = 0;
  while (n < 8 && field[n] != 0) ++n;
  while (n > 0 && field[n - 1] == ' ') --n;
  return printable(std::string_view(reinterpret_cast<const char*>(field), n));
}

std::string hex_bytes(const uint8_t* p, size_t n) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", p[i]);
    out += buf;
  }
  return out;
}

}  // namespace zent::zdb
