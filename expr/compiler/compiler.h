// The run-time compiler of expression and condition text (expr_compile).
//
// Mode 0 compiles an expression, or a list of expressions separated by the DELIMIT
// character, into the form `expr` at the start of the caller's work area:
//
//   length  u16   bytes that follow (code, fill byte, constant pool)
//   code          postfix instructions ending with C1h (a list: 5Bh n, then C1h)
//   fill          one zero byte when the code length is odd
//   pool          constant records: type word, payload; every push-constant operand
//                 (64h W) is the offset of a payload from the first byte of the code
//
// Modes 1-3 compile a condition (expr/conditions/conditions.h gives the layout of `cond`).
//
// The work area of size S is split as the compiled form's limits: its last 1200 bytes
// are the node pool's share, the code and the constant pool each get half of the rest
// (1000 and 1000 bytes for the usual 3200). Compilation keeps no state between calls
// and may be nested (a text evaluated while another evaluation runs).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/code_addr.h"

namespace zent {

struct Engine;

enum CompileMode : int {
  kModeExpression = 0,   // expression or list: `expr`
  kModeWhere = 1,        // WHERE condition: `cond`
  kModeWhereSecond = 2,  // WHERE whose names refer to the row of a second table
  kModeRule = 3,         // rule condition
};

constexpr size_t kWorkAreaSize = 3200;       // the usual work area
constexpr size_t kSmallWorkAreaSize = 2000;  // a condition held in a variable
constexpr size_t kNodePoolShare = 1200;
constexpr int kMaxNodes = 100;               // per expression of a list
constexpr int kMaxRecordedNames = 50;
constexpr size_t kMaxOperandText = 1501;     // a condition operand

// How a recorded name is written: alone, between apostrophes, after a period (a variable)
// or after "&" (an indirect variable).
enum class NameForm : uint8_t { Bare, Column, Variable, Indirect };

// Where a name or an apostrophe column name stands in the text (mode 0): the offset of
// its first character and its length (apostrophes not included), and its form.
struct NameRef {
  uint16_t pos = 0;
  uint16_t len = 0;
  NameForm form = NameForm::Bare;
};
struct NameList {
  std::array<NameRef, kMaxRecordedNames> names{};
  int count = 0;  // further names are not recorded
};

// Optional details of a compilation.
struct CompileInfo {
  NameList* names = nullptr;     // in: record the names met (mode 0)
  const char* reason = nullptr;  // out: why it failed (never shown to the user)
  int expressions = 0;           // out, mode 0: expressions in the list (more than 1: a list)
  size_t size = 0;               // out: bytes written, the length field included
};

// Compiles `text` (it ends at its first zero byte, if any) in `mode` into `work`
// (`size` bytes). Returns `work` when compilation succeeded, nullptr when it failed.
uint8_t* expr_compile(Engine& e, int mode, std::string_view text, uint8_t* work, size_t size,
                      CompileInfo* info = nullptr);

// Mode 0 where one value is wanted: a list of several expressions is a failure (its
// 5Bh instruction must never run).
uint8_t* expr_compile_value(Engine& e, std::string_view text, uint8_t* work, size_t size, CompileInfo* info = nullptr);

// The code of a compiled expression (the form at `form`, length field first), as the
// interpreter runs it: base = the first code byte, pc = 0.
CodeAddr expr_code(const uint8_t* form);

}  // namespace zent
