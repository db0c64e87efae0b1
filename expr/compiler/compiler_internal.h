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
#include "program/opcode_list.h"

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
  kOpCount = byte_of(Opcode::kROWNE),             // COUNT <>
  kOpIndirect = byte_of(Opcode::kEVALREF),        // &name: the variable's text evaluated
  kOpVariable = byte_of(Opcode::kVARZ),           // .name: the variable must exist
  kOpColumnSecondMust = byte_of(Opcode::kCOL2),
  kOpColumnSecond = byte_of(Opcode::kCOLVAR2),
  kOpJump = byte_of(Opcode::kJMP),
  kOpList = byte_of(Opcode::kINVALID),
  kOpUserFunction = byte_of(Opcode::kCALLFN),
  kOpJumpFirstOnly = byte_of(Opcode::kJMP2),
  kOpJumpSecondOnly = byte_of(Opcode::kJMP3),
  kOpPushConstant = byte_of(Opcode::kPUSHREL),
  kOpUnaryMinus = byte_of(Opcode::kNEG),
  kOpAdd = byte_of(Opcode::kADD),
  kOpSubtract = byte_of(Opcode::kSUB),
  kOpMultiply = byte_of(Opcode::kMUL),
  kOpDivide = byte_of(Opcode::kDIV),
  kOpPower = byte_of(Opcode::kPOW),
  kOpPercent = byte_of(Opcode::kPCT),
  kOpJoin = byte_of(Opcode::kJOIN),
  kOpAnd = byte_of(Opcode::kAND),
  kOpOr = byte_of(Opcode::kOR),
  kOpAndNot = byte_of(Opcode::kANDNOT),
  kOpOrNot = byte_of(Opcode::kORNOT),
  kOpExists = byte_of(Opcode::kEXISTS),
  kOpFails = byte_of(Opcode::kFAILS),
  kOpEq = byte_of(Opcode::kEQ),
  kOpNe = byte_of(Opcode::kNE),
  kOpGe = byte_of(Opcode::kGE),
  kOpGt = byte_of(Opcode::kGT),
  kOpLt = byte_of(Opcode::kLT),
  kOpLe = byte_of(Opcode::kLE),
  kOpContains = byte_of(Opcode::kCONTAINS),
  kOpEqa = byte_of(Opcode::kEQA),
  kOpCountEq = byte_of(Opcode::kROWEQ),
  kOpCountGe = byte_of(Opcode::kROWGE),
  kOpCountGt = byte_of(Opcode::kROWGT),
  kOpCountLt = byte_of(Opcode::kROWLT),
  kOpCountLe = byte_of(Opcode::kROWLE),
  kOpCountLast = byte_of(Opcode::kTRUE),
  kOpRuleVariable = byte_of(Opcode::kVARORNAME),  // mode 3 names: variable, else the name
  kOpCondEnd = byte_of(Opcode::kCONDEND),
  kOpReturnTrue = byte_of(Opcode::kRETTRUE),
  kOpSetExpected = byte_of(Opcode::kEXPECTVAL),
  kOpColumnMust = byte_of(Opcode::kROWCOL1),      // 'name'
  kOpLimitTrue = byte_of(Opcode::kTRUE2),
  kOpLimitFalse = byte_of(Opcode::kFALSE),
  kOpCondNot = byte_of(Opcode::kCONDNOT),
  kOpConvertExpected = byte_of(Opcode::kTOEXPECT),
  kOpConvertStandard = byte_of(Opcode::kTOVALUE),
  kOpColumnOrVariable = byte_of(Opcode::kCOLVAR),
  kOpReturnValue = byte_of(Opcode::kRETVAL),
  kOpDotReference = byte_of(Opcode::kAMPREF),     // right-hand .name in a condition
  kOpNull = byte_of(Opcode::kNULL),
  kOpRuleLeft = byte_of(Opcode::kVAR),            // mode 3 left operand: the variable must exist
  kOpColumnLeft = byte_of(Opcode::kROWCOL),       // left operand: the column of the row under test
  kOpBetween = byte_of(Opcode::kBETWEEN),
  kOpNotBetween = byte_of(Opcode::kNBETWEEN),
  kOpNotContains = byte_of(Opcode::kNCONTAINS),
  kOpIn = byte_of(Opcode::kIN),
  kOpNotIn = byte_of(Opcode::kNIN),
  kOpEvaluate = byte_of(Opcode::kEVAL),
  kOpInlineEven = byte_of(Opcode::kLITE),
  kOpSeparator = byte_of(Opcode::kNOP),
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
