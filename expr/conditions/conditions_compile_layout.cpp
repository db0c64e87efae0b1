// The layout of a compiled condition: sequences, groups, the code field, the lists and
// the header (expr/conditions/conditions.h).
#include <cstring>

#include "expr/conditions/conditions_compile.h"
#include "platform/bytes.h"

namespace zent::exprc {

// Terms from the last to the first, each followed by the connector that joins it to
// the term before it; the first term's value (negated after NOT) ends the sequence.
void CondCompiler::emit_sequence(CodeBuf& out, const std::vector<Term>& terms, bool negate_first,
                                 uint32_t origin) const {
  if (terms.empty()) {
    out.op(kOpReturnTrue);
    return;
  }
  for (size_t i = terms.size(); i-- > 0;) {
    emit_term(out, terms[i], origin);
    if (i > 0) out.op(connector_op(terms[i].conn));
  }
  out.op(negate_first ? kOpCondNot : kOpCondEnd);
}

// A group: a jump over its body, the body (a sequence run as an invocation of its own),
// then the body's code address (64h, counted from the enclosing origin) and F3h.
void CondCompiler::emit_term(CodeBuf& out, const Term& term, uint32_t origin) const {
  if (term.kind != Term::Group) {
    out.append(term.code, origin);
    return;
  }
  const size_t jump = out.size();
  out.op_w(kOpJump, 0);
  const uint32_t body = uint32_t(out.size());
  emit_sequence(out, term.inner, term.inner_negated, body);
  out.patch16(jump + 1, uint16_t(out.size() - jump));
  out.op_w(kOpPushConstant, uint16_t(body - origin));
  out.op(kOpEvaluate);
}

// length word, offset word, leading jump, first sequence, second sequence, fill, pool.
size_t CondCompiler::write_code_field(uint8_t* out, size_t room) const {
  CodeBuf code(kConditionCodeArea);
  uint8_t lead = kOpJump;
  if (!first_.terms.empty() && second_.terms.empty()) lead = kOpJumpFirstOnly;
  if (first_.terms.empty() && !second_.terms.empty()) lead = kOpJumpSecondOnly;
  code.op_w(lead, 3);
  emit_sequence(code, first_.terms, first_.negate_first, 3);
  const size_t second_at = code.size();
  emit_sequence(code, second_.terms, second_.negate_first, uint32_t(second_at));
  const size_t pool_at = code.size() + (code.size() & 1);
  const size_t total = 4 + pool_at + pool_.size();
  if (total > room || total - 2 > 0xFFFF) fail("expression too complicated");
  wr16(out, uint16_t(total - 2));
  wr16(out + 2, uint16_t(second_at));
  code.emit(out + 4, uint32_t(pool_at));
  if (pool_at != code.size()) out[4 + code.size()] = 0;
  if (pool_.size()) std::memcpy(out + 4 + pool_at, pool_.bytes().data(), pool_.size());
  return total;
}

size_t CondCompiler::write(uint8_t* out, size_t room) {
  std::vector<uint8_t> b;
  b.reserve(room);
  auto need = [&](size_t n) {
    if (b.size() + n > room) fail("expression too complicated");
  };
  auto byte = [&](uint8_t v) {
    need(1);
    b.push_back(v);
  };
  auto word = [&](uint16_t v) {
    byte(uint8_t(v));
    byte(uint8_t(v >> 8));
  };
  auto zstring = [&](std::string_view s) {
    need(s.size() + 1);
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  };
  auto bytes = [&](const uint8_t* p, size_t n) {
    need(n);
    b.insert(b.end(), p, p + n);
  };
  auto even = [&]() {
    if (b.size() & 1) byte(0);
  };
  auto code_field = [&]() {
    std::vector<uint8_t> scratch(kConditionCodeArea + pool_.size() + 8);
    const size_t n = write_code_field(scratch.data(), scratch.size());
    bytes(scratch.data(), n);
  };
  word(0);  // the length, set at the end
  if (mode_ == kModeRule) {
    byte(kOpInlineEven);
    word(0);
    even();
    code_field();
    wr16(&b[3], uint16_t(b.size() - 5));
  } else {
    byte(kCondKind);
    word(0);  // the header, set at the end
    byte(uint8_t(lists_.size()));
    for (const ListRecord& r : lists_) {
      even();
      if (r.subselect) {
        byte(0);
        zstring(r.column);
        zstring(r.table);
        if (r.nested.empty()) {
          word(0);
        } else {
          bytes(r.nested.data(), r.nested.size());  // its length word is the record's M
        }
      } else {
        byte(uint8_t(r.values.size()));
        bytes(r.left_expr.data(), r.left_expr.size());  // its length word is the record's L
        for (const std::string& v : r.values) zstring(v);
      }
    }
    even();
    if (has_limit_) zstring(limit_text_);
    if (in_variable_) {
      zstring(variable_);
    } else {
      code_field();
    }
    uint16_t header = 0;
    if (has_limit_) header |= kCondHasLimit;
    if (count_last_) header |= kCondCountLast;
    if (has_groups_) header |= kCondHasGroups;
    if (in_variable_) header |= kCondInVariable;
    // The low bits count the bytes after the header: never 0 (a header of 0 means
    // "no condition").
    const size_t after = b.size() - 5;
    header |= uint16_t(after > kCondLengthMask ? kCondLengthMask : after);
    wr16(&b[3], header);
  }
  if (b.size() - 2 > 0xFFFF) fail("expression too complicated");
  wr16(&b[0], uint16_t(b.size() - 2));
  std::memcpy(out, b.data(), b.size());
  return b.size();
}


size_t compile_condition(Engine& e, const LexSettings& s, int mode, std::string_view text, uint8_t* work,
                         size_t size) {
  CondCompiler c(e, s, mode, 1, (size - kNodePoolShare) / 2);
  c.compile(text);
  return c.write(work, size);
}


}  // namespace zent::exprc
