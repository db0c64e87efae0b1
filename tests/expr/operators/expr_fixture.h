// An engine with a value store, values built from payloads, and instructions run one
// at a time through the handler table. Aborts are caught: call_code_depth is raised so
// that abort_invocation throws instead of ending the program.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/errors.h"
#include "engine/engine.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/temp_area.h"
#include "values/variables.h"
#include "vm/interp.h"

namespace zent::testing {

class ExprTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e.opts.headless = true;
    StoreSizes sizes;
    sizes.temp_area_size = 20000;  // room for texts of 4100 characters
    ASSERT_TRUE(values_init(e, sizes));
    e.vm.frames[0].temp_mark = temp_mark(e);
    e.vm.call_code_depth = 1;
  }

  ValueRef integer(int32_t v) { return make_integer(e, v); }
  ValueRef dbl(double v) { return make_double(e, v); }
  ValueRef real(float v) {
    uint8_t p[4];
    wrf32(p, v);
    return temp_new(e, T_REAL, p, 0);
  }
  ValueRef fixed32(int16_t type, int32_t v) {
    uint8_t p[4];
    wr32(p, uint32_t(v));
    return temp_new(e, type, p, 0);
  }
  ValueRef date(int32_t day) { return fixed32(T_DATE, day); }
  ValueRef time(int32_t seconds) { return fixed32(T_TIME, seconds); }
  // A CURRENCY from its scaled amount (units of 10^-places).
  ValueRef currency(int64_t units) {
    uint8_t p[8];
    currency_from_units(units, p);
    return temp_new(e, T_CURRENCY, p, 0);
  }
  ValueRef currency_groups(int16_t g0, int16_t g1, int16_t g2, int16_t g3) {
    uint8_t p[8];
    wr16(p, uint16_t(g0));
    wr16(p + 2, uint16_t(g1));
    wr16(p + 4, uint16_t(g2));
    wr16(p + 6, uint16_t(g3));
    return temp_new(e, T_CURRENCY, p, 0);
  }
  ValueRef text(const std::string& s, int16_t type = T_TEXT) {
    return temp_new(e, type, reinterpret_cast<const uint8_t*>(s.data()), uint16_t(s.size()));
  }

  // Runs `fn` and returns the pending error when it aborted (kind 1), or 0.
  template <typename Fn>
  int aborts(Fn fn) {
    e.vm.pending_error = 0;
    try {
      fn();
    } catch (const AbortInvocation& a) {
      EXPECT_EQ(a.kind, 1);
      return e.vm.pending_error;
    }
    return 0;
  }

  // Pushes the operands, runs one instruction (opcode and operand bytes) and pops what
  // it left on the stack.
  ValueRef run_op(std::vector<uint8_t> code, std::initializer_list<ValueRef> operands) {
    code_ = std::move(code);
    code_.push_back(0xFF);
    e.vm.cur = CodeAddr{code_.data(), uint32_t(code_.size()), 0};
    e.vm.stack_base = 0;
    e.vm.stack.clear();
    for (ValueRef v : operands) push(e, v);
    handler_table()[code_[0]](e, code_[0]);
    EXPECT_EQ(e.vm.stack.size(), 1u);
    return e.vm.stack.empty() ? nullptr : pop_value(e);
  }
  bool run_test_op(std::vector<uint8_t> code, std::initializer_list<ValueRef> operands) {
    const ValueRef r = run_op(std::move(code), operands);
    EXPECT_EQ(value_type(r), T_BOOL);
    return r && bool_of(r);
  }

  int32_t int_of(const uint8_t* v) { return rd32s(v); }
  double double_of(const uint8_t* v) { return rdf64(v); }

  Engine e;

 private:
  std::vector<uint8_t> code_;
};

}  // namespace zent::testing
