// A fresh engine with a sized value store, and helpers to build and inspect values.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/console.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "tests/support/expect_fatal.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/formats.h"
#include "values/temp_area.h"
#include "values/text_heap.h"
#include "values/variables.h"

namespace zent::testing {

class ValuesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(values_init(e, sizes())); }
  virtual StoreSizes sizes() const { return StoreSizes{}; }

  // A value of `type` read from `literal` (TEXT and NOTE: the characters as they are;
  // "null" gives the typed null).
  ValueRef make(int16_t type, const std::string& literal) {
    if (literal == "null") return null_of(e, type);
    if (is_text_type(type))
      return temp_new(e, type, reinterpret_cast<const uint8_t*>(literal.data()), uint16_t(literal.size()));
    uint8_t p[8] = {};
    EXPECT_TRUE(read_as(e, literal, type, p).accepted()) << "cannot read " << literal;
    return temp_new(e, type, p, 0);
  }

  // Same type and same content (payload bytes, or characters).
  static bool same_value(const uint8_t* a, const uint8_t* b) {
    if (!a || !b || value_type(a) != value_type(b)) return false;
    const size_t n = payload_size(a);
    return n == payload_size(b) && std::memcmp(a, b, n) == 0;
  }

  std::string text_of(std::string_view name) {
    ValueRef v = var_find(e, name);
    return v ? std::string(text_view(v)) : "<none>";
  }

  // Runs `fn`, which must end the program with fatal error 30000 + n.
  void expect_fatal(int n, const std::function<void()>& fn) { test_support::expect_fatal(e, n, fn); }

  Engine e;
};

}  // namespace zent::testing
