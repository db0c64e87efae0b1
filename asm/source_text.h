// Tokens of the assembler's source lines, and quoting of bytes back into source strings.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zent::asmb {

// An error in the source: the line (1-based; 0 = not tied to a line) and what is wrong.
struct SourceError : std::runtime_error {
  int line;
  SourceError(int l, const std::string& msg) : std::runtime_error(msg), line(l) {}
};

enum class Tok : uint8_t {
  Ident,      // a name, mnemonic or keyword (letters, digits, '_')
  Directive,  // ".name" (text without the dot, lower-cased)
  Number,     // digits and what may follow them in a number (0x7F, 1.5, 1e-3, 12:30:00)
  String,     // "..." with escapes decoded (text holds the bytes)
  Char,       // 'c' (value holds the byte)
  Punct,      // one of , : [ ] + - $
};

struct Token {
  Tok kind;
  std::string text;
  int64_t value = 0;  // Char
  bool is(Tok k, std::string_view t) const { return kind == k && text == t; }
  bool punct(char c) const { return kind == Tok::Punct && text.size() == 1 && text[0] == c; }
};

// Splits one line (without its line end) into tokens; a ';' outside quotes ends it.
std::vector<Token> tokenize_line(std::string_view line, int line_no);

// A source string literal ("...") that reads back as exactly `bytes`.
std::string quote_bytes(std::string_view bytes);

// Letters of a word in upper case (ASCII only).
std::string upper(std::string_view s);
std::string lower(std::string_view s);

}  // namespace zent::asmb
