// Text for the terminal: bytes that are not printable ASCII shown as \xNN (a backslash as
// \\, a tab as \t), so every listed value stays on one line and keeps every byte visible.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zent::zdb {

std::string printable(std::string_view bytes);
// An 8-byte catalog name without its trailing blanks (cut at a NUL), printable.
std::string name_text(const uint8_t* field);
std::string hex_bytes(const uint8_t* p, size_t n);

}  // namespace zent::zdb
