/*
 * Turns clear passwords into stored bytes and back, and compares them. Each character is moved to
 * another range and XORed with the low byte of the key word for its position, so both directions
 * need the same key and the same positions. Comparison works on clear text: a stored field that is
 * not all blanks is unscrambled first, and the local clear buffer is wiped once the Secret is set.
 */
#include "security/scramble.h"

#include <cstring>

namespace zent {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint8_t fold(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

// The volatile pointer keeps the compiler from dropping these writes to a buffer that is not read
// again.
void wipe(uint8_t* p, size_t n) {
  volatile uint8_t* v = p;
  for (size_t i = 0; i < n; ++i) v[i] = 0;
}

}  // namespace

std::optional<PasswordKey> parse_password_key(std::string_view text) {
  PasswordKey key{};
  size_t word = 0, at = 0;
  while (true) {
    // Reached with eight words only after another comma, so a ninth word or a trailing comma is
    // refused before key is written out of range.
    if (word == key.size()) return std::nullopt;
    if (text.substr(at, 2) == "0x" || text.substr(at, 2) == "0X") at += 2;
    uint32_t v = 0;
    size_t digits = 0;
    for (; at < text.size() && hex_digit(text[at]) >= 0; ++at, ++digits) {
      v = v * 16 + uint32_t(hex_digit(text[at]));
      // Tested at each digit, so v cannot wrap however long the text is; leading zeros, as in
      // 00012, pass.
      if (v > 0xFFFF) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    key[word++] = uint16_t(v);
    if (at == text.size()) break;
    if (text[at] != ',') return std::nullopt;
    ++at;
  }
  if (word != key.size()) return std::nullopt;
  return key;
}

uint8_t scramble_char(const PasswordKey& key, size_t i, uint8_t c) {
  // 32..63 go to 0..31, 64..95 to 96..127 and 96..127 to 64..95: 'A' (65) gives 97, which
  // unscramble_char takes back to 65.
  const uint8_t shifted = (c < 64 || c >= 96) ? uint8_t(c - 32) : uint8_t(c + 32);
  return uint8_t(shifted ^ uint8_t(key[i % key.size()]));
}

uint8_t unscramble_char(const PasswordKey& key, size_t i, uint8_t s) {
  const uint8_t x = uint8_t(s ^ uint8_t(key[i % key.size()]));
  return (x >= 96 && x < 128) ? uint8_t(x - 32) : uint8_t(x + 32);
}

void password_scramble(const PasswordKey& key, std::string_view clear, uint8_t out[8]) {
  for (size_t i = 0; i < kPasswordLength; ++i)
    out[i] = scramble_char(key, i, i < clear.size() ? uint8_t(clear[i]) : uint8_t(' '));
}

Secret password_unscramble(const PasswordKey& key, const uint8_t* scrambled, size_t n) {
  uint8_t clear[kPasswordLength];
  if (n > kPasswordLength) n = kPasswordLength;
  for (size_t i = 0; i < n; ++i) clear[i] = unscramble_char(key, i, scrambled[i]);
  Secret s;
  s.set(std::string_view(reinterpret_cast<const char*>(clear), n));
  wipe(clear, sizeof clear);
  return s;
}

bool password_text_valid(std::string_view clear) {
  if (clear.size() > kPasswordLength) return false;
  for (char ch : clear) {
    const uint8_t c = uint8_t(ch);
    if (c < 32 || c > 126) return false;
  }
  return true;
}

bool same_password(std::string_view a, std::string_view b) {
  uint8_t diff = 0;
  for (size_t i = 0; i < kPasswordLength; ++i) {
    const uint8_t ca = i < a.size() ? fold(uint8_t(a[i])) : uint8_t(' ');
    const uint8_t cb = i < b.size() ? fold(uint8_t(b[i])) : uint8_t(' ');
    diff |= uint8_t(ca ^ cb);
  }
  return diff == 0;
}

bool is_no_password(std::string_view clear) { return same_password(clear, "NONE") || same_password(clear, ""); }

bool stored_is_no_password(const PasswordKey& key, const uint8_t field[8]) {
  static constexpr uint8_t kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // Blanks are recognised as stored, since unscrambling would XOR them with the key first.
  if (std::memcmp(field, kBlanks, 8) == 0) return true;
  const Secret clear = password_unscramble(key, field, kPasswordLength);
  return is_no_password(clear.view());
}

}  // namespace zent
