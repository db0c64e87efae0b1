// The condition compiler's parts, shared by its files: terms, sequences, list records,
// operators and the compiler itself (scanning in conditions_compile_scan.cpp, operands and
// terms in conditions_compile.cpp, the layout of `cond` in conditions_compile_layout.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "expr/conditions/conditions.h"
#include "expr/conditions/conditions_internal.h"

namespace zent::exprc {

// The link from a term to the one before it. First marks a term with none before it, and
// read_connector also returns it when it finds no connector.
enum class Conn : uint8_t { First, And, Or, AndNot, OrNot };

// First shares the default with And, but emit_sequence asks for an operator only from the second
// term on, so a sequence's opening term gets none.
inline uint8_t connector_op(Conn c) {
  switch (c) {
    case Conn::Or: return kOpOr;
    case Conn::AndNot: return kOpAndNot;
    case Conn::OrNot: return kOpOrNot;
    default: return kOpAnd;
  }
}

inline bool negating(Conn c) { return c == Conn::AndNot || c == Conn::OrNot; }

// A Group is laid out from inner and inner_negated, and emit_term ignores its code; the other
// kinds are appended from code.
struct Term {
  enum Kind : uint8_t { Plain, Limit, Count, Group } kind = Plain;
  Conn conn = Conn::First;
  CodeBuf code{kConditionCodeArea};
  std::vector<Term> inner;  // a group's terms
  bool inner_negated = false;
};

struct Seq {
  std::vector<Term> terms;
  bool negate_first = false;
};

// write() puts the number of values in one byte and uses 0 there to mark a subselect, so a value
// list has to hold 1 to 255 entries.
struct ListRecord {
  bool subselect = false;
  std::vector<std::string> values;
  std::vector<uint8_t> left_expr;  // the left operand as `expr`, length field included
  std::string column, table;
  std::vector<uint8_t> nested;     // the nested condition, length field included; empty: none
};

// The comparison words and symbols.
enum class OpKind : uint8_t { Compare, Columns, Exists, Fails, Contains, Between, In };
// NOT is folded into the code while the kind stays: NOT IN is kind In with kOpNotIn.
struct Operator {
  OpKind kind = OpKind::Compare;
  uint8_t code = 0;
};

// compile() has to run before write(), which parses nothing and only lays out the sequences,
// lists, pool and flags held in the members.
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
  // With both sequences empty the code is a 3-byte jump and two one-byte kOpReturnTrue, 5 bytes
  // filled up to 6. With an empty pool the field then takes 4 + 6 = 10 bytes and its length word
  // says 8.
  size_t write_code_field(uint8_t* out, size_t room) const;

  // Engine and settings are held by reference and must outlive the compiler.
  Engine& e_;
  const LexSettings& s_;
  int mode_;
  int level_;
  size_t pool_limit_;
  Pool pool_;
  int terms_ = 0;
  // In the non-rule form these become header bits, and has_limit_ and in_variable_ also decide
  // which fields follow the lists. The rule form carries neither flags nor lists.
  bool has_limit_ = false, count_last_ = false, has_groups_ = false, in_variable_ = false;
  std::string limit_text_, variable_;
  std::vector<ListRecord> lists_;
  // An empty sequence is still emitted, as kOpReturnTrue; the leading jump's opcode records when
  // just one of the two has terms.
  Seq first_, second_;
};

// These characters end keywords as well as operands, so A=B needs no blanks.
inline bool relation_char(char c) { return c == '<' || c == '=' || c == '>'; }

}  // namespace zent::exprc
