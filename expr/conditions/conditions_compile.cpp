// The condition compiler (modes 1-3): operands, terms, connectors, groups, IN lists and
// sub-selects, LIMIT and COUNT.
#include <utility>

#include "expr/conditions/conditions_compile.h"

namespace zent::exprc {

using namespace lex;

// ---- operands -------------------------------------------------------------------------

CondCompiler::Shape CondCompiler::shape_of(std::string_view op) const {
  if (op.size() >= 2 && is_set(s_.quotes, op.front()) && op.find(op.front(), 1) == op.size() - 1)
    return Shape::Quoted;
  for (char c : op) {
    if (c == '(' || c == ')' || is_set(s_.quotes, c)) return Shape::Expression;
  }
  return Shape::Word;
}

namespace {

bool dot_number(std::string_view w) {
  if (w.size() < 2 || w[0] != '.') return false;
  for (size_t i = 1; i < w.size(); ++i) {
    if (!is_digit(w[i])) return false;
  }
  return true;
}

// A word that names a variable: ".name" or "&name".
bool variable_word(std::string_view w) { return w.size() >= 2 && (w[0] == '.' || w[0] == '&') && !dot_number(w); }

}  // namespace

void CondCompiler::expression_code(std::string_view op, CodeBuf& code, Pool& pool, bool standard_constants) {
  ExprTarget t{e_, s_, mode_, pool, code, nullptr};
  t.standard_constants = standard_constants;
  compile_expression(t, op);
}

// The left side: a word is a column of the row under test (the variable of that name in
// a rule); .name and &name are variables; anything else an expression. Constants of a
// left-hand expression are converted by the standard order: the expected type of the
// level is not theirs (it is left from the term evaluated before).
void CondCompiler::left_code(std::string_view op, CodeBuf& code, Pool& pool) {
  switch (shape_of(op)) {
    case Shape::Quoted:
      code.constant(pool.add_text(op.substr(1, op.size() - 2)));
      return;
    case Shape::Expression:
      expression_code(op, code, pool, true);
      return;
    case Shape::Word:
      break;
  }
  if (dot_number(op)) {
    code.constant(pool.add_text(op));
    if (mode_ != kModeWhereSecond) code.op(kOpConvertStandard);
  } else if (variable_word(op)) {
    code.constant(pool.add_text(op.substr(1)));
    code.op(op[0] == '.' ? kOpDotReference : kOpIndirect);
  } else {
    code.constant(pool.add_text(op));
    code.op(mode_ == kModeRule ? kOpRuleLeft : kOpColumnLeft);
  }
}

// A value: a word or quoted text is a constant (converted to the left operand's type
// when `convert`), .name and &name variables, anything else an expression.
void CondCompiler::right_code(std::string_view op, CodeBuf& code, bool convert) {
  const uint8_t conversion = convert ? constant_conversion(mode_) : 0;
  switch (shape_of(op)) {
    case Shape::Quoted: {
      const std::string_view inner = op.substr(1, op.size() - 2);
      if (inner.empty()) {
        code.op(kOpNull);
        return;
      }
      code.constant(pool_.add_text(inner));
      if (conversion) code.op(conversion);
      return;
    }
    case Shape::Expression:
      expression_code(op, code, pool_, false);
      return;
    case Shape::Word:
      break;
  }
  if (variable_word(op)) {
    code.constant(pool_.add_text(op.substr(1)));
    code.op(op[0] == '.' ? kOpDotReference : kOpIndirect);
    return;
  }
  code.constant(pool_.add_text(op));
  if (conversion) code.op(conversion);
}

// The right side of a column-to-column operator: a word is a column.
void CondCompiler::column_code(std::string_view op, CodeBuf& code) { left_code(op, code, pool_); }

// ---- terms ----------------------------------------------------------------------------

void CondCompiler::count_term() {
  if (++terms_ > kMaxConditionTerms) fail("too many terms");
}

std::string_view CondCompiler::operand_text(std::string_view t, size_t& p, const char* missing) {
  p = skip(t, p);
  const size_t end = cut_operand(t, p);
  if (end == p) fail(missing);
  const std::string_view op = t.substr(p, end - p);
  p = end;
  return op;
}

void CondCompiler::right_operand(std::string_view t, size_t& p, CodeBuf& code, bool convert) {
  right_code(operand_text(t, p, "Needs right operand"), code, convert);
}

Seq CondCompiler::parse_sequence(std::string_view t) {
  Seq seq;
  size_t p = skip(t, 0);
  size_t after;
  if (keyword_at(t, p, "NOT", &after)) {
    seq.negate_first = true;
    p = after;
  }
  Conn conn = Conn::First;
  for (;;) {
    p = skip(t, p);
    if (p >= t.size()) fail("a term is expected");
    Term term = parse_term(t, p, conn);
    term.conn = conn;
    seq.terms.push_back(std::move(term));
    p = skip(t, p);
    conn = read_connector(t, p);
    if (conn == Conn::First) break;  // anything else ends the condition
  }
  return seq;
}

Term CondCompiler::parse_term(std::string_view t, size_t& p, Conn conn) {
  count_term();
  Term term;
  // A group, or a parenthesized left operand.
  if (t[p] == '(') {
    const size_t close = matching_paren(t, p);
    if (close == std::string_view::npos) fail(") expected");
    const size_t after = skip(t, close + 1);
    size_t dummy = after;
    if (after >= t.size() || read_connector(t, dummy) != Conn::First) {
      Seq inner = parse_sequence(t.substr(p + 1, close - p - 1));
      term.kind = Term::Group;
      term.inner = std::move(inner.terms);
      term.inner_negated = inner.negate_first;
      has_groups_ = true;
      p = close + 1;
      return term;
    }
  }
  // LIMIT = n and COUNT op n, when the operator fits.
  size_t word_end;
  const bool limit = keyword_at(t, p, "LIMIT", &word_end);
  const bool count = !limit && keyword_at(t, p, "COUNT", &word_end);
  if (limit || count) {
    size_t q = skip(t, word_end);
    Operator op;
    if (read_plain_operator(t, q, op) && (!limit || op.code == kOpEq)) {
      if (mode_ == kModeRule) fail(limit ? "LIMIT is not allowed" : "COUNT is not allowed");
      const std::string_view operand = operand_text(t, q, "Needs right operand");
      p = q;
      if (limit) {
        term.kind = Term::Limit;
        has_limit_ = true;
        limit_text_ = shape_of(operand) == Shape::Quoted ? operand.substr(1, operand.size() - 2) : operand;
        // The term must not change the result: TRUE where its connector asks for one.
        const bool neutral_true = conn == Conn::First || conn == Conn::And || conn == Conn::OrNot;
        term.code.op(neutral_true ? kOpLimitTrue : kOpLimitFalse);
        return term;
      }
      term.kind = Term::Count;
      if (keyword_matches(operand, "LAST")) {
        if (op.code != kOpEq) fail("LAST needs =");
        count_last_ = true;
        term.code.op(kOpCountLast);
        return term;
      }
      right_code(operand, term.code, true);
      switch (op.code) {
        case kOpEq: term.code.op(kOpCountEq); break;
        case kOpGe: term.code.op(kOpCountGe); break;
        case kOpGt: term.code.op(kOpCountGt); break;
        case kOpLt: term.code.op(kOpCountLt); break;
        case kOpLe: term.code.op(kOpCountLe); break;
        default: term.code.op(kOpCount); break;
      }
      return term;
    }
  }
  // left operator right
  const std::string_view left_text = operand_text(t, p, "an operand is expected");
  CodeBuf left(kConditionCodeArea);
  left_code(left_text, left, pool_);
  p = skip(t, p);
  Operator op;
  if (!read_operator(t, p, op)) fail("a term has no operator");
  CodeBuf& c = term.code;
  c.append(left, 0);
  switch (op.kind) {
    case OpKind::Exists:
    case OpKind::Fails:
      c.op(kOpSeparator);
      c.op(op.code);
      return term;
    case OpKind::In:
      if (mode_ == kModeRule) fail("IN is not allowed");
      parse_in(t, p, term, left_text, op.code);
      return term;
    default:
      break;
  }
  c.op(kOpSetExpected);
  c.op(kOpSeparator);
  switch (op.kind) {
    case OpKind::Columns:
      column_code(operand_text(t, p, "Needs right operand"), c);
      break;
    case OpKind::Contains:
      right_operand(t, p, c, false);  // the pattern is used as written
      break;
    case OpKind::Between: {
      right_operand(t, p, c, true);
      p = skip(t, p);
      size_t after;
      if (!keyword_at(t, p, "AND", &after)) fail("AND expected");
      p = after;
      c.op(kOpSeparator);
      right_operand(t, p, c, true);
      break;
    }
    default:
      right_operand(t, p, c, true);
      break;
  }
  c.op(op.code);
  return term;
}

void CondCompiler::parse_in(std::string_view t, size_t& p, Term& term, std::string_view left_text, uint8_t opcode) {
  if (level_ > 1) fail("IN is not allowed in a sub-select");
  p = skip(t, p);
  if (p >= t.size() || t[p] != '(') fail("Needs a left parenthsis");
  const size_t close = matching_paren(t, p);
  if (close == std::string_view::npos) fail(") expected");
  const std::string_view inner = t.substr(p + 1, close - p - 1);
  p = close + 1;
  if (lists_.size() >= size_t(kMaxInLists)) fail("too many IN lists");
  ListRecord rec;
  size_t q = skip(inner, 0), after;
  if (keyword_at(inner, q, "SELECT", &after)) {
    rec.subselect = true;
    auto name = [&](size_t& r) {
      r = skip(inner, r);
      const size_t end = keyword_end(inner, r);
      if (end == r) fail("a name is expected");
      std::string n(inner.substr(r, end - r));
      r = end;
      return n;
    };
    q = after;
    rec.column = name(q);
    q = skip(inner, q);
    if (!keyword_at(inner, q, "FROM", &after)) fail("FROM expected");
    q = after;
    rec.table = name(q);
    q = skip(inner, q);
    if (q < inner.size()) {
      if (!keyword_at(inner, q, "WHERE", &after)) fail("WHERE expected");
      CondCompiler nested(e_, s_, kModeWhere, level_ + 1, pool_limit_);
      nested.compile(inner.substr(after));
      rec.nested.resize(kConditionCodeArea + 2);
      rec.nested.resize(nested.write(rec.nested.data(), rec.nested.size()));
    }
  } else {
    while (q < inner.size()) {
      size_t end;
      if (is_set(s_.quotes, inner[q])) {
        end = inner.find(inner[q], q + 1);
        if (end == std::string_view::npos) fail("string is not closed");
        rec.values.emplace_back(inner.substr(q + 1, end - q - 1));
        ++end;
      } else {
        end = q;
        while (end < inner.size() && !is_space(s_, inner[end]) && !is_set(s_.delimit, inner[end])) ++end;
        rec.values.emplace_back(inner.substr(q, end - q));
      }
      if (rec.values.size() > size_t(kMaxListValues)) fail("too many values in an IN list");
      q = end;
      while (q < inner.size() && (is_space(s_, inner[q]) || is_set(s_.delimit, inner[q]))) ++q;
    }
    if (rec.values.empty()) fail("Needs a vallist");
    // The left operand on its own, as the selection evaluates it to type the list.
    Pool pool(kConditionCodeArea);
    CodeBuf code(kConditionCodeArea);
    left_code(left_text, code, pool);
    code.op(kOpReturnValue);
    if (code.size() & 1) code.op(0);
    rec.left_expr.resize(2 + code.size() + pool.size());
    write_expr_form(code, pool, rec.left_expr.data(), rec.left_expr.size());
  }
  term.code.op(kOpSetExpected);
  term.code.op(kOpSeparator);
  term.code.op_b(opcode, uint8_t(lists_.size()));
  lists_.push_back(std::move(rec));
}

void CondCompiler::compile(std::string_view text) {
  // "&name" alone: the condition is the text of that variable.
  const size_t p = skip(text, 0);
  if (p < text.size() && text[p] == '&') {
    const size_t end = keyword_end(text, p + 1);
    if (end > p + 1 && skip(text, end) >= text.size()) {
      if (mode_ == kModeRule || level_ > 1) fail("a condition variable is not allowed here");
      in_variable_ = true;
      variable_ = text.substr(p + 1, end - p - 1);
      return;
    }
  }
  Seq top = parse_sequence(text);
  // COUNT terms run in the second sequence; a term that becomes the first of its
  // sequence keeps the NOT of the connector it loses.
  for (size_t i = 0; i < top.terms.size(); ++i) {
    Term& term = top.terms[i];
    Seq& into = term.kind == Term::Count ? second_ : first_;
    if (into.terms.empty()) {
      into.negate_first = i == 0 ? top.negate_first : negating(term.conn);
      term.conn = Conn::First;
    }
    into.terms.push_back(std::move(term));
  }
  auto no_count_inside = [](const auto& self, const std::vector<Term>& terms) -> void {
    for (const Term& t : terms) {
      if (t.kind == Term::Count) fail("COUNT inside a group");
      if (t.kind == Term::Group) self(self, t.inner);
    }
  };
  for (const Term& t : first_.terms) {
    if (t.kind == Term::Group) no_count_inside(no_count_inside, t.inner);
  }
}


}  // namespace zent::exprc
