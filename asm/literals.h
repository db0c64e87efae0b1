// Literal values as the literal instructions carry them inline: the type word, then the
// payload laid out as values are (text: length word, characters, a zero pad byte when odd).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zent::asmb {

// Type keyword ("integer", ..., "note", any letter case) to its type code 1-8, or 0.
int literal_type_by_name(std::string_view word);
const char* literal_type_name(int type);

std::vector<uint8_t> literal_fixed4(int type, int32_t v);  // INTEGER, DATE, TIME
std::vector<uint8_t> literal_real(float v);
std::vector<uint8_t> literal_double(double v);
std::vector<uint8_t> literal_currency(int64_t scaled);  // amount times 10^places, |scaled| < 1e16
std::vector<uint8_t> literal_text(int type, std::string_view chars);  // TEXT or NOTE
std::vector<uint8_t> literal_null(int type);

// Reads a decimal such as "12.34" scaled by 10^places; nullopt with `why` when it does not fit.
std::optional<int64_t> parse_currency(std::string_view text, int places, std::string& why);
// Reads "hh:mm:ss" (or "hh:mm") as seconds since midnight.
std::optional<int32_t> parse_time_of_day(std::string_view text);

// The source form ("integer 5", "text \"AB\"", "currency 12.34", ...) of inline literal bytes,
// or nullopt when they are not exactly what that form assembles to.
std::optional<std::string> literal_source(const uint8_t* bytes, size_t n);

}  // namespace zent::asmb
