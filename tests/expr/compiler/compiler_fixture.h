// An engine with a value store, and helpers to compile text and compare bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "expr/compiler/compiler.h"
#include "tests/support/hex_bytes.h"
#include "values/temp_area.h"

namespace zent::testing {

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
