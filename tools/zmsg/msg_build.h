// Builds a message file (80-byte records addressed through the engine's message index)
// from a text source of numbered messages.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

// Source: lines "NUMBER TEXT" (UTF-8, written as CP437), "+ TEXT" continuing the message before
// on a second line, "help L TEXT" for help line L of the form screens (1-70, at most 78 characters), "#" comments and empty lines. Every number of the index needs a text; a text
// holds at most 79 characters, uses "$" only before a digit 1-8, and a continuation needs the
// next record to be free. On failure `errors` holds one "LINE: message" per problem (a missing text at the
// source's last line).
bool build_message_file(std::string_view source, std::vector<uint8_t>& out, std::string& errors);

}  // namespace zent
