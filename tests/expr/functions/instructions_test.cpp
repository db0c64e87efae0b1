// The function instructions as the interpreter runs them: arguments in push order,
// the count operand of AVE, MAX and MIN, type errors ending the guarded invocation,
// and every function code wired.
#include <string>
#include <vector>

#include "tests/expr/functions/functions_fixture.h"

namespace zent::testing {
namespace {

class FunctionInstructions : public FunctionsTest {
 protected:
  void lit_integer(int32_t v) {
    code_.push_back(0xBD);  // inline literal: word N, then type word and payload
    word(6);
    word(T_INTEGER);
    word(uint16_t(v));
    word(uint16_t(uint32_t(v) >> 16));
  }
  void lit_text(const std::string& s) {
    const size_t n = s.size() + (s.size() & 1);
    code_.push_back(0xBD);
    word(uint16_t(4 + n));
    word(T_TEXT);
    word(uint16_t(s.size()));
    code_.insert(code_.end(), s.begin(), s.end());
    if (s.size() & 1) code_.push_back(0);
  }
  void op(std::initializer_list<uint8_t> bytes) { code_.insert(code_.end(), bytes); }

  // Appends the value return and runs the code as a guarded invocation.
  InvokeResult run() {
    code_.push_back(0xC1);
    const InvokeResult r = call_code(e, CodeAddr{code_.data(), uint32_t(code_.size()), 0});
    code_.clear();
    return r;
  }
  std::string run_text() {
    const InvokeResult r = run();
    return r.kind == ResultKind::Value ? describe(r.value) : "no value";
  }

 private:
  void word(uint16_t w) {
    code_.push_back(uint8_t(w));
    code_.push_back(uint8_t(w >> 8));
  }
  std::vector<uint8_t> code_;
};

TEST_F(FunctionInstructions, ArgumentsInPushOrder) {
  lit_text("ABCDEF");
  lit_integer(3);
  lit_integer(2);
  op({0x1F});  // SGET
  EXPECT_EQ(run_text(), "TEXT 'BCD'");

  lit_integer(-7);
  lit_integer(3);
  op({0x0A});  // MOD
  EXPECT_EQ(run_text(), "INTEGER -1");
}

TEST_F(FunctionInstructions, CountOperandOfAveMaxMin) {
  for (int v : {4, 9, 2}) lit_integer(v);
  op({0x08, 3});  // MAX of three
  EXPECT_EQ(run_text(), "INTEGER 9");

  for (int v : {4, 9, 2}) lit_integer(v);
  op({0x09, 2});  // MIN of the last two, the first stays below
  op({0x07, 2});  // AVE of 4 and 2
  EXPECT_EQ(run_text(), "INTEGER 3");
}

TEST_F(FunctionInstructions, TypeErrorEndsTheInvocation) {
  lit_text("4");
  op({0x06});  // SQRT of a text
  InvokeResult r = run();
  EXPECT_EQ(r.kind, ResultKind::Abort1);
  EXPECT_EQ(e.vm.pending_error, 2179);

  e.vm.pending_error = 0;
  op({0x07, 0});  // AVE of nothing
  r = run();
  EXPECT_EQ(r.kind, ResultKind::Abort1);
  EXPECT_EQ(e.vm.pending_error, 2179);
  EXPECT_EQ(e.vm.stack.size(), 0u);
}

TEST_F(FunctionInstructions, EveryFunctionTakesTheGenericNull) {
  // The generic null passes every type test, so each function gives a value.
  for (int code = kFirstFunction; code <= kLastFunction; ++code) {
    const FunctionSpec* spec = function_spec(uint8_t(code));
    const int n = spec->args == kCountedArgs ? 1 : spec->args;
    for (int k = 0; k < n; ++k) op({0xD6});
    op({uint8_t(code)});
    if (spec->args == kCountedArgs) op({1});
    const InvokeResult r = run();
    ASSERT_EQ(r.kind, ResultKind::Value) << spec->name;
    const std::string shown = describe(r.value);
    EXPECT_TRUE(shown.rfind("null ", 0) == 0 || shown == "generic null" || shown == "INTEGER 0" ||
                shown == "INTEGER 1")
        << spec->name << ": " << shown;
    temp_reset(e, e.vm.frames[0].temp_mark);
  }
}

}  // namespace
}  // namespace zent::testing
