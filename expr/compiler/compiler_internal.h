// Pieces shared by the expression compiler and the condition compiler: the failure
// exit, the built-in function table, the constant pool, code buffers with their
// push-constant fixups, and the expression parser.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "expr/compiler/compiler.h"
#include "expr/compiler/lexer.h"

namespace zent {

struct Engine;

namespace exprc {

// Every failure leaves the compilation through this exception, caught by expr_compile.
struct CompileFailure {
  const char* reason;
};
[[noreturn]] void fail(const char* reason);

// Opcodes the compilers emit.
enum Op : uint8_t {
  kOpCount = 0x4C,          // COUNT <>
  kOpIndirect = 0x50,       // &name: the variable's text evaluated
  kOpVariable = 0x51,       // .name: the variable must exist
  kOpColumnSecondMust = 0x55,
  kOpColumnSecond = 0x56,
  kOpJump = 0x5A,
  kOpList = 0x5B,
  kOpUserFunction = 0x5D,
  kOpJumpFirstOnly = 0x5E,
  kOpJumpSecondOnly = 0x5F,
  kOpPushConstant = 0x64,
  kOpUnaryMinus = 0x54,
  kOpAdd = 0x47,
  kOpSubtract = 0x48,
  kOpMultiply = 0x49,
  kOpDivide = 0x4A,
  kOpPower = 0x4B,
  kOpPercent = 0x4D,
  kOpJoin = 0x68,
  kOpAnd = 0x6C,
  kOpOr = 0x6D,
  kOpAndNot = 0x6E,
  kOpOrNot = 0x6F,
  kOpExists = 0x70,
  kOpFails = 0x71,
  kOpEq = 0x72,
  kOpNe = 0x73,
  kOpGe = 0x74,
  kOpGt = 0x75,
  kOpLt = 0x76,
  kOpLe = 0x77,
  kOpContains = 0x78,
  kOpEqa = 0x79,
  kOpCountEq = 0x7F,
  kOpCountGe = 0x80,
  kOpCountGt = 0x81,
  kOpCountLt = 0x82,
  kOpCountLe = 0x83,
  kOpCountLast = 0x84,
  kOpRuleVariable = 0x85,   // mode 3 names: variable, else the name
  kOpCondEnd = 0x58,
  kOpReturnTrue = 0x59,
  kOpSetExpected = 0x9C,
  kOpColumnMust = 0xA0,     // 'name'
  kOpLimitTrue = 0xA4,
  kOpLimitFalse = 0xA5,
  kOpCondNot = 0xAD,
  kOpConvertExpected = 0xAE,
  kOpConvertStandard = 0xB0,
  kOpColumnOrVariable = 0xC0,
  kOpReturnValue = 0xC1,
  kOpDotReference = 0xC2,   // right-hand .name in a condition
  kOpNull = 0xD6,
  kOpRuleLeft = 0xE9,       // mode 3 left operand: the variable must exist
  kOpColumnLeft = 0xEA,     // left operand: the column of the row under test
  kOpBetween = 0xEE,
  kOpNotBetween = 0xEF,
  kOpNotContains = 0xF0,
  kOpIn = 0xF1,
  kOpNotIn = 0xF2,
  kOpEvaluate = 0xF3,
  kOpInlineEven = 0xFA,
  kOpSeparator = 0xFF,
};

// ---- built-in functions ---------------------------------------------------------------
constexpr int8_t kOneOrMore = -1;
struct BuiltinFunction {
  std::string_view name;
  uint8_t code;
  int8_t args;  // exact count, or kOneOrMore (AVE, MAX, MIN)
};
// By exact name, letter case ignored; nullptr when there is none.
const BuiltinFunction* find_builtin(std::string_view name);
// The whole table, in alphabetical order.
const BuiltinFunction* builtin_table(size_t& count);

// ---- constant pool and code ---------------------------------------------------------
// Constant records as the interpreter reads them: a type word, then the payload. The
// compiler writes TEXT records only; each record starts at an even offset.
class Pool {
 public:
  explicit Pool(size_t limit) : limit_(limit) {}
  // Adds a TEXT record; returns the offset of its payload.
  uint16_t add_text(std::string_view s);
  // Copies the record whose payload lies at `payload` in `from`; returns the new offset.
  uint16_t copy_record(const Pool& from, uint16_t payload);
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  size_t limit_;
};

// A push-constant operand to be filled in when the code is laid out: the operand's
// place, the constant's payload offset in the pool, and the place where the invocation
// that runs the instruction starts (operands count from there).
struct Fixup {
  uint32_t at = 0;
  uint16_t payload = 0;
  uint32_t origin = 0;
};

class CodeBuf {
 public:
  explicit CodeBuf(size_t limit) : limit_(limit) {}
  void op(uint8_t opcode);
  void op_b(uint8_t opcode, uint8_t b);
  void op_w(uint8_t opcode, uint16_t w);
  void constant(uint16_t payload);  // 64h with a fixup (origin 0)
  // Appends another buffer; its fixups count from `origin` (a place in this buffer).
  void append(const CodeBuf& other, uint32_t origin);
  void patch16(size_t at, uint16_t w);
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  const std::vector<Fixup>& fixups() const { return fixups_; }
  // Writes the code to `out` with every push-constant operand resolved: the pool's
  // first byte lies at `pool_at` (in the same coordinates as the origins).
  void emit(uint8_t* out, uint32_t pool_at) const;

 private:
  void room(size_t n);
  std::vector<uint8_t> bytes_;
  std::vector<Fixup> fixups_;
  size_t limit_;
};

// ---- the expression parser ----------------------------------------------------------
struct ExprTarget {
  Engine& e;
  const LexSettings& s;
  int mode;
  Pool& pool;
  CodeBuf& code;
  NameList* names = nullptr;  // mode 0 only
  // Constants converted by the standard order wherever they stand (a condition's left
  // operand, which has no expected type of its own).
  bool standard_constants = false;
};

// A list of expressions (mode 0) that must use the whole text; returns their number.
int compile_expression_list(ExprTarget& t, std::string_view text);
// One expression that must use the whole text (a condition operand).
void compile_expression(ExprTarget& t, std::string_view text);
// The conversion instruction after a text constant outside function arguments: 174,
// or none (0) in mode 2.
uint8_t constant_conversion(int mode);

// Writes the mode-0 form of `code` + `pool` (the code already ends with C1h) at `out`:
// length word, code, fill, pool. Returns the bytes written; fails when `room` is less.
size_t write_expr_form(const CodeBuf& code, const Pool& pool, uint8_t* out, size_t room);

}  // namespace exprc
}  // namespace zent
