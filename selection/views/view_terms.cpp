#include "selection/views/view_terms.h"

#include "platform/bytes.h"
#include "selection/cond_run.h"

namespace zent {

namespace {

constexpr uint8_t kJump = 0x5E, kReturnValue = 0xC1, kEnd = 0x58;
constexpr uint8_t kFetchLeft = 0xEA, kLimitTrue = 0xA4, kLimitFalse = 0xA5;
constexpr uint8_t kEq = 0x72, kLe = 0x77;

// A copy of the condition's code that runs [span.begin, span.end) alone: a jump from the
// span's origin to its start, and `end_op` in place of the instruction after it.
CodePiece make_piece(const uint8_t* code, uint32_t size, const CodeSpan& span, uint8_t end_op) {
  CodePiece p;
  const uint32_t origin = span.origin, start = span.begin, end = span.end;
  if (end >= size || end <= start || origin > 0xFFFF || (start != origin && start < origin + 3)) return p;
  p.bytes.assign(code, code + size);
  p.origin = uint16_t(origin);
  if (start != origin) {
    p.bytes[origin] = kJump;
    wr16(p.bytes.data() + origin + 1, uint16_t(start - origin));
  }
  p.bytes[end] = end_op;
  return p;
}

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
  std::vector<ViewTerm> terms;
  const bool whole = cond_view_terms(cond, terms);
  for (ViewTerm& v : terms) {
    // IN needs the selection's prepared lists; a LIMIT counts rows of the whole condition.
    if (!v.alone || v.op == kLimitTrue || v.op == kLimitFalse || out.size() >= kMaxViewTerms) continue;
    EarlyTerm t;
    t.op = v.op;
    t.names = std::move(v.names);
    // A lookup serves only a left column fetched as it is (a null not read as zero).
    if (!v.column.empty() && v.code.begin + 3 < cond.code_size && cond.code[v.code.begin + 3] == kFetchLeft)
      t.left = v.column;
    t.code = make_piece(cond.code, cond.code_size, v.code, kEnd);
    if (t.op >= kEq && t.op <= kLe) t.right = make_piece(cond.code, cond.code_size, v.right, kReturnValue);
    if (!t.code.empty()) out.push_back(std::move(t));
  }
  return whole;
}

}  // namespace zent
