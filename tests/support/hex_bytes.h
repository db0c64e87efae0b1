// Bytes written and shown as hex text ("24 00 94 ..."), for tests of byte layouts.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zent::testing {

using Bytes = std::vector<uint8_t>;

// "24 00 94 ..." -> bytes.
inline Bytes hex(const std::string& s) {
  Bytes out;
  unsigned v;
  int n;
  const char* p = s.c_str();
  while (std::sscanf(p, " %2x%n", &v, &n) == 1) {
    out.push_back(uint8_t(v));
    p += n;
  }
  return out;
}

inline std::string hex_of(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t v : b) {
    std::snprintf(buf, sizeof buf, "%02X ", v);
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

}  // namespace zent::testing
