/*
 * Turns expression text into tokens one at a time, steered by settings copied from the engine. The
 * lex helpers work on plain positions; Lexer adds the current position, one token of look-ahead
 * and a flag saying that the next word must be a name. Both next and peek rely on read, which
 * skips blanks and comments, then tries a pending name, the null text, the settings characters and
 * the fixed operators in that order; word_token classifies what is left.
 */
#include "expr/compiler/lexer.h"

#include "core/ascii.h"
#include "engine/engine.h"
#include "expr/compiler/compiler_internal.h"
#include "expr/conditions/cond_compare.h"
#include "values/formats.h"

namespace zent {

// The one place where the lexer meets the settings' storage.
LexSettings lexer_settings(const Engine& e) {
  const FormatSettings& f = e.values.fmt;
  LexSettings s;
  s.blank = char(f.blank);
  s.delimit = char(f.delimit);
  s.semi = char(f.semi);
  s.quotes = char(f.quotes);
  const PatternChars pc = pattern_chars(e);
  s.single = pc.single;
  s.many = pc.many;
  s.case_sensitive = pc.case_sensitive;
  s.null_text = e.values.null_text;
  return s;
}

namespace lex {

bool is_space(const LexSettings& s, char c) {
  return is_set(s.blank, c) || c == '\t' || c == '\n' || c == '\r';
}

bool ends_word(const LexSettings& s, char c) {
  switch (c) {
    case '\n': case '\r': case '\t':
    case '%': case '&': case '(': case ')': case '*': case '+': case '-': case '/':
    case '<': case '=': case '>':
      return true;
    default:
      return is_set(s.blank, c) || is_set(s.delimit, c) || is_set(s.semi, c);
  }
}

size_t skip(const LexSettings& s, std::string_view text, size_t p) {
  const size_t n = text.size();
  for (;;) {
    bool skipped = false;
    while (p < n && is_space(s, text[p])) {
      ++p;
      skipped = true;
    }
    // A comment counts only when this pass has just skipped a blank: A*(B) multiplies, while in A
    // *(B) the rest is a comment. The flag restarts on each pass, so a second comment needs a
    // blank of its own before it.
    if (!skipped || p + 1 >= n || text[p] != '*' || text[p + 1] != '(') return p;
    // A comment: from "(" to its matching ")"; an unclosed one runs to the end.
    int depth = 0;
    size_t q = p + 1;
    for (; q < n; ++q) {
      if (text[q] == '(') ++depth;
      else if (text[q] == ')' && --depth == 0) break;
    }
    p = q < n ? q + 1 : n;
  }
}

size_t word_end(const LexSettings& s, std::string_view text, size_t p) {
  const size_t start = p;
  for (; p < text.size(); ++p) {
    const char c = text[p];
    // In 12E+3 the sign is at offset 3, after E and the digit 2, so the word goes on; in 1E+3 it
    // is at offset 2 and the word ends as 1E.
    if (c == '+' || c == '-') {
      // 12E+3 and 1.E-5 stay one word; 1E+3 does not (fewer than three characters).
      const bool exponent = p - start >= 3 && ascii_upper(text[p - 1]) == 'E' &&
                            (is_digit(text[p - 2]) ||
                             (text[p - 2] == '.' && p - 3 >= start && is_digit(text[p - 3])));
      if (exponent) continue;
      break;
    }
    if (ends_word(s, c)) break;
  }
  return p;
}

bool keyword_matches(std::string_view token, std::string_view keyword) {
  // For BETWEEN the least is 3, so BET passes and BE does not; for IN both limits are 2, so the
  // whole word is needed.
  const size_t least = keyword.size() < 3 ? keyword.size() : 3;
  if (token.size() < least || token.size() > keyword.size()) return false;
  for (size_t i = 0; i < token.size(); ++i) {
    if (ascii_upper(token[i]) != ascii_upper(keyword[i])) return false;
  }
  return true;
}

bool is_null_word(const LexSettings& s, std::string_view word) {
  if (word.empty() || word.size() > 4) return false;
  const std::string& null_text = s.null_text;
  auto trimmed = [](std::string_view t) {
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
  };
  const std::string_view n = trimmed(null_text);
  const std::string_view w = trimmed(word);
  if (n.empty()) return w.empty();
  if (w.size() != n.size()) return false;
  for (size_t i = 0; i < w.size(); ++i) {
    if (ascii_upper(w[i]) != ascii_upper(n[i])) return false;
  }
  return true;
}

}  // namespace lex

using namespace lex;

// Keeps references to the engine and the settings and a view of the text, so all three must
// outlive the lexer.
Lexer::Lexer(Engine& e, const LexSettings& s, std::string_view text) : e_(e), s_(s), text_(text) {}

Token Lexer::next() {
  if (has_peek_) {
    has_peek_ = false;
    pos_ = after_peek_;
    name_follows_ = name_after_peek_;
    return peeked_;
  }
  return read();
}

Token Lexer::peek() {
  if (!has_peek_) {
    // Position and name flag are put back after the read, so pos() still reports the place before
    // the peeked token; the after_peek_ copies tell next() where to go on.
    const size_t saved = pos_;
    const bool saved_flag = name_follows_;
    peeked_ = read();
    after_peek_ = pos_;
    name_after_peek_ = name_follows_;
    pos_ = saved;
    name_follows_ = saved_flag;
    has_peek_ = true;
  }
  return peeked_;
}

// The range must not be empty, as its first character is looked at. A forced name stays a name
// even when it reads as a number, and is not tested for a following parenthesis.
Token Lexer::word_token(size_t start, size_t end, bool forced_name) {
  Token t;
  t.pos = start;
  t.text = text_.substr(start, end - start);
  pos_ = end;
  if (!forced_name) {
    static constexpr int16_t kOrder[] = {T_INTEGER, T_DOUBLE, T_CURRENCY, T_DATE, T_TIME};
    for (int16_t type : kOrder) {
      uint8_t payload[8] = {};
      if (read_as(e_, t.text, type, payload).accepted()) {
        t.kind = Tok::Constant;
        return t;
      }
    }
  }
  t.kind = Tok::Name;
  if (forced_name) return t;
  // Blanks and comments may stand between a function name and its parenthesis. pos_ stays at the
  // word's end, so the parenthesis comes as a token of its own.
  const size_t after = skip(s_, text_, end);
  if (after < text_.size() && text_[after] == '(') {
    const exprc::BuiltinFunction* f = is_letter(t.text[0]) ? exprc::find_builtin(t.text) : nullptr;
    if (f) {
      t.kind = Tok::Function;
      t.function = f->code;
    } else {
      t.kind = Tok::UserFunction;
    }
  }
  return t;
}

Token Lexer::read() {
  const size_t n = text_.size();
  size_t p = skip(s_, text_, pos_);
  Token t;
  t.pos = p;
  if (p >= n) {
    pos_ = n;
    t.kind = Tok::End;
    return t;
  }
  if (name_follows_) {
    // The variable name after "." (or "%"/"&" glued to "." or "&").
    name_follows_ = false;
    // These two characters end a word, so the search for the end starts one place on; the token
    // still starts at p, which gives %1 whole.
    const size_t from = (text_[p] == '%' || text_[p] == '&') ? p + 1 : p;
    const size_t end = word_end(s_, text_, from);
    if (end == p) {
      // The character is left unread; as the flag is already cleared, the next read takes it as an
      // ordinary token.
      pos_ = p;
      t.kind = Tok::Other;
      return t;
    }
    return word_token(p, end, true);
  }
  // The null text as a whole blank-delimited word.
  size_t q = p;
  while (q < n && !is_space(s_, text_[q]) && !is_set(s_.delimit, text_[q]) && !is_set(s_.semi, text_[q])) ++q;
  // Tested before the operators, because a null text such as -0- would otherwise be split into a
  // minus, a zero and another minus.
  if (is_null_word(s_, text_.substr(p, q - p))) {
    pos_ = q;
    t.kind = Tok::Null;
    return t;
  }
  const char c = text_[p];
  pos_ = p + 1;
  if (is_set(s_.quotes, c)) {
    const size_t close = text_.find(c, p + 1);
    if (close == std::string_view::npos) exprc::fail("string is not closed");
    pos_ = close + 1;
    t.text = text_.substr(p + 1, close - p - 1);
    t.kind = t.text.empty() ? Tok::Null : Tok::Constant;
    return t;
  }
  // Settings characters win over the switch below, so with a slash as the delimiter a slash no
  // longer divides.
  if (is_set(s_.delimit, c)) {
    t.kind = Tok::Comma;
    return t;
  }
  switch (c) {
    case '(': t.kind = Tok::Open; return t;
    case ')': t.kind = Tok::Close; return t;
    case '+': t.kind = Tok::Plus; return t;
    case '-': t.kind = Tok::Minus; return t;
    case '/': t.kind = Tok::Divide; return t;
    case '%': t.kind = Tok::Percent; return t;
    case '&':
      t.kind = Tok::Concat;
      if (p + 1 < n && (text_[p + 1] == '%' || text_[p + 1] == '&')) name_follows_ = true;
      return t;
    case '*':
      if (p + 1 < n && text_[p + 1] == '*') {
        pos_ = p + 2;
        t.kind = Tok::Power;
      } else {
        t.kind = Tok::Times;
      }
      return t;
    case '<': case '=': case '>': {
      const size_t len = (p + 1 < n && (text_[p + 1] == '>' || text_[p + 1] == '=')) ? 2 : 1;
      pos_ = p + len;
      t.kind = Tok::Relation;
      t.text = text_.substr(p, len);
      return t;
    }
    case '\'': {
      const size_t close = text_.find('\'', p + 1);
      if (close == std::string_view::npos) exprc::fail("column name is not closed");
      pos_ = close + 1;
      t.kind = Tok::Column;
      t.text = text_.substr(p + 1, close - p - 1);
      return t;
    }
    case '.': {
      if (p + 2 < n && text_[p + 1] == '%' && is_digit(text_[p + 2])) {
        t.kind = Tok::Dot;
        name_follows_ = true;
        return t;
      }
      const size_t end = word_end(s_, text_, p);
      bool digits = end - p > 1;
      // .5 becomes a constant, while .A5 gives a Dot and leaves the name for the next read, pos_
      // having moved only past the point.
      for (size_t i = p + 1; i < end && digits; ++i) digits = is_digit(text_[i]);
      if (digits) {
        pos_ = end;
        t.kind = Tok::Constant;
        t.text = text_.substr(p, end - p);
        return t;
      }
      t.kind = Tok::Dot;
      name_follows_ = true;
      return t;
    }
    default:
      break;
  }
  const size_t end = word_end(s_, text_, p);
  // Reached for a character that ends words but has no case above, such as semi; pos_ is already
  // past it.
  if (end == p) {
    t.kind = Tok::Other;
    return t;
  }
  return word_token(p, end, false);
}

}  // namespace zent
