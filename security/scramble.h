// The stored form of passwords: 8 characters, blank-filled, each shifted and combined with
// one word of the key table. The same table serves the database files, the password
// literals of compiled code and the definition dump; users whose files come from another
// installation set that installation's table (--password-key).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "values/settings.h"

namespace zent {

using PasswordKey = std::array<uint16_t, 8>;

// The engine's own table, used when no --password-key is given.
inline constexpr PasswordKey kDefaultPasswordKey = {0x5A3C, 0x1E97, 0x6B21, 0x0D58,
                                                    0x73C4, 0x2F86, 0x49E3, 0x360B};

constexpr size_t kPasswordLength = 8;

// "W0,W1,...,W7": eight hexadecimal 16-bit words (an optional 0x each); nothing else.
std::optional<PasswordKey> parse_password_key(std::string_view text);

// One character, position i (0..7), scrambled and back. Only 32..126 round-trip.
uint8_t scramble_char(const PasswordKey& key, size_t i, uint8_t c);
uint8_t unscramble_char(const PasswordKey& key, size_t i, uint8_t s);

// The 8-byte stored form of a clear password: its first 8 characters, blank-filled.
void password_scramble(const PasswordKey& key, std::string_view clear, uint8_t out[8]);
// The clear text of scrambled bytes (a stored field of 8, or a literal of fewer).
Secret password_unscramble(const PasswordKey& key, const uint8_t* scrambled, size_t n);

// Whether a password text is acceptable: at most 8 characters, each 32..126.
bool password_text_valid(std::string_view clear);

// Password equality: the first 8 characters, a-z as A-Z, trailing blanks ignored. Runs over
// all 8 positions whatever the texts (no early exit).
bool same_password(std::string_view a, std::string_view b);
// "NONE" in any letter case, with or without trailing blanks; empty counts too.
bool is_no_password(std::string_view clear);
// A stored field that stands for no password: the stored "NONE", or 8 blanks.
bool stored_is_no_password(const PasswordKey& key, const uint8_t field[8]);

}  // namespace zent
