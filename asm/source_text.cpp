#include "asm/source_text.h"

#include <cstdio>

#include "core/ascii.h"

namespace zent::asmb {

namespace {

bool is_word_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_char(char c) { return is_word_start(c) || is_digit(c); }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one character of a quoted literal at s[i] (advancing i), decoding escapes.
char read_quoted_char(std::string_view s, size_t& i, int line_no) {
  char c = s[i++];
  if (c != '\\') return c;
  if (i >= s.size()) throw SourceError(line_no, "a '\\' at the end of the line");
  char e = s[i++];
  switch (e) {
    case '\\': return '\\';
    case '"': return '"';
    case '\'': return '\'';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case '0': return '\0';
    case 'x': {
      int h1 = i < s.size() ? hex_value(s[i]) : -1;
      int h2 = i + 1 < s.size() ? hex_value(s[i + 1]) : -1;
      if (h1 < 0 || h2 < 0) throw SourceError(line_no, "\\x needs two hexadecimal digits");
      i += 2;
      return char(h1 * 16 + h2);
    }
    default:
      throw SourceError(line_no, std::string("unknown escape '\\") + e + "'");
  }
}

}  // namespace

std::vector<Token> tokenize_line(std::string_view s, int line_no) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') { ++i; continue; }
    if (c == ';') break;
    if (c == '"') {
      ++i;
      std::string bytes;
      while (true) {
        if (i >= s.size()) throw SourceError(line_no, "a string without its closing '\"'");
        if (s[i] == '"') { ++i; break; }
        bytes += read_quoted_char(s, i, line_no);
      }
      out.push_back(Token{Tok::String, bytes});
      continue;
    }
    if (c == '\'') {
      ++i;
      if (i >= s.size() || s[i] == '\'') throw SourceError(line_no, "an empty or unterminated character literal");
      char v = read_quoted_char(s, i, line_no);
      if (i >= s.size() || s[i] != '\'') throw SourceError(line_no, "a character literal holds one character");
      ++i;
      out.push_back(Token{Tok::Char, std::string(1, v), int64_t(uint8_t(v))});
      continue;
    }
    if (c == '.' && i + 1 < s.size() && is_word_start(s[i + 1])) {
      size_t j = i + 1;
      while (j < s.size() && is_word_char(s[j])) ++j;
      out.push_back(Token{Tok::Directive, lower(s.substr(i + 1, j - i - 1))});
      i = j;
      continue;
    }
    if (is_word_start(c)) {
      size_t j = i;
      while (j < s.size() && is_word_char(s[j])) ++j;
      out.push_back(Token{Tok::Ident, std::string(s.substr(i, j - i))});
      i = j;
      continue;
    }
    if (is_digit(c)) {
      size_t j = i;
      const bool hex = c == '0' && j + 1 < s.size() && (s[j + 1] == 'x' || s[j + 1] == 'X');
      while (j < s.size() && (is_word_char(s[j]) || s[j] == '.' || s[j] == ':')) {
        // An exponent sign belongs to a decimal number: 1e-5.
        if (!hex && (s[j] == 'e' || s[j] == 'E') && j + 1 < s.size() && (s[j + 1] == '-' || s[j + 1] == '+')) j += 2;
        else ++j;
      }
      out.push_back(Token{Tok::Number, std::string(s.substr(i, j - i))});
      i = j;
      continue;
    }
    if (c == ',' || c == ':' || c == '[' || c == ']' || c == '+' || c == '-' || c == '$') {
      out.push_back(Token{Tok::Punct, std::string(1, c)});
      ++i;
      continue;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "unexpected character '%c' (0x%02X)", (c >= 0x20 && c < 0x7F) ? c : '?',
                  unsigned(uint8_t(c)));
    throw SourceError(line_no, buf);
  }
  return out;
}

std::string quote_bytes(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out += char(c);
        } else {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        }
    }
  }
  out += '"';
  return out;
}

std::string upper(std::string_view s) { return ascii_upper(s); }

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return r;
}

}  // namespace zent::asmb
