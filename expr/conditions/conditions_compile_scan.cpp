// Scanning condition text: keywords, parentheses, operands, connectors and operators.
#include "expr/conditions/conditions_compile.h"

namespace zent::exprc {

using namespace lex;

// Blanks in front are not skipped, so callers skip them first; a delimiter at p gives back p, an
// empty word. In "AND(X=1)" from 0 the result is 3.
size_t CondCompiler::keyword_end(std::string_view t, size_t p) const {
  while (p < t.size() && !is_space(s_, t[p]) && !relation_char(t[p]) && t[p] != '(' && t[p] != ')' &&
         !is_set(s_.quotes, t[p]))
    ++p;
  return p;
}

// The whole word up to its delimiter goes to keyword_matches, and an empty word is refused before
// that. `end` is written only on a match.
bool CondCompiler::keyword_at(std::string_view t, size_t p, std::string_view keyword, size_t* end) const {
  const size_t q = keyword_end(t, p);
  if (q == p || !keyword_matches(t.substr(p, q - p), keyword)) return false;
  if (end) *end = q;
  return true;
}

// The ")" that closes the "(" at `open` (quoted texts skipped); npos when none.
size_t CondCompiler::matching_paren(std::string_view t, size_t open) const {
  int depth = 0;
  bool quoted = false;
  for (size_t q = open; q < t.size(); ++q) {
    const char c = t[q];
    if (is_set(s_.quotes, c)) {
      // A doubled quote inside a text flips the state twice and so leaves it unchanged.
      quoted = !quoted;
    } else if (!quoted) {
      // For "(A(B)C)" from 0 the depth runs 1, 2, 1, 0 and the result is 6.
      if (c == '(') ++depth;
      else if (c == ')' && --depth == 0) return q;
    }
  }
  // An unclosed quote also ends here, because parentheses after it are not counted.
  return std::string_view::npos;
}

// An operand runs to a blank or tab outside parentheses and quotes, or to a relation
// character or ")" at the outermost level. The DELIMIT character does not end it.
size_t CondCompiler::cut_operand(std::string_view t, size_t p) const {
  // In "F(A, B)=3" from 0 the blank lies at depth 1 and is passed over; the "=" at depth 0 stops
  // the scan, giving 7.
  int depth = 0;
  bool quoted = false;
  size_t q = p;
  for (; q < t.size(); ++q) {
    const char c = t[q];
    if (is_set(s_.quotes, c)) {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // This ")" closes something opened before the operand, so it is left for the caller.
      if (depth == 0) break;
      --depth;
    } else if (depth == 0 && (is_space(s_, c) || relation_char(c))) {
      break;
    }
  }
  // The quote is checked before the depth, since an open quote hides any ")" behind it and would
  // otherwise be reported as a missing parenthesis.
  if (quoted) fail("string is not closed");
  if (depth > 0) fail(") expected");
  // The limit applies to the raw text, quotes and parentheses included.
  if (q - p > kMaxOperandText) fail("string is too long");
  return q;
}

// p moves only when a connector is found, and then to just behind its last word, with following
// blanks left in place. "OR NOT X" gives OrNot with p behind NOT.
Conn CondCompiler::read_connector(std::string_view t, size_t& p) const {
  size_t q;
  Conn c;
  if (keyword_at(t, p, "AND", &q)) c = Conn::And;
  else if (keyword_at(t, p, "OR", &q)) c = Conn::Or;
  else return Conn::First;
  size_t r = skip(t, q);
  size_t after_not;
  if (keyword_at(t, r, "NOT", &after_not)) {
    c = c == Conn::And ? Conn::AndNot : Conn::OrNot;
    // Without NOT, q stays at the end of AND or OR, so the blanks skipped while looking for it are
    // not consumed.
    q = after_not;
  }
  p = q;
  return c;
}

// A comparison by symbol or word (no NOT, IS or column-to-column forms).
bool CondCompiler::read_plain_operator(std::string_view t, size_t& p, Operator& op) const {
  if (p >= t.size()) return false;
  if (relation_char(t[p])) {
    // The longer symbol is tried first, or ">=5" would be read as ">" with the operand "=5". A
    // pair outside the list, such as "=>", is refused with p unmoved.
    const size_t len = p + 1 < t.size() && (t[p + 1] == '>' || t[p + 1] == '=') ? 2 : 1;
    const std::string_view r = t.substr(p, len);
    op.kind = OpKind::Compare;
    if (r == "=") op.code = kOpEq;
    else if (r == "<>") op.code = kOpNe;
    else if (r == "<") op.code = kOpLt;
    else if (r == "<=") op.code = kOpLe;
    else if (r == ">") op.code = kOpGt;
    else if (r == ">=") op.code = kOpGe;
    else return false;
    p += len;
    return true;
  }
  static constexpr struct {
    std::string_view word;
    uint8_t code;
  } kWords[] = {{"EQ", kOpEq}, {"LIKE", kOpEq}, {"NE", kOpNe}, {"GT", kOpGt},
                {"GE", kOpGe}, {"LT", kOpLt},   {"LE", kOpLe}};
  const size_t q = keyword_end(t, p);
  const std::string_view w = t.substr(p, q - p);
  for (const auto& k : kWords) {
    if (keyword_matches(w, k.word)) {
      op = {OpKind::Compare, k.code};
      p = q;
      return true;
    }
  }
  return false;
}

// Returns false with p unmoved when no operator stands here, but throws once IS or NOT has been
// read and what follows does not fit.
bool CondCompiler::read_operator(std::string_view t, size_t& p, Operator& op) const {
  if (read_plain_operator(t, p, op)) return true;
  const size_t q = keyword_end(t, p);
  const std::string_view w = t.substr(p, q - p);
  static constexpr struct {
    std::string_view word;
    OpKind kind;
    uint8_t code;
  } kWords[] = {
      {"EQA", OpKind::Columns, 0x79},      {"NEA", OpKind::Columns, 0x7A},  {"GEA", OpKind::Columns, 0x7B},
      {"GTA", OpKind::Columns, 0x7C},      {"LTA", OpKind::Columns, 0x7D},  {"LEA", OpKind::Columns, 0x7E},
      {"EXISTS", OpKind::Exists, kOpExists}, {"FAILS", OpKind::Fails, kOpFails},
      {"CONTAINS", OpKind::Contains, kOpContains}, {"BETWEEN", OpKind::Between, kOpBetween},
      {"IN", OpKind::In, kOpIn},
  };
  for (const auto& k : kWords) {
    if (keyword_matches(w, k.word)) {
      op = {k.kind, k.code};
      p = q;
      return true;
    }
  }
  // IS NULL yields the same kind and code as FAILS, and IS NOT NULL the same as EXISTS, so later
  // steps need no case for NULL.
  if (keyword_matches(w, "IS")) {
    size_t r = skip(t, q), after;
    op.kind = OpKind::Fails;
    op.code = kOpFails;
    if (keyword_at(t, r, "NOT", &after)) {
      op = {OpKind::Exists, kOpExists};
      r = skip(t, after);
    }
    if (!keyword_at(t, r, "NULL", &after)) fail("NULL expected");
    p = after;
    return true;
  }
  // The operator behind NOT is read through a recursive call on the copy r; p is set only after
  // the combination is accepted. NOT BETWEEN thus becomes one operator, kOpNotBetween.
  if (keyword_matches(w, "NOT")) {
    size_t r = skip(t, q);
    Operator inner;
    if (!read_operator(t, r, inner)) fail("Keyword NOT at an incorrect position");
    switch (inner.kind) {
      case OpKind::Compare:
        // LIKE and EQ share kOpEq, so the code alone cannot tell them apart and the word behind
        // NOT is looked up in the text again.
        if (inner.code != kOpEq || keyword_at(t, skip(t, q), "LIKE")) fail("Keyword NOT at an incorrect position");
        op = {OpKind::Compare, kOpNe};
        break;
      case OpKind::Contains: op = {OpKind::Contains, kOpNotContains}; break;
      case OpKind::Between: op = {OpKind::Between, kOpNotBetween}; break;
      case OpKind::In: op = {OpKind::In, kOpNotIn}; break;
      // Column comparisons, EXISTS and FAILS have no negated opcode here, so NOT before them is an
      // error.
      default: fail("Keyword NOT at an incorrect position");
    }
    p = r;
    return true;
  }
  return false;
}

}  // namespace zent::exprc
