// Compiled expressions byte for byte: the code, the fill byte, the constant pool and the
// push-constant operands, derived by hand from the layout of `expr`.
#include <set>
#include <string>

#include "expr/compiler/compiler_internal.h"
#include "expr/functions/functions.h"
#include "platform/bytes.h"
#include "tests/expr/compiler/compiler_fixture.h"
#include "values/value.h"

namespace zent::testing {
namespace {

// The code of a mode-0 form as words: constants by their text, instructions in hex
// (with the operand byte of 07h-09h, 5Bh and 5Dh), so that the order is easy to read.
std::string render(const Bytes& form) {
  const uint8_t* code = form.data() + 2;
  const size_t n = rd16(form.data());
  std::string out;
  char buf[8];
  for (size_t pc = 0; pc < n;) {
    const uint8_t op = code[pc];
    if (!out.empty()) out += ' ';
    if (op == 0x64) {
      const uint8_t* payload = code + rd16(code + pc + 1);
      EXPECT_EQ(rd16(payload - 2), T_TEXT);
      out += std::string(reinterpret_cast<const char*>(payload + 2), rd16(payload));
      pc += 3;
    } else if (op == 0x07 || op == 0x08 || op == 0x09 || op == 0x5B || op == 0x5D) {
      std::snprintf(buf, sizeof buf, "%02X:%d", op, code[pc + 1]);
      out += buf;
      pc += 2;
    } else {
      std::snprintf(buf, sizeof buf, "%02X", op);
      out += buf;
      if (op == 0xC1) break;
      pc += 1;
    }
  }
  return out;
}

TEST_F(CompilerTest, ExpressionFormsByteForByte) {
  struct Case {
    const char* text;
    const char* bytes;
  } cases[] = {
      // code 10 bytes (even, no fill); pool records "1" and "2" at payloads 2 and 8.
      {"1+2", "16 00 64 0C 00 AE 64 12 00 AE 47 C1 03 00 01 00 31 00 03 00 01 00 32 00"},
      // one null argument; the odd code gets its fill byte.
      {"SQRT()", "04 00 D6 06 C1 00"},
      // DRIVE and PATH take no argument.
      {"DRIVE()", "02 00 D7 C1"},
      {"path( )", "02 00 D8 C1"},
      // the empty middle argument is null; the count byte follows MAX.
      {"MAX(a,,b)", "18 00 64 0E 00 C0 D6 64 14 00 C0 08 03 C1 03 00 01 00 61 00 03 00 01 00 62 00"},
      // a quoted text inside a function argument converts by the standard order.
      {"SLEN(\"123\")", "0E 00 64 08 00 B0 20 C1 03 00 03 00 31 32 33 00"},
      // a user function: its name unconverted, the count includes the name.
      {"sqr(4)", "18 00 64 0C 00 64 14 00 B0 5D 02 C1 03 00 03 00 73 71 72 00 03 00 01 00 34 00"},
      {"-x", "0C 00 64 08 00 C0 54 C1 03 00 01 00 78 00"},
      {".%1", "0C 00 64 08 00 51 C1 00 03 00 02 00 25 31"},
      {"&n", "0C 00 64 08 00 50 C1 00 03 00 01 00 6E 00"},
      {"'my col'", "10 00 64 08 00 A0 C1 00 03 00 06 00 6D 79 20 63 6F 6C"},
      // a list: 5Bh and the count before the end.
      {"(1),(2)", "18 00 64 0E 00 AE 64 14 00 AE 5B 02 C1 00 03 00 01 00 31 00 03 00 01 00 32 00"},
      {"-0-", "02 00 D6 C1"},
      {"\"\"", "02 00 D6 C1"},
      {"2**3**2",
       "22 00 64 12 00 AE 64 18 00 AE 4B 64 1E 00 AE 4B C1 00 03 00 01 00 32 00 03 00 01 00 33 00 03 00 01 00 "
       "32 00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex_of(compile(kModeExpression, c.text)), hex_of(hex(c.bytes))) << c.text;
  }
}

TEST_F(CompilerTest, PrecedenceAndAssociativityInTheCode) {
  struct Case {
    const char* text;
    const char* code;
  } cases[] = {
      {"a+b*c%d-e", "a C0 b C0 c C0 49 d C0 4D 47 e C0 48 C1"},
      {"a*b%c*d", "a C0 b C0 49 c C0 d C0 49 4D C1"},
      {"10-4-3", "10 AE 4 AE 48 3 AE 48 C1"},
      {"(2+3)*4", "2 AE 3 AE 47 4 AE 49 C1"},
      {"-2**2", "2 AE 54 2 AE 4B C1"},
      {"2**-1", "2 AE 1 AE 54 4B C1"},
      {"+x", "x C0 C1"},
      {"a & b", "a C0 b C0 68 C1"},
      {"& x", "x 50 C1"},
      {"&(x)", "x C0 50 C1"},
      {"&%2", "%2 50 C1"},
      {"x&%1", "x C0 %1 C0 68 C1"},
      {".5 + .x", ".5 AE x 51 47 C1"},
      {"SIGN(1, -x)", "1 B0 x C0 54 0B C1"},
      {"IFEQ(a,\"b\",1,ABS(-2))", "a C0 b B0 1 B0 2 B0 54 01 44 C1"},
      {"AVE()", "D6 07:1 C1"},
      {"f()", "f 5D:1 C1"},
      {"f(,)", "f D6 D6 5D:3 C1"},
      {"min(1,)", "1 B0 D6 09:2 C1"},
      {"#DATE + 1", "#DATE C0 1 AE 47 C1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render(compile(kModeExpression, c.text)), c.code) << c.text;
  }
}

TEST_F(CompilerTest, LexicalRules) {
  struct Case {
    const char* text;
    const char* code;  // nullptr: compilation fails
  } cases[] = {
      // a "*(" after a blank opens a comment; parentheses inside it nest.
      {"x *(y)", "x C0 C1"},
      {"x *(a (b) c) + 1", "x C0 1 AE 47 C1"},
      {" *(lead) 7", "7 AE C1"},
      {"x*(y)", "x C0 y C0 49 C1"},
      {"x * (y)", "x C0 y C0 49 C1"},
      // the exponent rule
      {"1.5E+3", "1.5E+3 AE C1"},
      {"15E+2", "15E+2 AE C1"},
      {"1E+3", "1E C0 3 AE 47 C1"},
      // built-in names exactly, letter case ignored; others are user functions
      {"sqrt(4)", "4 B0 06 C1"},
      {"Sqrt (4)", "4 B0 06 C1"},
      {"SQR(4)", "SQR 4 B0 5D:2 C1"},
      {"_f(4)", "_f 4 B0 5D:2 C1"},
      // the null text as a whole word, letter case ignored
      {"MAX(-0-,1)", "D6 1 B0 08:2 C1"},
      {"-0- & x", "D6 x C0 68 C1"},
      // a text constant holds the characters as written
      {"\"a  b\"", "a  b AE C1"},
      {"\"say \"\"hi\"\"\"", nullptr},  // a doubled quote is no escape: text left over
      {"\"open", nullptr},
      {"'open", nullptr},
      {"(1", nullptr},
      {"1+", nullptr},
      {"1 2", nullptr},
      {"x = 1", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {")", nullptr},
      {"MOD(5)", nullptr},
      {"DRIVE(1)", nullptr},
      {"ABS", "ABS C0 C1"},
      {"SQRT 4", nullptr},
      {"a;b", nullptr},
      {". x", "x 51 C1"},
      {".", nullptr},
  };
  for (const Case& c : cases) {
    const Bytes form = compile(kModeExpression, c.text);
    if (!c.code) {
      EXPECT_TRUE(form.empty()) << c.text << " compiled: " << render(form);
    } else {
      EXPECT_EQ(render(form), c.code) << c.text << (form.empty() ? std::string(" failed: ") + info.reason : "");
    }
  }
}

TEST_F(CompilerTest, AnExponentSignStaysInsideItsWord) {
  // Whatever the number reader makes of them, these are single words.
  for (const char* text : {"1.5E+3", "15E-2", "1.E-5", "2.5e+10"}) {
    const std::string code = render(compile(kModeExpression, text));
    EXPECT_EQ(code.substr(0, std::string(text).size()), text);
    EXPECT_EQ(code.find(" 47"), std::string::npos) << code;
    EXPECT_EQ(code.find(" 48"), std::string::npos) << code;
  }
}

TEST_F(CompilerTest, WhereOneValueIsWantedAListFails) {
  Bytes area(kWorkAreaSize);
  CompileInfo i;
  EXPECT_EQ(expr_compile_value(e, "(1),(2)", area.data(), area.size(), &i), nullptr);
  EXPECT_NE(i.reason, nullptr);
  EXPECT_EQ(expr_compile_value(e, "(1)", area.data(), area.size(), &i), area.data());
  EXPECT_EQ(i.expressions, 1);
}

TEST_F(CompilerTest, TheLexerReadsTheSettingsAtEveryCall) {
  e.values.fmt.delimit = '|';
  EXPECT_EQ(render(compile(kModeExpression, "MAX(1|2)")), "1 B0 2 B0 08:2 C1");
  e.values.fmt.delimit = ',';
  e.values.fmt.quotes = '`';
  EXPECT_EQ(render(compile(kModeExpression, "`a b` & x")), "a b AE x C0 68 C1");
  EXPECT_EQ(render(compile(kModeExpression, "\"a\"")), "\"a\" C0 C1");  // an ordinary character now
  e.values.fmt.quotes = '"';
  e.values.fmt.blank = '_';
  EXPECT_EQ(render(compile(kModeExpression, "1_+__2")), "1 AE 2 AE 47 C1");
  e.values.fmt.blank = ' ';
  e.values.null_text = "nil";
  EXPECT_EQ(render(compile(kModeExpression, "NIL")), "D6 C1");
  EXPECT_FALSE(compiles(kModeExpression, "-0-"));  // now minus, 0, minus and nothing
}

TEST_F(CompilerTest, NamesAreRecordedWithTheirPlaces) {
  ASSERT_TRUE(compiles(kModeExpression, "a + 'b c' + .v + f(x)"));
  ASSERT_EQ(names.count, 4);
  const std::pair<int, int> want[] = {{0, 1}, {5, 3}, {13, 1}, {19, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(names.names[size_t(i)].pos, want[i].first) << i;
    EXPECT_EQ(names.names[size_t(i)].len, want[i].second) << i;
  }
  std::string many;
  for (int i = 0; i < 60; ++i) many += (i ? ",v" : "v") + std::to_string(i);
  ASSERT_TRUE(compiles(kModeExpression, many));
  EXPECT_EQ(names.count, kMaxRecordedNames);  // further names are not recorded
}

std::string repeat(const std::string& piece, int n, const std::string& sep) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? sep : "") + piece;
  return s;
}

TEST_F(CompilerTest, LimitsOfNodesCodeAndPool) {
  // 1+1+...: k constants and k-1 operators. A unary minus makes exactly 100 nodes.
  EXPECT_TRUE(compiles(kModeExpression, "-" + repeat("1", 50, "+")));
  EXPECT_FALSE(compiles(kModeExpression, "--" + repeat("1", 50, "+")));
  EXPECT_FALSE(compiles(kModeExpression, repeat("1", 51, "+")));
  // The node pool is emptied for every expression of a list.
  EXPECT_TRUE(compiles(kModeExpression, repeat(repeat("1", 50, "+"), 3, ",")));
  // A list's count is one byte.
  EXPECT_TRUE(compiles(kModeExpression, repeat("-0-", 255, ",")));
  EXPECT_FALSE(compiles(kModeExpression, repeat("-0-", 256, ",")));
  // A 1300-byte work area leaves 50 bytes each for code and pool.
  EXPECT_TRUE(compiles(kModeExpression, repeat("-0-", 40, ","), 1300));
  EXPECT_FALSE(compiles(kModeExpression, repeat("-0-", 60, ","), 1300));
  EXPECT_TRUE(compiles(kModeExpression, "a,b,c,d,e", 1300));
  EXPECT_FALSE(compiles(kModeExpression, "a,b,c,d,e,f,g,h,i", 1300));
  EXPECT_FALSE(compiles(kModeExpression, "\"" + std::string(1200, 'x') + "\""));
  // Nothing is written outside the work area, and a tiny one is refused.
  EXPECT_FALSE(compiles(kModeExpression, "1", 100));
  // Deep parentheses end in a failure, not in a native stack overflow.
  EXPECT_TRUE(compiles(kModeExpression, std::string(150, '(') + "1" + std::string(150, ')')));
  EXPECT_FALSE(compiles(kModeExpression, std::string(100000, '(') + "1"));
}

TEST_F(CompilerTest, FunctionTableMatchesTheFunctionLibrary) {
  size_t count = 0;
  const exprc::BuiltinFunction* table = exprc::builtin_table(count);
  ASSERT_EQ(count, 74u);
  std::set<int> codes;
  for (size_t i = 0; i < count; ++i) {
    const exprc::BuiltinFunction& f = table[i];
    if (i > 0) {
      EXPECT_LT(table[i - 1].name, f.name);  // alphabetical, for the letter index
    }
    EXPECT_TRUE(codes.insert(f.code).second) << f.name;
    EXPECT_EQ(exprc::find_builtin(f.name), &f);
    if (f.code <= 70) {
      const FunctionSpec* spec = function_spec(f.code);
      ASSERT_NE(spec, nullptr) << f.name;
      EXPECT_EQ(spec->name, f.name);
      EXPECT_EQ(spec->args == kCountedArgs ? exprc::kOneOrMore : spec->args, f.args) << f.name;
    } else {
      EXPECT_TRUE(f.code >= 215 && f.code <= 218) << f.name;
    }
  }
  EXPECT_EQ(exprc::find_builtin("log10")->code, 5);
  EXPECT_EQ(exprc::find_builtin("SQR"), nullptr);
  EXPECT_EQ(exprc::find_builtin("SQRTX"), nullptr);
}

}  // namespace
}  // namespace zent::testing
