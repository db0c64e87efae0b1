/*
 * Turns a view's condition from text into tokens, from tokens into the stored note, and back
 * again. Text is split by tokenize_condition and laid out by encode_view_where; decode_view_where
 * checks the note's counts and token ranges while it restores the tokens, and rebuild_condition
 * joins them with blanks. The functions share no state, but encoder and decoder have to agree on
 * the same offsets.
 */
#include "storage/views/view_where.h"

#include "platform/bytes.h"

namespace zent {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
// Rounds bytes up to 4-byte words: 0 gives 0, 4 gives 1 and 5 gives 2.
size_t words(size_t n) { return (n + 3) / 4; }

}  // namespace

std::vector<std::string> tokenize_condition(std::string_view text) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (tokens.size() < size_t(kMaxWhereTokens)) {
    while (i < text.size() && blank(text[i])) ++i;
    if (i >= text.size()) break;
    size_t end = i;
    if (text[i] == '"') {
      end = text.find('"', i + 1);
      if (end == std::string_view::npos) end = text.size();
      tokens.emplace_back(text.substr(i + 1, end - i - 1));
      i = end < text.size() ? end + 1 : end;
      continue;
    }
    if (text[i] == '(') {
      // Nested parentheses are counted, so "(a (b) c)" is one token; a group that is not closed
      // runs to the end of the text.
      int depth = 0;
      for (end = i; end < text.size(); ++end) {
        if (text[end] == '(') ++depth;
        if (text[end] == ')' && --depth == 0) break;
      }
      end = end < text.size() ? end + 1 : end;
    } else {
      while (end < text.size() && !blank(text[end])) ++end;
    }
    tokens.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return tokens;
}

std::string rebuild_condition(const std::vector<std::string>& tokens) {
  std::string s;
  for (const std::string& t : tokens) {
    const bool group = !t.empty() && t.front() == '(' && t.back() == ')';
    if (t.find(' ') != std::string::npos && !group) {
      s += '"';
      s += t;
      s += '"';
    } else {
      s += t;
    }
    s += ' ';
  }
  return s;
}

int view_where_size(const std::vector<std::string>& tokens) {
  size_t w = 0;
  for (const std::string& t : tokens) w += words(t.size());
  return int(tokens.size() + 4 * w);
}

std::vector<uint8_t> encode_view_where(const std::vector<std::string>& tokens) {
  const size_t n = tokens.size();
  size_t w = 0;
  for (const std::string& t : tokens) w += words(t.size());
  // Filling with blanks first provides the padding. Tokens of 1 and 6 bytes need w = 3, so the
  // note takes 4 + 8 + 12 = 24 bytes, with starts 1 and 2.
  std::vector<uint8_t> out(4 + 4 * n + 4 * w, ' ');
  wr16(out.data(), uint16_t(n));
  wr16(out.data() + 2, uint16_t(w));
  size_t word = 0;
  for (size_t i = 0; i < n; ++i) {
    wr16(out.data() + 4 + 2 * i, uint16_t(word + 1));
    wr16(out.data() + 4 + 2 * n + 2 * i, uint16_t(tokens[i].size()));
    for (size_t k = 0; k < tokens[i].size(); ++k) out[4 + 4 * n + 4 * word + k] = uint8_t(tokens[i][k]);
    word += words(tokens[i].size());
  }
  return out;
}

WhereRead decode_view_where(const uint8_t* note, size_t size, std::vector<std::string>& tokens) {
  tokens.clear();
  if (size < 4) return WhereRead::Damaged;
  const int n = rd16s(note), w = rd16s(note + 2);
  if (int64_t(n) + 4 * int64_t(w) > kMaxWhere) return WhereRead::TooLarge;
  if (n < 0 || w < 0 || n > kMaxWhereTokens) return WhereRead::Damaged;
  const size_t text_at = 4 + 4 * size_t(n);
  // This also proves that both index arrays lie inside the note before the loop reads them.
  if (text_at + 4 * size_t(w) > size) return WhereRead::Damaged;
  for (int i = 0; i < n; ++i) {
    const int start = rd16s(note + 4 + 2 * i);
    const int len = rd16s(note + 4 + 2 * n + 2 * i);
    // The start is tested first because start - 1 would wrap as size_t. With w = 2, start 2 and
    // length 4 just fit, while length 5 would end at byte 9 of 8.
    if (start < 1 || len < 0 || 4 * size_t(start - 1) + size_t(len) > 4 * size_t(w)) return WhereRead::Damaged;
    tokens.emplace_back(reinterpret_cast<const char*>(note + text_at + 4 * size_t(start - 1)), size_t(len));
  }
  return WhereRead::Ok;
}

}  // namespace zent
