// An engine whose command operations are replaced by a tap that records the decoded
// operands, and helpers to build a stack and the bytes of one instruction.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "console/console.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "tests/support/expect_fatal.h"
#include "values/conversions.h"
#include "values/list_expansion.h"
#include "values/temp_area.h"
#include "values/variables.h"
#include "vm/interp.h"

namespace zent::testing {

// Instruction bytes: opcode, then operands written with the helpers below.
struct Code {
  std::vector<uint8_t> bytes;
  Code(std::initializer_list<uint8_t> b) : bytes(b) {}
  Code& b(uint8_t x) {
    bytes.push_back(x);
    return *this;
  }
  Code& w(uint16_t x) {
    bytes.push_back(uint8_t(x & 0xFF));
    bytes.push_back(uint8_t(x >> 8));
    return *this;
  }
  // A D operand: the length word (flags in the top four bits) and the data.
  Code& d(std::vector<uint8_t> data = {}, uint8_t flags = 0) {
    w(uint16_t((flags << 12) | data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
};

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e.opts.headless = true;
    ASSERT_TRUE(values_init(e, StoreSizes{}));
    e.vm.frames[0].temp_mark = temp_mark(e);
    e.commands.tap = [this](Engine& eng, const CommandOperands& o) {
      seen.push_back(o);
      busy_in_tap = eng.vm.cmd_busy;
      esc_check_in_tap = eng.vm.esc_check;
    };
  }

  void text(std::string_view s) { push(e, make_text(e, s)); }
  void integer(int32_t n) { push(e, make_integer(e, n)); }
  void texts(std::initializer_list<std::string_view> names) {
    for (std::string_view s : names) text(s);
  }
  // Pushes the expanded list (mode 0-3) of a variable holding `list_text`.
  void list(std::string_view list_text, int mode) {
    ASSERT_TRUE(var_set_text(e, "LST", list_text));
    push(e, expand_list(e, "LST", mode));
  }
  // Pushes a code address into the instruction bytes (the expression's code).
  void code_address(uint16_t pc) { push_code(e, CodeAddr{expr_code.data(), uint32_t(expr_code.size()), pc}); }

  // Runs one instruction from its first byte.
  void run(const Code& c) {
    code = c.bytes;
    e.vm.cur = CodeAddr{code.data(), uint32_t(code.size()), 0};
    handler_table()[code[0]](e, code[0]);
  }

  template <class T>
  const T& last() {
    static const T none{};
    if (seen.empty()) {
      ADD_FAILURE() << "no operation was called";
      return none;
    }
    const T* o = std::get_if<T>(&seen.back());
    if (!o) {
      ADD_FAILURE() << "another operation was called (index " << seen.back().index() << ")";
      return none;
    }
    return *o;
  }

  std::string text_of(ValueRef v) { return value_to_text(e, v); }

  // Runs `fn`, which must end the program with fatal error 30000 + n.
  void expect_fatal(int n, const std::function<void()>& fn) { test_support::expect_fatal(e, n, fn); }

  bool stack_balanced() const { return e.vm.stack.size() == e.vm.stack_base; }

  Engine e;
  std::vector<uint8_t> code;
  std::vector<uint8_t> expr_code = std::vector<uint8_t>(16, 0xBF);
  std::vector<CommandOperands> seen;
  bool busy_in_tap = false;
  bool esc_check_in_tap = true;
};

}  // namespace zent::testing
