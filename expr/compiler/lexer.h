// The lexer of expression and condition text: the settings it reads at each
// compilation, character classes, skipping of blanks and comments, words with the
// exponent rule, keywords by prefix, and the tokens of the expression grammar.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ascii.h"

namespace zent {

struct Engine;

// The characters that steer the lexer. A character of 0 means "no character" (SET
// without a value) and never matches.
struct LexSettings {
  char blank = ' ';
  char delimit = ',';
  char semi = ';';
  char quotes = '"';
  char single = '?';
  char many = '*';
  bool case_sensitive = false;
  std::string null_text = "-0-";
};

// The live settings of an engine, read afresh for every compilation.
LexSettings lexer_settings(const Engine& e);

namespace lex {

inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_set(char setting, char c) { return setting != 0 && c == setting; }

// Blank or tab (line ends count as blanks too: stored texts may span lines).
bool is_space(const LexSettings& s, char c);
// A character that ends a word of the expression lexer.
bool ends_word(const LexSettings& s, char c);

// Skips blanks, tabs and comments ("*(" after at least one blank, up to the matching
// ")", nesting) from `p`; returns the new position.
size_t skip(const LexSettings& s, std::string_view text, size_t p);

// The end of the word that starts at `p` (the exponent rule keeps 12E+3 together).
size_t word_end(const LexSettings& s, std::string_view text, size_t p);

// True when `token` is `keyword` or a cut form of it that keeps at least three
// characters (all of it for a keyword shorter than three); case is ignored.
bool keyword_matches(std::string_view token, std::string_view keyword);

// The null text as a whole word (the word is never empty here).
bool is_null_word(const LexSettings& s, std::string_view word);

}  // namespace lex

enum class Tok : uint8_t {
  End,
  Open,
  Close,
  Plus,
  Minus,
  Times,
  Divide,
  Power,
  Percent,
  Concat,
  Dot,
  Comma,
  Relation,
  Null,
  Constant,      // quoted text, or a word that reads as a number, date or time
  Name,
  Column,        // 'name'
  Function,      // built-in function name followed by "("
  UserFunction,  // any other name followed by "("
  Other,         // a character that starts no token (an empty word)
};

struct Token {
  Tok kind = Tok::End;
  size_t pos = 0;       // where the token starts in the text
  std::string_view text;  // constant (without quotes), name, column name, relation
  uint8_t function = 0;   // Function: its code
};

// Tokens of one text. Lexical errors (an unclosed quote or apostrophe) throw the
// compiler's failure.
class Lexer {
 public:
  Lexer(Engine& e, const LexSettings& s, std::string_view text);

  // Reads the next token; its text views into the lexer's text.
  Token next();
  // The token that next() would give, without consuming it.
  Token peek();
  size_t pos() const { return pos_; }
  std::string_view text() const { return text_; }

 private:
  Token read();
  Token word_token(size_t start, size_t end, bool forced_name);

  Engine& e_;
  const LexSettings& s_;
  std::string_view text_;
  size_t pos_ = 0;
  bool name_follows_ = false;  // after "." (always) or "&" directly followed by % or &
  bool has_peek_ = false;
  Token peeked_;
  size_t after_peek_ = 0;
  bool name_after_peek_ = false;
};

}  // namespace zent
