// An engine with a value store, and helpers to compile text and compare bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "expr/compiler.h"
#include "startup/engine.h"
#include "values/temp_area.h"

namespace zent::testing {

using Bytes = std::vector<uint8_t>;

// "24 00 94 ..." -> bytes.
inline Bytes hex(const std::string& s) {
  // Each pass skips blanks and reads up to two hex digits, and %n says how far to move on: "24 00"
  // uses 2 characters, then 3. Reading stops at the end of the text or at the first thing that is
  // not hex.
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
  // The last blank goes; pop_back on an empty string would be undefined.
  if (!s.empty()) s.pop_back();
  return s;
}

class CompilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e.opts.headless = true;
    ASSERT_TRUE(values_init(e, StoreSizes{}));
    e.vm.frames[0].temp_mark = temp_mark(e);
    e.vm.expect_type[0] = kAnyType;
  }

  // The compiled form, or empty when compilation failed.
  Bytes compile(int mode, const std::string& text, size_t size = kWorkAreaSize) {
    // The 0xEE fill makes bytes the compiler did not write stand out from zeros. The names list,
    // unlike info, carries over between compiles in a test.
    work.assign(size, 0xEE);
    info = CompileInfo{};
    info.names = &names;
    if (!expr_compile(e, mode, text, work.data(), work.size(), &info)) return {};
    return Bytes(work.begin(), work.begin() + long(info.size));
  }
  bool compiles(int mode, const std::string& text, size_t size = kWorkAreaSize) {
    return !compile(mode, text, size).empty();
  }

  Engine e;
  Bytes work;
  CompileInfo info;
  NameList names;
};

}  // namespace zent::testing
