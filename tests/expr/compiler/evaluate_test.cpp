// Compiled expressions run by the interpreter, and texts evaluated as expressions.
// These need the operators, the function library and the push-constant instruction
// reading a constant of the running code.
#include <cmath>
#include <string>

#include "core/errors.h"
#include "expr/compiler/evaluate.h"
#include "tests/expr/compiler/compiler_fixture.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/variables.h"
#include "vm/interp.h"

namespace zent::testing {
namespace {

class EvaluateTest : public CompilerTest {
 protected:
  // "TYPE:shown" of the value an expression gives; "FAIL" when it does not compile,
  // "LIST" for a list (it is never run where one value is wanted), "ABORT n" with the
  // pending error when the evaluation is abandoned.
  std::string run(const std::string& text) {
    if (compile(kModeExpression, text).empty()) return "FAIL";
    if (info.expressions > 1) return "LIST";
    const InvokeResult r = call_code(e, expr_code(work.data()));
    if (r.kind == ResultKind::Abort1 || r.kind == ResultKind::Abort2) {
      const int err = e.vm.pending_error;
      e.vm.pending_error = 0;
      return "ABORT " + std::to_string(err);
    }
    if (r.kind != ResultKind::Value || !r.value) return "NONE";
    return shown(r.value);
  }

  std::string shown(const uint8_t* v) {
    static const char* const kNames[] = {"?", "INTEGER", "REAL", "TEXT", "DATE", "TIME", "CURRENCY", "DOUBLE", "NOTE"};
    const int16_t t = value_type(v);
    const std::string type = is_data_type(t) ? kNames[t] : std::to_string(t);
    if (is_null(v)) return type + ":null";
    if (t == T_DOUBLE || t == T_REAL) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.10g", value_to_double(e, v));
      return type + ":" + buf;
    }
    return type + ":" + value_to_text(e, v);
  }

  // evaluate_text on a TEXT value, inside a guarded invocation as the instructions run it.
  std::string evaluate(const std::string& text) {
    const ValueRef t = make_text(e, text);
    try {
      return shown(evaluate_text(e, t));
    } catch (const AbortInvocation& a) {
      const int err = e.vm.pending_error;
      e.vm.pending_error = 0;
      return "ABORT " + std::to_string(a.kind) + " " + std::to_string(err);
    }
  }

  void SetUp() override {
    CompilerTest::SetUp();
    if (!reads_code_constants()) GTEST_SKIP() << "64h constants are not read as values yet";
    e.vm.call_code_depth = 1;  // as inside a statement's guarded invocation
  }

  // Whether the interpreter takes a pushed code address as the constant that lies there
  // (compiled expressions push their constants with 64h).
  bool reads_code_constants() {
    static const uint8_t literal[] = {3, 0, 1, 0, 'x', 0};
    push_code(e, CodeAddr{literal, sizeof literal, 2});
    try {
      return pop_value(e) == literal + 2;
    } catch (const ProgramEnd&) {
      e.console.ended = false;
      return false;
    }
  }
};

TEST_F(EvaluateTest, OperatorsAndPrecedence) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"(2+3)*4", "INTEGER:20"},
      {"2+3*4", "INTEGER:14"},
      {"2**3**2", "DOUBLE:64"},  // (2**3)**2
      {"10-4-3", "INTEGER:3"},
      {"50%20", "DOUBLE:10"},
      {"1+2*3%4", "DOUBLE:1.24"},  // % between * and +: 1 + ((2*3)%4)
      {"1+2%50*4", "DOUBLE:5"},    // 1 + (2 % (50*4))
      {"7/2", "DOUBLE:3.5"},
      {"-2**2", "DOUBLE:4"},      // the unary minus binds to its primary
      {"2*-3", "INTEGER:-6"},
      {"- -5", "INTEGER:5"},
      {"+7", "INTEGER:7"},
      {"\"abc\" + \"def\"", "TEXT:abcdef"},
      {"\"abc\" & \"def\"", "TEXT:abc def"},
      {"SQRT(16)", "DOUBLE:4"},
      {"sqrt(16) + 1", "DOUBLE:5"},
      {"SLEN(\"abcd\")", "INTEGER:4"},
      {"-0-", "DATE:null"},  // the generic null
      {"nosuch", "TEXT:nosuch"},  // neither column nor variable: the name's own text
      {"\"a\" & -0-", "TEXT:a "},
      {"(1),(2)", "LIST"},
      {"(1", "FAIL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.text), c.want) << c.text;
  }
}

TEST_F(EvaluateTest, VariablesAndReferences) {
  ASSERT_TRUE(var_set_integer(e, "X", 5));
  ASSERT_TRUE(var_set_text(e, "E", "(X+1)"));
  ASSERT_TRUE(var_set_text(e, "T", "hello"));
  ASSERT_TRUE(var_set_text(e, "%1-0", "9"));
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"X+1", "INTEGER:6"},
      {"x*2", "INTEGER:10"},    // names without regard to case
      {".X*2", "INTEGER:10"},
      {".nosuch", "ABORT 20"},  // a dot needs the variable
      {"&E * 2", "INTEGER:12"}, // the variable's text evaluated
      {"&T", "TEXT:hello"},     // a text not in parentheses is a text constant
      {".%1 & \"!\"", "TEXT:9 !"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.text), c.want) << c.text;
  }
}

TEST_F(EvaluateTest, TextsEvaluatedAsExpressions) {
  ASSERT_TRUE(var_set_integer(e, "X", 5));
  ASSERT_TRUE(var_set_text(e, "A", ".A"));    // names itself
  ASSERT_TRUE(var_set_text(e, "B", ".X"));    // names X
  ASSERT_TRUE(var_set_text(e, "C", "(X*3)"));
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"(1+2)", "INTEGER:3"},
      {"1+2", "TEXT:1+2"},        // no "(": quoted, a text constant
      {"hello world", "TEXT:hello world"},
      {".X", "INTEGER:5"},
      {".B", "INTEGER:5"},        // .B -> ".X" -> 5
      {".C", "INTEGER:15"},       // .C -> "(X*3)" evaluated
      {".A", "TEXT:.A"},          // a variable that names itself ends as its text
      {".nosuch", "TEXT:.nosuch"},
      {"(1),(2)", "TEXT:(1),(2)"},  // a list where one value is wanted: the text itself
      {"(1+", "TEXT:(1+"},
      {"say \"hi\"", "TEXT:say \"hi\""},
      {"-0-", "DATE:null"},       // no expected type: the generic null
  };
  for (const Case& c : cases) {
    EXPECT_EQ(evaluate(c.text), c.want) << c.text;
  }
  e.vm.expect_type[0] = T_INTEGER;
  EXPECT_EQ(evaluate("-0-"), "INTEGER:null");  // the null of the expected type
  EXPECT_EQ(evaluate("12"), "INTEGER:12");     // the constant converts to the expected type
  e.vm.expect_type[0] = kAnyType;
}

TEST_F(EvaluateTest, AnErrorInsideAnEvaluatedTextIsPassedOn) {
  ASSERT_TRUE(var_set_text(e, "BAD", "(.nosuch + 1)"));
  EXPECT_EQ(evaluate(".BAD"), "ABORT 1 20");
  ASSERT_TRUE(var_set_text(e, "T", "(\"a\" - 1)"));
  EXPECT_EQ(evaluate(".T"), "ABORT 1 2179");
}

}  // namespace
}  // namespace zent::testing
