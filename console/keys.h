// Key codes as the PC BIOS gave them: low byte the character, high byte the scan code;
// extended keys have low byte 0. The table of special keys and their names, the
// translation of a typed character, key scripts and terminal escape sequences.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

constexpr uint16_t KEY_ESC = 0x011B;
constexpr uint16_t KEY_ENTER = 0x1C0D;
constexpr uint16_t KEY_CTRL_ENTER = 0x1C0A;
constexpr uint16_t KEY_BKSP = 0x0E08;
constexpr uint16_t KEY_CTRL_BKSP = 0x0E7F;
constexpr uint16_t KEY_TAB = 0x0F09;
constexpr uint16_t KEY_SHIFT_TAB = 0x0F00;
constexpr uint16_t KEY_SPACE = 0x3920;
constexpr uint16_t KEY_F1 = 0x3B00;
constexpr uint16_t KEY_F10 = 0x4400;
constexpr uint16_t KEY_HOME = 0x4700;
constexpr uint16_t KEY_UP = 0x4800;
constexpr uint16_t KEY_PGUP = 0x4900;
constexpr uint16_t KEY_LEFT = 0x4B00;
constexpr uint16_t KEY_RIGHT = 0x4D00;
constexpr uint16_t KEY_END = 0x4F00;
constexpr uint16_t KEY_DOWN = 0x5000;
constexpr uint16_t KEY_PGDN = 0x5100;
constexpr uint16_t KEY_INS = 0x5200;
constexpr uint16_t KEY_DEL = 0x5300;
constexpr uint16_t KEY_CTRL_S = 0x0013;

// The 73 special keys: four groups (plain, [Ctrl], [Alt], [Shift]) in search order.
constexpr size_t kSpecialKeyCount = 73;
uint16_t special_key_code(size_t index);
// The name of a key of the table ("[F1]", "[Ctrl][F1]", "[Shift][F10]"); the first group
// that holds the code wins. "" when the code is not in the table.
std::string special_key_name(uint16_t code);

// Modifiers of a key read from a terminal or named in a key script.
enum KeyMod : unsigned { MOD_NONE = 0, MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4 };
// The base keys of the table, by their plain-group names without brackets.
enum class BaseKey { Esc, Enter, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, Home, End, Up, Down,
                     PgUp, PgDn, Left, Right, Bksp, Ins, Del, Tab };
// The code of a base key with modifiers: the table's group for the modifier (Ctrl before Alt
// before Shift), the plain code where the table has no such variant.
uint16_t key_code(BaseKey key, unsigned mods);

// The code for a character read from the keyboard (the BIOS translation of the Part):
// 08h -> 0E08h, 09h -> 0F09h, 0Ah -> 1C0Ah, 0Dh -> 1C0Dh, 1Bh -> 011Bh, 20h -> 3920h,
// 7Fh -> 0E7Fh, any other character c -> c.
uint16_t char_key_code(uint8_t c);
// Alt with a letter or digit: the extended code of that key; 0 for other characters.
uint16_t alt_char_code(uint8_t c);

// One key of a key script.
struct ScriptKey {
  uint16_t code = 0;
  bool ahead = false;  // typed ahead: key_waiting reports it before it is read
  bool brk = false;    // Ctrl-Break
};

// Parses key script text (UTF-8): characters stand for themselves (typed as CP437), names in
// brackets for keys ("[Enter]", "[Ctrl][F1]", case ignored), "[[" for "[". Line ends are not
// keys. "[Ahead]" marks the next key as typed ahead; "[Break]" is Ctrl-Break. False with a
// message on an unknown name or a character outside CP437.
bool parse_key_script(std::string_view text, std::vector<ScriptKey>& out, std::string& error);

// Decoding of the bytes a terminal sends.
struct DecodedKey {
  enum Status { Key, NeedMore, Skip } status = Skip;
  size_t used = 0;     // bytes consumed (Key, Skip)
  uint16_t code = 0;   // for Key
  bool brk = false;    // Ctrl-C: Ctrl-Break
};
// Decodes the first key in `bytes`. NeedMore when the bytes may be the start of a longer
// sequence; with `final` (no more bytes came within the escape delay) the bytes are taken as
// they are, so a lone ESC is [ESC]. Unknown sequences are skipped whole.
DecodedKey decode_terminal_key(std::string_view bytes, bool final);

}  // namespace zent
