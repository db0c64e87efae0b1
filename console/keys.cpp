/*
 * Turns key names, typed characters and terminal escape sequences into 16-bit key codes, and codes
 * back into names. Parallel tables indexed by BaseKey give the codes for plain, Ctrl and Alt; a
 * shorter one covers Shift with the function keys. Key scripts and terminal bytes take the same
 * route: a named key or sequence is reduced to a base key plus modifier bits for key_code, while
 * an ordinary character becomes a CP437 byte for char_key_code. Nothing is remembered between
 * calls, so bytes answered with NeedMore have to be presented again with more behind them.
 */
#include "console/keys.h"

#include <array>
#include <cctype>

#include "console/cp437.h"

namespace zent {

namespace {

// The first 21 BaseKey values, Esc to Bksp, index these arrays directly, so the enum and the
// columns must change together. Three groups of 21 plus ten Shift codes make the 73 of
// kSpecialKeyCount.
constexpr size_t kGroupKeys = 21;
constexpr std::array<const char*, kGroupKeys> kNames = {
    "[ESC]", "[Enter]", "[F1]", "[F2]", "[F3]", "[F4]", "[F5]", "[F6]", "[F7]", "[F8]", "[F9]",
    "[F10]", "[Home]", "[End]", "[Up]", "[Down]", "[PgUp]", "[PgDn]", "[Left]", "[Right]", "[Bksp]"};

constexpr std::array<uint16_t, kGroupKeys> kPlain = {
    0x011B, 0x1C0D, 0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000, 0x4100, 0x4200, 0x4300,
    0x4400, 0x4700, 0x4F00, 0x4800, 0x5000, 0x4900, 0x5100, 0x4B00, 0x4D00, 0x0E08};
// Esc, Up and Down repeat their plain codes here, so a lookup needs no test for a missing variant.
constexpr std::array<uint16_t, kGroupKeys> kCtrl = {
    0x011B, 0x1C0A, 0x5E00, 0x5F00, 0x6000, 0x6100, 0x6200, 0x6300, 0x6400, 0x6500, 0x6600,
    0x6700, 0x7700, 0x7500, 0x4800, 0x5000, 0x8400, 0x7600, 0x7300, 0x7400, 0x0E7F};
// Only F1 to F10 differ from the plain row.
constexpr std::array<uint16_t, kGroupKeys> kAlt = {
    0x011B, 0x1C0D, 0x6800, 0x6900, 0x6A00, 0x6B00, 0x6C00, 0x6D00, 0x6E00, 0x6F00, 0x7000,
    0x7100, 0x4700, 0x4F00, 0x4800, 0x5000, 0x4900, 0x5100, 0x4B00, 0x4D00, 0x0E08};
// Starts at F1, so the index is the base key's value less 2.
constexpr std::array<uint16_t, 10> kShift = {0x5400, 0x5500, 0x5600, 0x5700, 0x5800,
                                             0x5900, 0x5A00, 0x5B00, 0x5C00, 0x5D00};
constexpr std::array<const char*, 4> kPrefix = {"", "[Ctrl]", "[Alt]", "[Shift]"};

bool is_fkey(size_t i) { return i >= 2 && i <= 11; }

}  // namespace

// Lays the groups end to end: 0 to 20 plain, 21 to 41 Ctrl, 42 to 62 Alt, 63 to 72 Shift. Past the
// end it gives 0, which key_waiting uses for no key.
uint16_t special_key_code(size_t index) {
  if (index < kGroupKeys) return kPlain[index];
  if (index < 2 * kGroupKeys) return kCtrl[index - kGroupKeys];
  if (index < 3 * kGroupKeys) return kAlt[index - 2 * kGroupKeys];
  if (index < kSpecialKeyCount) return kShift[index - 3 * kGroupKeys];
  return 0;
}

// Ctrl with Up has the plain code 4800h, so it is found at index 14 and named [Up]. Ins, Del and
// Tab are not in the table and give an empty name.
std::string special_key_name(uint16_t code) {
  for (size_t i = 0; i < kSpecialKeyCount; ++i) {
    if (special_key_code(i) != code) continue;
    // The Shift group is ten long and starts at F1, so it needs its own arithmetic: 5500h is at
    // index 64, group 3, key 2 + 1 = 3, hence [Shift][F2].
    const size_t group = i < 3 * kGroupKeys ? i / kGroupKeys : 3;
    const size_t key = group < 3 ? i % kGroupKeys : 2 + (i - 3 * kGroupKeys);
    return std::string(kPrefix[group]) + kNames[key];
  }
  return "";
}

uint16_t key_code(BaseKey key, unsigned mods) {
  // Ins, Del and Tab lie past the 21 columns and must be settled before the enum value serves as
  // an index.
  switch (key) {
    case BaseKey::Ins: return KEY_INS;
    case BaseKey::Del: return KEY_DEL;
    case BaseKey::Tab: return (mods & MOD_SHIFT) ? KEY_SHIFT_TAB : KEY_TAB;
    default: break;
  }
  const auto i = size_t(key);
  if (mods & MOD_CTRL) return kCtrl[i];
  if (mods & MOD_ALT) return kAlt[i];
  if ((mods & MOD_SHIFT) && is_fkey(i)) return kShift[i - 2];
  return kPlain[i];
}

uint16_t char_key_code(uint8_t c) {
  switch (c) {
    case 0x08: return 0x0E08;
    case 0x09: return 0x0F09;
    case 0x0A: return 0x1C0A;
    case 0x0D: return 0x1C0D;
    case 0x1B: return 0x011B;
    case 0x20: return 0x3920;
    case 0x7F: return 0x0E7F;
    // The scan byte stays 0: 'A' gives 0041h.
    default: return c;
  }
}

uint16_t alt_char_code(uint8_t c) {
  // Scan codes of the letter keys, A to Z, and of the digit row.
  static constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  // The scan code fills the high byte and the character byte is 0, so 'a' and 'A' both give 1E00h.
  if (std::isalpha(c)) return uint16_t(kLetters[std::toupper(c) - 'A'] << 8);
  // '1' gives 7800h and '9' gives 8000h; '0' comes after 9, at 8100h.
  if (c >= '1' && c <= '9') return uint16_t((0x78 + (c - '1')) << 8);
  if (c == '0') return 0x8100;
  return 0;
}

// ---- key scripts ------------------------------------------------------------------

namespace {

bool name_is(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  // Both strings must end together, or F1 would match the start of F10.
  return i == a.size() && !b[i];
}

bool base_key_by_name(std::string_view name, BaseKey& out) {
  static constexpr std::pair<const char*, BaseKey> kBase[] = {
      {"ESC", BaseKey::Esc},   {"Enter", BaseKey::Enter}, {"F1", BaseKey::F1},
      {"F2", BaseKey::F2},     {"F3", BaseKey::F3},       {"F4", BaseKey::F4},
      {"F5", BaseKey::F5},     {"F6", BaseKey::F6},       {"F7", BaseKey::F7},
      {"F8", BaseKey::F8},     {"F9", BaseKey::F9},       {"F10", BaseKey::F10},
      {"Home", BaseKey::Home}, {"End", BaseKey::End},     {"Up", BaseKey::Up},
      {"Down", BaseKey::Down}, {"PgUp", BaseKey::PgUp},   {"PgDn", BaseKey::PgDn},
      {"Left", BaseKey::Left}, {"Right", BaseKey::Right}, {"Bksp", BaseKey::Bksp},
      {"Ins", BaseKey::Ins},   {"Del", BaseKey::Del},     {"Tab", BaseKey::Tab}};
  for (const auto& [n, k] : kBase)
    if (name_is(name, n)) {
      out = k;
      return true;
    }
  return false;
}

}  // namespace

// Makes one pass in which modifiers and [Ahead] gather until a key takes them. Keys are appended
// as they are found, so after a failure out still holds those before the error; script_more parses
// into a temporary vector for that reason.
bool parse_key_script(std::string_view text, std::vector<ScriptKey>& out, std::string& error) {
  unsigned mods = MOD_NONE;
  bool ahead = false;
  size_t i = 0;
  // Every key uses up the pending marks: [Ctrl][F1][F2] gives 5E00h, then 3C00h. The ahead flag
  // that [Break] brings itself is kept.
  auto emit = [&](ScriptKey k) {
    k.ahead = k.ahead || ahead;
    out.push_back(k);
    mods = MOD_NONE;
    ahead = false;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    // Must be tested before the bracketed names, or the second '[' would be read as part of a
    // name.
    if (c == '[' && i + 1 < text.size() && text[i + 1] == '[') {
      emit(ScriptKey{'[', false, false});
      i += 2;
      continue;
    }
    if (c == '[') {
      const size_t close = text.find(']', i + 1);
      if (close == std::string_view::npos) {
        error = "key script: '[' without ']' (write [[ for a '[')";
        return false;
      }
      const std::string_view name = text.substr(i + 1, close - i - 1);
      i = close + 1;
      BaseKey base;
      if (name_is(name, "Ctrl")) mods |= MOD_CTRL;
      else if (name_is(name, "Alt")) mods |= MOD_ALT;
      else if (name_is(name, "Shift")) mods |= MOD_SHIFT;
      else if (name_is(name, "Ahead")) ahead = true;
      else if (name_is(name, "Break")) emit(ScriptKey{KEY_ESC, true, true});
      else if (base_key_by_name(name, base)) emit(ScriptKey{key_code(base, mods), false, false});
      else {
        error = "key script: unknown key name [" + std::string(name) + "]";
        return false;
      }
      continue;
    }
    char32_t u;
    size_t n = decode_utf8(text.substr(i), u);
    if (n == 0) n = text.size() - i;  // a cut sequence at the end
    const int b = n > 0 && u != 0xFFFD ? unicode_to_cp437(u) : -1;
    if (b < 0) {
      error = "key script: a character that the PC keyboard cannot type";
      return false;
    }
    i += n;
    uint16_t code = char_key_code(uint8_t(b));
    // Ctrl keeps the low five bits of the capital letter: 's' becomes 53h, then 13h, which is
    // KEY_CTRL_S. Translating the result again gives [Ctrl]m the code of Enter, 1C0Dh. A modifier
    // with no variant for the character is dropped.
    if ((mods & MOD_CTRL) && std::isalpha(b)) code = char_key_code(uint8_t(std::toupper(b) & 0x1F));
    else if ((mods & MOD_ALT) && alt_char_code(uint8_t(b))) code = alt_char_code(uint8_t(b));
    emit(ScriptKey{code, false, false});
  }
  if (mods != MOD_NONE || ahead) {
    error = "key script: a modifier or [Ahead] at the end names no key";
    return false;
  }
  return true;
}

// ---- terminal sequences -----------------------------------------------------------

namespace {

DecodedKey key(size_t used, uint16_t code) { return DecodedKey{DecodedKey::Key, used, code, false}; }
DecodedKey skip(size_t used) { return DecodedKey{DecodedKey::Skip, used, 0, false}; }
DecodedKey need_more() { return DecodedKey{DecodedKey::NeedMore, 0, 0, false}; }

// xterm modifier parameter: 1 + (shift 1, alt 2, ctrl 4; meta 8 counts as alt).
unsigned mods_from_param(int p) {
  // A missing parameter arrives as 0. 5 leaves bits 4, Ctrl; 6 leaves bits 5, Shift and Ctrl.
  if (p < 2) return MOD_NONE;
  const int bits = p - 1;
  unsigned m = MOD_NONE;
  if (bits & 1) m |= MOD_SHIFT;
  if (bits & (2 | 8)) m |= MOD_ALT;
  if (bits & 4) m |= MOD_CTRL;
  return m;
}

// Final letters common to the ESC [ and ESC O forms.
bool letter_key(char f, BaseKey& out) {
  switch (f) {
    case 'A': out = BaseKey::Up; return true;
    case 'B': out = BaseKey::Down; return true;
    case 'C': out = BaseKey::Right; return true;
    case 'D': out = BaseKey::Left; return true;
    case 'H': out = BaseKey::Home; return true;
    case 'F': out = BaseKey::End; return true;
    case 'P': out = BaseKey::F1; return true;
    case 'Q': out = BaseKey::F2; return true;
    case 'R': out = BaseKey::F3; return true;
    case 'S': out = BaseKey::F4; return true;
    default: return false;
  }
}

// Numbers sent before a final '~'. Terminals differ on Home and End, so each has two; 16 is a gap
// between F5 and F6.
bool tilde_key(int n, BaseKey& out) {
  switch (n) {
    case 1: case 7: out = BaseKey::Home; return true;
    case 2: out = BaseKey::Ins; return true;
    case 3: out = BaseKey::Del; return true;
    case 4: case 8: out = BaseKey::End; return true;
    case 5: out = BaseKey::PgUp; return true;
    case 6: out = BaseKey::PgDn; return true;
    case 11: out = BaseKey::F1; return true;
    case 12: out = BaseKey::F2; return true;
    case 13: out = BaseKey::F3; return true;
    case 14: out = BaseKey::F4; return true;
    case 15: out = BaseKey::F5; return true;
    case 17: out = BaseKey::F6; return true;
    case 18: out = BaseKey::F7; return true;
    case 19: out = BaseKey::F8; return true;
    case 20: out = BaseKey::F9; return true;
    case 21: out = BaseKey::F10; return true;
    default: return false;
  }
}

// ESC [ ... : parameters (digits and ';') and one final byte.
DecodedKey decode_csi(std::string_view s, bool final) {
  size_t i = 2;
  if (i < s.size() && s[i] == '[') {  // Linux console: ESC [ [ A .. E = F1 .. F5
    if (i + 1 >= s.size()) return final ? key(1, KEY_ESC) : need_more();
    const char f = s[i + 1];
    if (f >= 'A' && f <= 'E') return key(4, key_code(BaseKey(int(BaseKey::F1) + (f - 'A')), MOD_NONE));
    return skip(4);
  }
  int params[4] = {0, 0, 0, 0};
  int np = 0;
  bool any = false;
  // Stops at the first byte that is no parameter or intermediate. '$' also stops it, because rxvt
  // ends a sequence with it.
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      // Surplus digits and parameters after the fourth are dropped, which keeps the index and the
      // value in range on any input.
      if (np < 4 && params[np] < 10000) params[np] = params[np] * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      ++np;
      any = true;
    } else if (c != '$' && ((c >= 0x20 && c <= 0x2F) || c == '<' || c == '=' || c == '>' || c == '?')) {
      // intermediate or private bytes: part of the sequence
    } else {
      break;
    }
  }
  if (i >= s.size()) {
    // Too long to be a key: give up on it rather than wait for ever.
    if (!final && i < 32) return need_more();
    // Only the ESC is used up; the bytes behind it are decoded as typed characters by later calls.
    return key(1, KEY_ESC);
  }
  const char f = s[i];
  const size_t used = i + 1;
  // The offending byte is left for the next call: in ESC [ 1 ESC three bytes are skipped and the
  // second ESC starts a new key.
  if (f != '$' && (uint8_t(f) < 0x40 || uint8_t(f) > 0x7E)) return skip(i);  // not a sequence
  BaseKey base;
  const int mod_param = np >= 1 ? params[1] : 0;
  if (f == 'Z') return key(used, KEY_SHIFT_TAB);
  if (letter_key(f, base)) {
    // ESC [ 1 ; m X, or ESC [ m X on some terminals.
    const int m = np >= 1 ? mod_param : (any ? params[0] : 0);
    // ESC [ 5 C has no ';', so its 5 is the modifier: Ctrl with Right, 7400h.
    return key(used, key_code(base, mods_from_param(m)));
  }
  if (f == '~' || f == '^' || f == '$' || f == '@') {
    // ESC [ 15 ; 5 ~ has the key in the first parameter and the modifier in the second: F5 with
    // Ctrl, 6200h.
    if (!tilde_key(params[0], base)) return skip(used);
    unsigned mods = mods_from_param(mod_param);
    if (f == '^') mods |= MOD_CTRL;           // rxvt: Ctrl
    if (f == '$') mods |= MOD_SHIFT;          // rxvt: Shift
    if (f == '@') mods |= MOD_CTRL | MOD_SHIFT;
    return key(used, key_code(base, mods));
  }
  return skip(used);
}

// ESC O X: application-mode cursor keys and F1-F4, with an optional modifier digit.
DecodedKey decode_ss3(std::string_view s, bool final) {
  size_t i = 2;
  int m = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i < 6) m = m * 10 + (s[i++] - '0');
  // As in decode_csi, an unfinished sequence gives up its ESC alone once no more bytes are due.
  if (i >= s.size()) return final ? key(1, KEY_ESC) : need_more();
  const char f = s[i];
  BaseKey base;
  // ESC O 5 P is Ctrl with F1, 5E00h.
  if (letter_key(f, base)) return key(i + 1, key_code(base, mods_from_param(m)));
  switch (f) {  // rxvt: Ctrl with the cursor keys
    case 'a': return key(i + 1, key_code(BaseKey::Up, MOD_CTRL));
    case 'b': return key(i + 1, key_code(BaseKey::Down, MOD_CTRL));
    case 'c': return key(i + 1, key_code(BaseKey::Right, MOD_CTRL));
    case 'd': return key(i + 1, key_code(BaseKey::Left, MOD_CTRL));
    case 'M': return key(i + 1, KEY_ENTER);  // keypad Enter
    default: return skip(i + 1);
  }
}

}  // namespace

// Sorts by the first byte. The '[' and 'O' tests come before the Alt test, so ESC O opens a
// sequence while ESC o is Alt with O, 1800h.
DecodedKey decode_terminal_key(std::string_view s, bool final) {
  if (s.empty()) return need_more();
  const auto b = uint8_t(s[0]);
  if (b == 0x1B) {
    if (s.size() == 1) return final ? key(1, KEY_ESC) : need_more();
    if (s[1] == '[') return decode_csi(s, final);
    if (s[1] == 'O') return decode_ss3(s, final);
    const auto c = uint8_t(s[1]);
    if (const uint16_t alt = alt_char_code(c)) return key(2, alt);  // Alt with a letter or digit
    if (c == 0x0D) return key(2, KEY_ENTER);
    if (c == 0x7F || c == 0x08) return key(2, KEY_BKSP);
    // The second byte is kept, so ESC ESC yields [ESC] and leaves the other ESC to be decoded.
    return key(1, KEY_ESC);
  }
  // Carries the code of [ESC] as well as the break mark.
  if (b == 0x03) return DecodedKey{DecodedKey::Key, 1, KEY_ESC, true};
  // Terminals send either byte for Backspace, so both give the plain key.
  if (b == 0x7F || b == 0x08) return key(1, KEY_BKSP);
  // Code 0 would read as no key.
  if (b == 0x00) return skip(1);
  if (b < 0x80) return key(1, char_key_code(b));
  char32_t u;
  const size_t n = decode_utf8(s, u);
  if (n == 0) return final ? skip(s.size()) : need_more();
  const int c = u == 0xFFFD ? -1 : unicode_to_cp437(u);
  // The character is skipped at its full length, so decoding moves on.
  if (c < 0) return skip(n);
  return key(n, char_key_code(uint8_t(c)));
}

}  // namespace zent
