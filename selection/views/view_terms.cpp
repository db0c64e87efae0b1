#include "selection/views/view_terms.h"

#include <algorithm>

#include "platform/bytes.h"
#include "storage/catalog/catalog.h"
#include "values/value.h"

namespace zent {

namespace {

constexpr uint8_t kGroup = 0x5A, kJump = 0x5E, kPushRelative = 0x64, kPushAbsolute = 0x65, kEvaluate = 0xF3;
constexpr uint8_t kReturnValue = 0xC1, kSeparator = 0xFF, kAnd = 0x6C, kEnd = 0x58, kEndNot = 0xAD, kEndEmpty = 0x59;
constexpr uint8_t kFetchLeft = 0xEA, kFetchColumn = 0xA0, kFetchAny = 0xC0;
constexpr uint8_t kIn = 0xF1, kNotIn = 0xF2, kLimitTrue = 0xA4, kLimitFalse = 0xA5;
constexpr uint8_t kEq = 0x72, kLe = 0x77;

bool is_connector(uint8_t op) { return op >= 0x6C && op <= 0x6F; }
bool is_end(uint8_t op) { return op == kEnd || op == kEndNot || op == kEndEmpty; }

// The length of the instruction at pc in condition code: the condition compiler's
// instructions with operands are the jumps and the push-constant (a word), the IN tests, the
// list, the user function call and AVE, MAX, MIN (a byte); the others have none. 0 when
// it cannot be stepped over (an inline block, or the code ends inside the instruction).
uint32_t instruction_length(const uint8_t* code, uint32_t size, uint32_t pc) {
  uint32_t n = 1;
  switch (code[pc]) {
    case 0x5A: case 0x5E: case 0x5F: case 0x64: case 0x65: n = 3; break;
    case 0x07: case 0x08: case 0x09: case 0x5B: case 0x5D: case 0xF1: case 0xF2: n = 2; break;
    case 0xBD: case 0xFA: return 0;
    default: break;
  }
  return pc + n <= size ? n : 0;
}

std::string pushed_name(const uint8_t* code, uint32_t size, uint32_t origin, uint32_t pc) {
  if (pc + 3 > size || (code[pc] != kPushRelative && code[pc] != kPushAbsolute)) return {};
  const uint16_t w = rd16(code + pc + 1);
  const uint32_t at = code[pc] == kPushRelative ? uint16_t(origin + w) : w;
  if (at < 2 || at + 2 > size || value_type(code + at) != T_TEXT) return {};
  const uint16_t n = text_length(code + at);
  if (n == 0 || at + 2 + n > size) return {};
  return std::string(text_view(code + at));
}

CodePiece make_piece(const uint8_t* code, uint32_t size, uint32_t origin, uint32_t start, uint32_t end,
                     uint8_t end_op) {
  CodePiece p;
  if (end >= size || (start != origin && start < origin + 3)) return p;
  p.bytes.assign(code, code + size);
  p.origin = uint16_t(origin);
  if (start != origin) {
    p.bytes[origin] = kJump;
    wr16(p.bytes.data() + origin + 1, uint16_t(start - origin));
  }
  p.bytes[end] = end_op;
  return p;
}

struct Walk {
  const uint8_t* code;
  uint32_t size;
  std::vector<EarlyTerm>& out;

  // The instructions of [from, to): false when one cannot be stepped over.
  bool scan(uint32_t origin, uint32_t from, uint32_t to, EarlyTerm& t, bool& unfit, int depth) {
    uint32_t pc = from;
    while (pc < to) {
      const uint8_t op = code[pc];
      if (op == kIn || op == kNotIn) unfit = true;
      if (op == kGroup) {
        if (depth > 8 || pc + 3 > size) return false;
        const uint32_t after = pc + rd16(code + pc + 1);
        if (after < pc + 3 || after + 4 > to) return false;
        if (!scan(pc + 3, pc + 3, after, t, unfit, depth + 1)) return false;
        pc = after + 4;
        continue;
      }
      if ((op == kPushRelative || op == kPushAbsolute) && pc + 3 < to) {
        const uint8_t next = code[pc + 3];
        if (next == kFetchLeft || next == kFetchColumn || next == kFetchAny) {
          const std::string name = pushed_name(code, size, origin, pc);
          if (!name.empty() && t.names.size() < kMaxTermNames &&
              std::none_of(t.names.begin(), t.names.end(),
                           [&](const std::string& n) { return catalog_name_equal(n, name); }))
            t.names.push_back(name);
        }
      }
      const uint32_t n = instruction_length(code, size, pc);
      if (n == 0) return false;
      pc += n;
    }
    return pc == to;
  }

  bool sequence(uint32_t origin) {
    uint32_t pc = origin;
    for (;;) {
      if (pc >= size) return false;
      const uint32_t start = pc;
      EarlyTerm t;
      bool unfit = false;
      uint32_t last = start, separator = 0;
      if (code[pc] == kGroup) {
        if (pc + 3 > size) return false;
        const uint32_t after = pc + rd16(code + pc + 1);
        if (after < pc + 3 || after + 4 > size || code[after] != kPushRelative || code[after + 3] != kEvaluate)
          return false;
        if (!scan(pc + 3, pc + 3, after, t, unfit, 1)) return false;
        t.op = kGroup;
        pc = after + 4;
      } else {
        while (pc < size && !is_connector(code[pc]) && !is_end(code[pc])) {
          if (code[pc] == kSeparator && separator == 0) separator = pc;
          last = pc;
          const uint32_t n = instruction_length(code, size, pc);
          if (n == 0) return false;
          pc += n;
        }
        if (pc >= size || !scan(origin, start, pc, t, unfit, 0)) return false;
        t.op = code[last];
        if (pc >= start + 4 && code[start] == kPushRelative && code[start + 3] == kFetchLeft)
          t.left = pushed_name(code, size, origin, start);
      }
      if (pc >= size) return false;
      const uint8_t conn = code[pc];
      if (conn == kEndEmpty) return true;
      if (conn != kAnd && conn != kEnd) return true;  // the terms before it need not hold
      const bool limit = t.op == kLimitTrue || t.op == kLimitFalse;
      if (!unfit && !limit && out.size() < kMaxViewTerms) {
        t.code = make_piece(code, size, origin, start, pc, kEnd);
        if (t.op >= kEq && t.op <= kLe && separator > 0 && separator < last)
          t.right = make_piece(code, size, origin, separator + 1, last, kReturnValue);
        if (!t.code.empty()) out.push_back(std::move(t));
      }
      ++pc;
      if (conn == kEnd) return true;
    }
  }
};

}  // namespace

CodeAddr CodePiece::address() const {
  CodeAddr a;
  a.base = bytes.data();
  a.size = uint32_t(bytes.size());
  a.pc = origin;
  return a;
}

bool view_early_terms(const CondView& cond, std::vector<EarlyTerm>& out) {
  if (!cond.code || !cond.has_first() || cond.code_size < 4) return true;
  Walk w{cond.code, cond.code_size, out};
  return w.sequence(3);
}

}  // namespace zent
