// The expression grammar and its code, and expr_compile.
//
//   list:       expression { comma expression }                  (mode 0 only)
//   expression: term4 { ("+" | "-" | "&") term4 }
//   term4:      term3 { "%" term3 }
//   term3:      term2 { ("*" | "/") term2 }
//   term2:      primary { "**" primary }
//   primary:    function-call | "+" primary | "-" primary | "&" primary | "." name
//               | null | constant | name | column-name | "(" expression ")"
//
// Every two-operand operator associates to the left. Code is written in postfix order
// while parsing, which is the order of a depth-first walk of the parse tree; the tree's
// node count is kept so that one expression is refused beyond 100 nodes.
#include <cstring>

#include "engine/engine.h"
#include "expr/conditions/conditions_internal.h"
#include "platform/bytes.h"

namespace zent {

namespace exprc {

namespace {

// Parentheses make no nodes; this bounds the parser's recursion on "((((...".
constexpr int kMaxNesting = 200;

class Parser {
 public:
  Parser(ExprTarget& t, std::string_view text) : t_(t), lx_(t.e, t.s, text) { advance(); }

  int list() {
    int count = 0;
    for (;;) {
      nodes_ = 0;  // a fresh node pool for every expression of the list
      expression();
      ++count;
      if (tok_.kind != Tok::Comma) break;
      advance();
    }
    finish();
    return count;
  }

  void single() {
    expression();
    finish();
  }

 private:
  void advance() { tok_ = lx_.next(); }

  void finish() {
    if (tok_.kind != Tok::End) fail("unexpected text after the expression");
  }

  void node() {
    if (++nodes_ > kMaxNodes) fail("expression too complicated");
  }

  void record_name(size_t pos, std::string_view name, NameForm form) {
    NameList* list = t_.names;
    if (!list || list->count >= kMaxRecordedNames || pos > 0xFFFF) return;
    list->names[size_t(list->count++)] = {uint16_t(pos), uint16_t(name.size()), form};
  }

  void expression() {
    term4();
    for (;;) {
      uint8_t op;
      switch (tok_.kind) {
        case Tok::Plus: op = kOpAdd; break;
        case Tok::Minus: op = kOpSubtract; break;
        case Tok::Concat: op = kOpJoin; break;
        default: return;
      }
      advance();
      term4();
      node();
      t_.code.op(op);
    }
  }

  void term4() {
    term3();
    while (tok_.kind == Tok::Percent) {
      advance();
      term3();
      node();
      t_.code.op(kOpPercent);
    }
  }

  void term3() {
    term2();
    while (tok_.kind == Tok::Times || tok_.kind == Tok::Divide) {
      const uint8_t op = tok_.kind == Tok::Times ? kOpMultiply : kOpDivide;
      advance();
      term2();
      node();
      t_.code.op(op);
    }
  }

  void term2() {
    primary(false);
    while (tok_.kind == Tok::Power) {
      advance();
      primary(false);
      node();
      t_.code.op(kOpPower);
    }
  }

  // A text constant and the conversion that follows it where it stands.
  void constant(std::string_view text) {
    node();
    t_.code.constant(t_.pool.add_text(text));
    if (t_.mode == kModeWhereSecond) return;
    t_.code.op(function_args_ > 0 || t_.standard_constants ? kOpConvertStandard : kOpConvertExpected);
  }

  uint8_t name_resolver() const {
    switch (t_.mode) {
      case kModeWhereSecond: return kOpColumnSecond;
      case kModeRule: return kOpRuleVariable;
      default: return kOpColumnOrVariable;
    }
  }

  void primary(bool under_ampersand) {
    if (++nesting_ > kMaxNesting) fail("expression too complicated");
    switch (tok_.kind) {
      case Tok::Function: function_call(); break;
      case Tok::UserFunction: user_function_call(); break;
      case Tok::Plus:
        advance();
        primary(false);
        break;
      case Tok::Minus:
        advance();
        primary(false);
        node();
        t_.code.op(kOpUnaryMinus);
        break;
      case Tok::Concat:
        advance();
        primary(true);
        node();
        t_.code.op(kOpIndirect);
        break;
      case Tok::Dot: {
        advance();
        if (tok_.kind != Tok::Name) fail("variable name expected");
        node();
        node();
        record_name(tok_.pos, tok_.text, NameForm::Variable);
        t_.code.constant(t_.pool.add_text(tok_.text));
        t_.code.op(kOpVariable);
        advance();
        break;
      }
      case Tok::Null:
        node();
        t_.code.op(kOpNull);
        advance();
        break;
      case Tok::Constant:
        constant(tok_.text);
        advance();
        break;
      case Tok::Name:
        node();
        record_name(tok_.pos, tok_.text, under_ampersand ? NameForm::Indirect : NameForm::Bare);
        t_.code.constant(t_.pool.add_text(tok_.text));
        if (!under_ampersand) t_.code.op(name_resolver());
        advance();
        break;
      case Tok::Column:
        node();
        record_name(tok_.pos + 1, tok_.text, NameForm::Column);
        t_.code.constant(t_.pool.add_text(tok_.text));
        t_.code.op(t_.mode == kModeWhereSecond ? kOpColumnSecondMust : kOpColumnMust);
        advance();
        break;
      case Tok::Open:
        advance();
        expression();
        if (tok_.kind != Tok::Close) fail(") expected");
        advance();
        break;
      default:
        fail("operand expected");
    }
    --nesting_;
  }

  // The arguments after "(" up to and including ")": empty places are null arguments.
  int arguments() {
    ++function_args_;
    int count = 0;
    for (;;) {
      if (tok_.kind == Tok::Comma || tok_.kind == Tok::Close) {
        node();
        t_.code.op(kOpNull);
      } else {
        expression();
      }
      ++count;
      if (tok_.kind == Tok::Comma) {
        advance();
        continue;
      }
      if (tok_.kind != Tok::Close) fail(") expected");
      advance();
      break;
    }
    --function_args_;
    return count;
  }

  void function_call() {
    const BuiltinFunction* f = find_builtin(tok_.text);
    advance();
    if (!f || tok_.kind != Tok::Open) fail("( expected");
    advance();
    node();
    int count = 0;
    if (tok_.kind == Tok::Close) {
      advance();
      if (f->args != 0) {  // "()" is one null argument, no argument for DRIVE and PATH
        node();
        t_.code.op(kOpNull);
        count = 1;
      }
    } else {
      count = arguments();
    }
    if (f->args == kOneOrMore ? count < 1 : count != f->args) fail("wrong number of arguments");
    if (f->args == kOneOrMore) {
      t_.code.op_b(f->code, uint8_t(count));
    } else {
      t_.code.op(f->code);
    }
  }

  void user_function_call() {
    const std::string_view name = tok_.text;
    advance();
    if (tok_.kind != Tok::Open) fail("( expected");
    advance();
    node();
    t_.code.constant(t_.pool.add_text(name));  // the name is not converted
    int count = 0;
    if (tok_.kind == Tok::Close) {
      advance();
    } else {
      count = arguments();
    }
    if (count > 254) fail("too many arguments");
    t_.code.op_b(kOpUserFunction, uint8_t(1 + count));
  }

  ExprTarget& t_;
  Lexer lx_;
  Token tok_;
  int nodes_ = 0;
  int nesting_ = 0;
  int function_args_ = 0;  // > 0 while inside a function's arguments
};

}  // namespace

int compile_expression_list(ExprTarget& t, std::string_view text) { return Parser(t, text).list(); }

void compile_expression(ExprTarget& t, std::string_view text) { Parser(t, text).single(); }

uint8_t constant_conversion(int mode) { return mode == kModeWhereSecond ? 0 : kOpConvertExpected; }

}  // namespace exprc

namespace {

using namespace exprc;

size_t compile_mode0(Engine& e, const LexSettings& s, std::string_view text, uint8_t* work, size_t size,
                     CompileInfo* info) {
  const size_t half = (size - kNodePoolShare) / 2;
  Pool pool(half);
  CodeBuf code(half);
  ExprTarget t{e, s, kModeExpression, pool, code, info ? info->names : nullptr};
  const int count = compile_expression_list(t, text);
  if (count > 255) fail("too many expressions in a list");
  if (count > 1) code.op_b(kOpList, uint8_t(count));
  code.op(kOpReturnValue);
  if (code.size() & 1) code.op(0);  // the fill byte, also within the code's share
  if (info) info->expressions = count;
  return write_expr_form(code, pool, work, size);
}

}  // namespace

uint8_t* expr_compile(Engine& e, int mode, std::string_view text, uint8_t* work, size_t size, CompileInfo* info) {
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  if (info) {
    info->reason = nullptr;
    info->expressions = 0;
    info->size = 0;
    if (info->names) info->names->count = 0;
  }
  if (!work || size < kNodePoolShare + 16) {
    if (info) info->reason = "work area too small";
    return nullptr;
  }
  if (size > 0xFFFF + 2) size = 0xFFFF + 2;
  const LexSettings s = lexer_settings(e);
  try {
    size_t written = 0;
    switch (mode) {
      case kModeExpression: written = compile_mode0(e, s, text, work, size, info); break;
      case kModeWhere: case kModeWhereSecond: case kModeRule:
        written = compile_condition(e, s, mode, text, work, size);
        break;
      default: fail("unknown mode");
    }
    if (info) info->size = written;
    return work;
  } catch (const CompileFailure& f) {
    if (info) info->reason = f.reason;
    return nullptr;
  }
}

uint8_t* expr_compile_value(Engine& e, std::string_view text, uint8_t* work, size_t size, CompileInfo* info) {
  CompileInfo local;
  if (!info) info = &local;
  if (!expr_compile(e, kModeExpression, text, work, size, info)) return nullptr;
  if (info->expressions == 1) return work;
  info->reason = "a list where one value is wanted";
  info->size = 0;
  return nullptr;
}

CodeAddr expr_code(const uint8_t* form) {
  CodeAddr a;
  a.base = form + 2;
  a.size = rd16(form);
  a.pc = 0;
  return a;
}

}  // namespace zent
