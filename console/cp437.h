// Code page 437: the PC text-mode character set, to and from Unicode and UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zent {

// The glyph of every byte, control range included (00h shows as a blank).
char32_t cp437_to_unicode(uint8_t c);
// The byte whose glyph is `u`, or -1 when CP437 has none.
int unicode_to_cp437(char32_t u);

void append_utf8(std::string& out, char32_t u);
// CP437 bytes as UTF-8 text.
std::string cp437_to_utf8(std::string_view bytes);

// Decodes one UTF-8 sequence at the start of `s`: its length (0 when `s` holds only the start
// of a sequence that may still be completed), and the code point (U+FFFD for a malformed byte,
// which then counts as one byte).
size_t decode_utf8(std::string_view s, char32_t& out);

}  // namespace zent
