// The condition compiler (modes 1-3): terms, connectors, groups, IN lists and
// sub-selects, LIMIT and COUNT, and the layout of `cond` (expr/conditions.h).
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "expr/conditions.h"
#include "expr/conditions_internal.h"
#include "platform/bytes.h"

namespace zent::exprc {

namespace {

using namespace lex;

// First has two uses: it marks the opening term of a sequence, and read_connector returns it to
// say that no AND or OR was found.
enum class Conn : uint8_t { First, And, Or, AndNot, OrNot };

// First shares the default with And, but emit_sequence asks only for terms after the opening one,
// and those carry a real connector.
uint8_t connector_op(Conn c) {
  switch (c) {
    case Conn::Or: return kOpOr;
    case Conn::AndNot: return kOpAndNot;
    case Conn::OrNot: return kOpOrNot;
    default: return kOpAnd;
  }
}

bool negating(Conn c) { return c == Conn::AndNot || c == Conn::OrNot; }

// A Group keeps its terms in inner and leaves code empty, because its body can be emitted only
// once its position in the output is known. The other kinds carry finished code that emit_term
// appends.
struct Term {
  enum Kind : uint8_t { Plain, Limit, Count, Group } kind = Plain;
  Conn conn = Conn::First;
  CodeBuf code{kConditionCodeArea};
  std::vector<Term> inner;  // a group's terms
  bool inner_negated = false;
};

// The NOT held here applies to the opening term alone, not to the whole sequence; a NOT further on
// belongs to the connector of its term.
struct Seq {
  std::vector<Term> terms;
  bool negate_first = false;
};

// Two layouts share this record. With subselect set, column, table and perhaps nested are filled;
// otherwise values and left_expr are. write picks the layout by the flag, so a record must not mix
// them.
struct ListRecord {
  bool subselect = false;
  std::vector<std::string> values;
  std::vector<uint8_t> left_expr;  // the left operand as `expr`, length field included
  std::string column, table;
  std::vector<uint8_t> nested;     // the nested condition, length field included; empty: none
};

// The comparison words and symbols.
enum class OpKind : uint8_t { Compare, Columns, Exists, Fails, Contains, Between, In };
struct Operator {
  OpKind kind = OpKind::Compare;
  uint8_t code = 0;
};

// One instance compiles one condition: compile fills the sequences, lists and flags, then write
// lays them out. A sub-select's WHERE gets an instance of its own, so its pool, term count and
// lists do not mix with those of the outer condition.
class CondCompiler {
 public:
  CondCompiler(Engine& e, const LexSettings& s, int mode, int level, size_t pool_limit)
      : e_(e), s_(s), mode_(mode), level_(level), pool_limit_(pool_limit), pool_(pool_limit) {}

  void compile(std::string_view text);
  // The whole compiled form at `out`; returns its size.
  size_t write(uint8_t* out, size_t room);

 private:
  // ---- scanning ----
  size_t skip(std::string_view t, size_t p) const { return lex::skip(s_, t, p); }
  size_t keyword_end(std::string_view t, size_t p) const;
  bool keyword_at(std::string_view t, size_t p, std::string_view keyword, size_t* end = nullptr) const;
  size_t matching_paren(std::string_view t, size_t open) const;
  size_t cut_operand(std::string_view t, size_t p) const;
  Conn read_connector(std::string_view t, size_t& p) const;
  bool read_operator(std::string_view t, size_t& p, Operator& op) const;
  bool read_plain_operator(std::string_view t, size_t& p, Operator& op) const;

  // ---- terms ----
  Seq parse_sequence(std::string_view t);
  Term parse_term(std::string_view t, size_t& p, Conn conn);
  void count_term();
  void right_operand(std::string_view t, size_t& p, CodeBuf& code, bool convert);
  std::string_view operand_text(std::string_view t, size_t& p, const char* missing);
  void parse_in(std::string_view t, size_t& p, Term& term, std::string_view left_text, uint8_t opcode);

  // ---- operands ----
  enum class Shape : uint8_t { Word, Quoted, Expression };
  Shape shape_of(std::string_view op) const;
  void left_code(std::string_view op, CodeBuf& code, Pool& pool);
  void right_code(std::string_view op, CodeBuf& code, bool convert);
  void column_code(std::string_view op, CodeBuf& code);
  void expression_code(std::string_view op, CodeBuf& code, Pool& pool, bool standard_constants);

  // ---- layout ----
  void emit_sequence(CodeBuf& out, const std::vector<Term>& terms, bool negate_first, uint32_t origin) const;
  void emit_term(CodeBuf& out, const Term& term, uint32_t origin) const;
  size_t write_code_field(uint8_t* out, size_t room) const;

  Engine& e_;
  const LexSettings& s_;
  int mode_;
  // 1 for the outermost condition, 2 inside a sub-select. IN is refused above 1, which limits the
  // nesting to one sub-select deep.
  int level_;
  size_t pool_limit_;
  // Constants of both sequences and of the groups share this pool, which write_code_field places
  // behind the code. Only the separate left operand of a value list uses another one.
  Pool pool_;
  int terms_ = 0;
  bool has_limit_ = false, count_last_ = false, has_groups_ = false, in_variable_ = false;
  std::string limit_text_, variable_;
  std::vector<ListRecord> lists_;
  // COUNT terms end up in second_, the other terms in first_. cond_test_row runs the second
  // sequence only when the first gave True.
  Seq first_, second_;
};

// ---- scanning -------------------------------------------------------------------------

bool relation_char(char c) { return c == '<' || c == '=' || c == '>'; }

// Returns p itself when the text at p starts with a stop character, so callers must expect an
// empty word. Stopping at parentheses and relation characters lets IN(1 2) and COUNT>=5 be written
// without blanks.
size_t CondCompiler::keyword_end(std::string_view t, size_t p) const {
  while (p < t.size() && !is_space(s_, t[p]) && !relation_char(t[p]) && t[p] != '(' && t[p] != ')' &&
         !is_set(s_.quotes, t[p]))
    ++p;
  return p;
}

// *end is written only on a match, so a caller may use its variable only after a true result.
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
      quoted = !quoted;
    } else if (!quoted) {
      if (c == '(') ++depth;
      else if (c == ')' && --depth == 0) return q;
    }
  }
  return std::string_view::npos;
}

// An operand runs to a blank or tab outside parentheses and quotes, or to a relation
// character or ")" at the outermost level. The DELIMIT character does not end it.
size_t CondCompiler::cut_operand(std::string_view t, size_t p) const {
  // With SUBSTR(A 1 2)=X the blanks inside the parentheses are passed over and the cut falls
  // before "=". A ")" at depth 0 belongs to an enclosing construct. The result equals p when there
  // is no operand at all; operand_text turns that into an error.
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
      if (depth == 0) break;
      --depth;
    } else if (depth == 0 && (is_space(s_, c) || relation_char(c))) {
      break;
    }
  }
  if (quoted) fail("string is not closed");
  if (depth > 0) fail(") expected");
  if (q - p > kMaxOperandText) fail("string is too long");
  return q;
}

// p moves only when a connector is found, so parse_term can call this with a copy of its position
// just to look ahead. A NOT after AND or OR is taken in here and becomes part of the connector.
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
    q = after_not;
  }
  p = q;
  return c;
}

// A comparison by symbol or word (no NOT, IS or column-to-column forms).
bool CondCompiler::read_plain_operator(std::string_view t, size_t& p, Operator& op) const {
  if (p >= t.size()) return false;
  if (relation_char(t[p])) {
    // A following ">" or "=" is joined to the first character before the pair is looked up. "<="
    // and "<>" are therefore read whole, while a pair such as "=>" matches no entry and returns
    // false with p unmoved.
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

// The plain comparisons are tried first, then the other words, then IS and NOT, which need more
// than one word. p moves only on success.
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
  // IS NULL becomes the same operation as FAILS and IS NOT NULL the same as EXISTS, so parse_term
  // reads no right operand after either.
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
  if (keyword_matches(w, "NOT")) {
    // The operator after NOT is read by a recursive call and replaced by its negated opcode: NOT =
    // becomes kOpNe, NOT IN becomes kOpNotIn. Orderings such as NOT < have no negated form here
    // and are refused.
    size_t r = skip(t, q);
    Operator inner;
    if (!read_operator(t, r, inner)) fail("Keyword NOT at an incorrect position");
    switch (inner.kind) {
      case OpKind::Compare:
        // LIKE and EQ share one opcode, so the word itself has to be looked at again to refuse NOT
        // LIKE while accepting NOT EQ.
        if (inner.code != kOpEq || keyword_at(t, skip(t, q), "LIKE")) fail("Keyword NOT at an incorrect position");
        op = {OpKind::Compare, kOpNe};
        break;
      case OpKind::Contains: op = {OpKind::Contains, kOpNotContains}; break;
      case OpKind::Between: op = {OpKind::Between, kOpNotBetween}; break;
      case OpKind::In: op = {OpKind::In, kOpNotIn}; break;
      default: fail("Keyword NOT at an incorrect position");
    }
    p = r;
    return true;
  }
  return false;
}

// ---- operands -------------------------------------------------------------------------

CondCompiler::Shape CondCompiler::shape_of(std::string_view op) const {
  // The first closing quote must be the last character. 'abc' is Quoted, but 'a' followed by more
  // text and a second quoted part fails this test and becomes an Expression at its first quote.
  if (op.size() >= 2 && is_set(s_.quotes, op.front()) && op.find(op.front(), 1) == op.size() - 1)
    return Shape::Quoted;
  for (char c : op) {
    if (c == '(' || c == ')' || is_set(s_.quotes, c)) return Shape::Expression;
  }
  return Shape::Word;
}

// Keeps a fraction such as .5 from being read as a reference to a variable: .5 is a number, .A5 a
// variable.
bool dot_number(std::string_view w) {
  if (w.size() < 2 || w[0] != '.') return false;
  for (size_t i = 1; i < w.size(); ++i) {
    if (!is_digit(w[i])) return false;
  }
  return true;
}

// A word that names a variable: ".name" or "&name".
bool variable_word(std::string_view w) { return w.size() >= 2 && (w[0] == '.' || w[0] == '&') && !dot_number(w); }

// The generated code goes to the given buffer and its constants to the given pool, so the two must
// belong to the same compiled form.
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
  // The pool is a parameter because parse_in compiles the same left operand twice, once into the
  // term with pool_ and once into the list record with a pool of its own.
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
    // Other words end here, digits included: in 5 = A the 5 is looked up as a name, whereas .5 was
    // already taken as a number above.
    code.constant(pool.add_text(op));
    code.op(mode_ == kModeRule ? kOpRuleLeft : kOpColumnLeft);
  }
}

// A value: a word or quoted text is a constant (converted to the left operand's type
// when `convert`), .name and &name variables, anything else an expression.
void CondCompiler::right_code(std::string_view op, CodeBuf& code, bool convert) {
  // A conversion of 0 means that no opcode follows the constant. CONTAINS asks for this through
  // convert, and constant_conversion may also yield it for a mode.
  const uint8_t conversion = convert ? constant_conversion(mode_) : 0;
  switch (shape_of(op)) {
    case Shape::Quoted: {
      const std::string_view inner = op.substr(1, op.size() - 2);
      // An empty quoted text stands for null on the right side and needs neither a pool entry nor
      // a conversion.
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
  // A group counts as one term and each term inside it counts again, because groups are parsed by
  // the same instance. A sub-select's condition starts its own count.
  if (++terms_ > kMaxConditionTerms) fail("too many terms");
}

// Moves p past the operand and returns a view into t, so the text must outlive the result.
// `missing` is the message for an empty operand, as in "A =" with nothing after it.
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

// Used for the whole condition and for the inside of each group, calling itself through
// parse_term. Terms are stored in written order; emit_sequence reverses them.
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
    // Catches an empty condition, an empty group and a connector with nothing after it. It also
    // guarantees that parse_term may read t[p].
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

// Tries a group first, then LIMIT or COUNT, then the general form of left operand, operator and
// right operand. `conn` is needed only to choose the value of a LIMIT term; the caller stores it
// in the result.
Term CondCompiler::parse_term(std::string_view t, size_t& p, Conn conn) {
  count_term();
  Term term;
  // A group, or a parenthesized left operand.
  if (t[p] == '(') {
    const size_t close = matching_paren(t, p);
    if (close == std::string_view::npos) fail(") expected");
    // What follows the ")" decides. In (A = 1) AND B = 2 a connector follows, so it is a group; in
    // (A + B) > 5 an operator follows, so the parentheses belong to the left operand and parsing
    // goes on with p unmoved.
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
    // Works on a copy of the position. If the operator does not fit, as in LIMIT > 5 or COUNT IS
    // NULL, p still stands at the word, which the general form below then reads as a column name.
    size_t q = skip(t, word_end);
    Operator op;
    if (read_plain_operator(t, q, op) && (!limit || op.code == kOpEq)) {
      if (mode_ == kModeRule) fail(limit ? "LIMIT is not allowed" : "COUNT is not allowed");
      const std::string_view operand = operand_text(t, q, "Needs right operand");
      p = q;
      if (limit) {
        term.kind = Term::Limit;
        has_limit_ = true;
        // The text is stored unevaluated, so a reference such as .N keeps its form;
        // cond_limit_value is able to resolve such a text to a number. A further LIMIT term
        // replaces the text of an earlier one.
        limit_text_ = shape_of(operand) == Shape::Quoted ? operand.substr(1, operand.size() - 2) : operand;
        // The term must not change the result: TRUE where its connector asks for one.
        const bool neutral_true = conn == Conn::First || conn == Conn::And || conn == Conn::OrNot;
        // For a condition X the four cases are X AND TRUE, X OR FALSE, X AND NOT FALSE and X OR
        // NOT TRUE, and each gives X again.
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
        // Only "<>" is left for the default, since read_plain_operator yields no other comparison
        // code.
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
  // These operators take no right operand, so neither an expected type nor a second value is
  // emitted.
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
  // The left value sets the expected type before the right side is emitted, because the constants
  // there are converted to it. A BETWEEN 1 AND 5 gives: column A, set expected, separator, 1,
  // separator, 5, the operator.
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
      // This AND belongs to BETWEEN and must be consumed here, or parse_sequence would take it for
      // a connector and expect another term.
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
  // p is moved past the list before its contents are read; from here on only `inner` and its own
  // position q are used.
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
      // The nested condition is compiled in kModeWhere whatever the outer mode is, one level
      // deeper, with the same pool limit.
      CondCompiler nested(e_, s_, kModeWhere, level_ + 1, pool_limit_);
      nested.compile(inner.substr(after));
      // Sized for the largest allowed result first, then cut to the number of bytes that write
      // reports.
      rec.nested.resize(kConditionCodeArea + 2);
      rec.nested.resize(nested.write(rec.nested.data(), rec.nested.size()));
    }
  } else {
    // Blanks and delimiters both separate values, and a run of them counts as one separator: A, 'B
    // C',,D gives the three values A, B C and D. A quoted value ends at the same quote character
    // that opened it.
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
    // write stores the number of values in one byte and uses 0 there to mark a sub-select, so an
    // empty list could not be told from one.
    if (rec.values.empty()) fail("Needs a vallist");
    // The left operand on its own, as the selection evaluates it to type the list.
    Pool pool(kConditionCodeArea);
    CodeBuf code(kConditionCodeArea);
    left_code(left_text, code, pool);
    code.op(kOpReturnValue);
    // The fill byte makes the code length even, so the pool behind it starts at an even offset.
    if (code.size() & 1) code.op(0);
    rec.left_expr.resize(2 + code.size() + pool.size());
    write_expr_form(code, pool, rec.left_expr.data(), rec.left_expr.size());
  }
  term.code.op(kOpSetExpected);
  term.code.op(kOpSeparator);
  // The operand is the index this record is about to get, so it must be taken before the push_back
  // below. cond_in_list uses such an index to find the list.
  term.code.op_b(opcode, uint8_t(lists_.size()));
  lists_.push_back(std::move(rec));
}

void CondCompiler::compile(std::string_view text) {
  // "&name" alone: the condition is the text of that variable.
  const size_t p = skip(text, 0);
  if (p < text.size() && text[p] == '&') {
    const size_t end = keyword_end(text, p + 1);
    // At least one character must follow the "&" and nothing but blanks the name. &X alone names a
    // condition variable, while &X = 5 is parsed as an ordinary term.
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
    // For A = 1 AND NOT COUNT > 2 OR B = 3, first_ receives A = 1 OR B = 3. second_ receives COUNT
    // > 2 with negate_first set, taken from the AND NOT that it loses.
    Term& term = top.terms[i];
    Seq& into = term.kind == Term::Count ? second_ : first_;
    if (into.terms.empty()) {
      into.negate_first = i == 0 ? top.negate_first : negating(term.conn);
      term.conn = Conn::First;
    }
    into.terms.push_back(std::move(term));
  }
  // A group is compiled as one unit, so a COUNT inside it cannot be moved to the second sequence
  // and is refused at any depth. The lambda receives itself as an argument in order to recurse.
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

// ---- layout ---------------------------------------------------------------------------

// Terms from the last to the first, each followed by the connector that joins it to
// the term before it; the first term's value (negated after NOT) ends the sequence.
void CondCompiler::emit_sequence(CodeBuf& out, const std::vector<Term>& terms, bool negate_first,
                                 uint32_t origin) const {
  // A sequence without terms still gets code, so both parts of the layout can be run.
  if (terms.empty()) {
    out.op(kOpReturnTrue);
    return;
  }
  // A AND B OR C is emitted as C, Or, B, And, A and the closing opcode. The opening term has no
  // connector, hence the test on i.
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
  // The distance is not known until the body is emitted, so 0 is written now and patched below.
  out.op_w(kOpJump, 0);
  const uint32_t body = uint32_t(out.size());
  // The body's own start is passed as origin, so addresses of groups nested in it count from there
  // and not from the outer sequence.
  emit_sequence(out, term.inner, term.inner_negated, body);
  // The distance counts from the jump opcode itself. With the jump at 10 and a body of 20 bytes at
  // 13, the body ends at 33 and the word at 11 becomes 23. With an origin of 3 the address pushed
  // next is 10.
  out.patch16(jump + 1, uint16_t(out.size() - jump));
  out.op_w(kOpPushConstant, uint16_t(body - origin));
  out.op(kOpEvaluate);
}

// length word, offset word, leading jump, first sequence, second sequence, fill, pool.
size_t CondCompiler::write_code_field(uint8_t* out, size_t room) const {
  CodeBuf code(kConditionCodeArea);
  // The opcode of the leading jump records which sequence has terms: one variant for only the
  // first, one for only the second, and the plain jump when both or neither have any. Its distance
  // of 3 leads just past itself to the first sequence.
  uint8_t lead = kOpJump;
  if (!first_.terms.empty() && second_.terms.empty()) lead = kOpJumpFirstOnly;
  if (first_.terms.empty() && !second_.terms.empty()) lead = kOpJumpSecondOnly;
  code.op_w(lead, 3);
  emit_sequence(code, first_.terms, first_.negate_first, 3);
  const size_t second_at = code.size();
  emit_sequence(code, second_.terms, second_.negate_first, uint32_t(second_at));
  // Rounds up to an even pool start. With 17 bytes of code and a pool of 10, the pool starts at
  // 18, the total is 32, the length word holds 30 and the fill byte is out[21].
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

// The form is built in a local buffer and copied to `out` as the last step, after the size checks.
// Words whose values depend on later parts are reserved as 0 and set afterwards.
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
  // A rule holds nothing but the code field, since compile and parse_term refuse variables, lists,
  // LIMIT and COUNT in this mode.
  if (mode_ == kModeRule) {
    byte(kOpInlineEven);
    word(0);
    even();
    code_field();
    // Counts everything behind the word at offset 3, fill byte included: a code field of 30 bytes
    // starts at 6, the buffer ends at 36 and the word holds 31.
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
    // The order is fixed: list records, LIMIT text if any, then the variable's name or the code
    // field. The header flags tell which of these are present.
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
    // A length too big for the mask is stored as the mask itself, so it cannot spill into the flag
    // bits. It is at least 1 because the list count byte follows the header.
    header |= uint16_t(after > kCondLengthMask ? kCondLengthMask : after);
    wr16(&b[3], header);
  }
  if (b.size() - 2 > 0xFFFF) fail("expression too complicated");
  wr16(&b[0], uint16_t(b.size() - 2));
  std::memcpy(out, b.data(), b.size());
  return b.size();
}

}  // namespace

size_t compile_condition(Engine& e, const LexSettings& s, int mode, std::string_view text, uint8_t* work,
                         size_t size) {
  // Starts at level 1 and limits the pool to half of what remains of `size` after kNodePoolShare.
  // The subtraction is unsigned, so `size` must not be smaller than that share.
  CondCompiler c(e, s, mode, 1, (size - kNodePoolShare) / 2);
  c.compile(text);
  return c.write(work, size);
}

}  // namespace zent::exprc
