// The stored condition of a view (the VIEWWHER note): its text as tokens.
//
//   0        i16  n, the number of tokens (at most 128)
//   2        i16  w, the number of 4-byte words of token text
//   4        n x i16  the 1-based word at which each token's text starts
//   4 + 2n   n x i16  each token's length in bytes
//   4 + 4n   w x 4    the texts one after the other, each padded with blanks to 4 bytes
//
// n + 4 x w may not pass 3000.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

constexpr int kMaxWhere = 3000;
constexpr int kMaxWhereTokens = 128;

// Blanks separate tokens; a token that begins with a double quote runs to the next one (or
// the end) and is kept without the quotes; one that begins with "(" runs to its closing
// parenthesis and keeps both; any other runs to the next blank. At most 128 tokens.
std::vector<std::string> tokenize_condition(std::string_view text);
// Each token and one blank; a token with a blank in it is quoted unless it is a group.
std::string rebuild_condition(const std::vector<std::string>& tokens);

std::vector<uint8_t> encode_view_where(const std::vector<std::string>& tokens);
// n + 4 x w of a stored form.
int view_where_size(const std::vector<std::string>& tokens);

enum class WhereRead { Ok, TooLarge, Damaged };
// Reads a note: TooLarge when n + 4 x w passes 3000 (checked first), Damaged when it is
// shorter than its counts say or a token lies outside its text.
WhereRead decode_view_where(const uint8_t* note, size_t size, std::vector<std::string>& tokens);

}  // namespace zent
