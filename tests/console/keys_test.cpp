/*
 * Checks how keys are turned into 16-bit codes and names, from three sources: single characters,
 * key scripts and the byte sequences of a terminal. A code has the BIOS form, with the scan code
 * in the high byte and the character in the low byte. The same key must give the same code
 * whichever way it comes in, as Ctrl+Left gives 0x7300 from a script and from a terminal. The
 * tests run the functions on tables of cases and need no engine.
 */
#include <gtest/gtest.h>

#include <set>

#include "console/keys.h"

namespace zent {
namespace {

// ESC is in the Ctrl and Alt groups too, but the name comes from the first group that holds the
// code, so it is plain [ESC]. The last three codes, Ins, the letter A and Tab, have no name and
// give an empty string.
TEST(KeyTable, NamesFollowTheGroupsAndTheFirstGroupWins) {
  const std::pair<uint16_t, const char*> cases[] = {
      {0x011B, "[ESC]"},        {0x1C0D, "[Enter]"},       {0x1C0A, "[Ctrl][Enter]"},
      {0x3B00, "[F1]"},         {0x4400, "[F10]"},         {0x5E00, "[Ctrl][F1]"},
      {0x6700, "[Ctrl][F10]"},  {0x6800, "[Alt][F1]"},     {0x7100, "[Alt][F10]"},
      {0x5400, "[Shift][F1]"},  {0x5D00, "[Shift][F10]"},  {0x4800, "[Up]"},
      {0x7700, "[Ctrl][Home]"}, {0x8400, "[Ctrl][PgUp]"},  {0x7600, "[Ctrl][PgDn]"},
      {0x7300, "[Ctrl][Left]"}, {0x0E08, "[Bksp]"},        {0x0E7F, "[Ctrl][Bksp]"},
      {0x4F00, "[End]"},        {0x7500, "[Ctrl][End]"},
      {0x5200, ""},             {0x0041, ""},              {0x0F09, ""},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(special_key_name(code), name) << std::hex << code;
}

TEST(KeyTable, HoldsSeventyThreeCodesWithFiftyNineDistinct) {
  std::set<uint16_t> distinct;
  for (size_t i = 0; i < kSpecialKeyCount; ++i) distinct.insert(special_key_code(i));
  // An index one past the end gives 0.
  EXPECT_EQ(special_key_code(kSpecialKeyCount), 0);
  // Ctrl repeats ESC, Up and Down; Alt repeats ESC, Enter, the eight cursor keys and Bksp.
  EXPECT_EQ(distinct.size(), 73u - 3 - 11);
}

// Characters with a key of their own get its scan code: a blank becomes 0x3920, not 0x0020, so
// comparing a code with ' ' fails. Letters and characters such as 0x81 keep a zero high byte.
TEST(KeyTable, CharacterTranslation) {
  const std::pair<uint8_t, uint16_t> cases[] = {{0x08, 0x0E08}, {0x09, 0x0F09}, {0x0A, 0x1C0A},
                                                {0x0D, 0x1C0D}, {0x1B, 0x011B}, {0x20, 0x3920},
                                                {0x7F, 0x0E7F}, {'a', 0x0061},  {0x13, 0x0013},
                                                {0x81, 0x0081}};
  for (const auto& [c, code] : cases) EXPECT_EQ(char_key_code(c), code) << int(c);
}

// Returns only the codes and drops the ahead and break marks. It uses EXPECT because ASSERT works
// only in functions that return void.
std::vector<uint16_t> codes(std::string_view script) {
  std::vector<ScriptKey> keys;
  std::string error;
  EXPECT_TRUE(parse_key_script(script, keys, error)) << error;
  std::vector<uint16_t> out;
  for (const ScriptKey& k : keys) out.push_back(k.code);
  return out;
}

TEST(KeyScript, CharactersNamesAndBrackets) {
  EXPECT_EQ(codes("a b"), (std::vector<uint16_t>{'a', 0x3920, 'b'}));
  // Names ignore case, and a modifier applies to the one key after it: [Ctrl][F1] is the single
  // code 0x5E00.
  EXPECT_EQ(codes("[Enter][esc][F1][Ctrl][F1][Shift][F10][Alt][F2]"),
            (std::vector<uint16_t>{0x1C0D, 0x011B, 0x3B00, 0x5E00, 0x5D00, 0x6900}));
  EXPECT_EQ(codes("[Up][Ins][Del][Bksp][Tab][Shift][Tab][Ctrl][Left]"),
            (std::vector<uint16_t>{0x4800, 0x5200, 0x5300, 0x0E08, 0x0F09, 0x0F00, 0x7300}));
  // A doubled [ stands for the character itself, and a ] outside a name is an ordinary character.
  EXPECT_EQ(codes("[[x]"), (std::vector<uint16_t>{'[', 'x', ']'}));
  EXPECT_EQ(codes("ab\ncd\r\n"), (std::vector<uint16_t>{'a', 'b', 'c', 'd'}));
  // Ctrl keeps the low five bits of the letter, so s, 0x73, gives 0x13. Alt+x has only a scan
  // code, and é is its code page 437 byte.
  EXPECT_EQ(codes("é[Ctrl]s[Alt]x"), (std::vector<uint16_t>{0x82, 0x13, 0x2D00}));
}

TEST(KeyScript, AheadAndBreakAreMarked) {
  std::vector<ScriptKey> keys;
  std::string error;
  // [Ahead] marks just the key after it, while [Break] is a key itself: it carries the ESC code
  // and counts as typed ahead.
  ASSERT_TRUE(parse_key_script("[Ahead]x[Break]y", keys, error));
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_TRUE(keys[0].ahead);
  EXPECT_TRUE(keys[1].brk && keys[1].ahead && keys[1].code == 0x011B);
  EXPECT_FALSE(keys[2].ahead);
}

TEST(KeyScript, BadScriptsAreRefusedWithAMessage) {
  // In turn: an unknown name, a bracket left open, a modifier with no key, and a character that
  // code page 437 does not have.
  for (const char* bad : {"[Nope]", "[Enter", "[Ctrl]", "€"}) {
    std::vector<ScriptKey> keys;
    std::string error;
    EXPECT_FALSE(parse_key_script(bad, keys, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// Terminals differ, so one key can have several forms: F1 is both ESC O P and ESC [ [ A. In the
// forms with a semicolon, the number after it is the modifier: 2 is Shift, 3 Alt and 5 Ctrl.
TEST(TerminalKeys, SequencesDecodeToBiosCodes) {
  const std::pair<const char*, uint16_t> cases[] = {
      {"\x1b[A", 0x4800},     {"\x1bOB", 0x5000},     {"\x1b[1;5D", 0x7300},  {"\x1b[1;5C", 0x7400},
      {"\x1b[H", 0x4700},     {"\x1b[1;5H", 0x7700},  {"\x1b[4~", 0x4F00},    {"\x1b[1;5F", 0x7500},
      {"\x1b[5~", 0x4900},    {"\x1b[5;5~", 0x8400},  {"\x1b[6;5~", 0x7600},  {"\x1b[2~", 0x5200},
      {"\x1b[3~", 0x5300},    {"\x1bOP", 0x3B00},     {"\x1b[1;5P", 0x5E00},  {"\x1b[1;2P", 0x5400},
      {"\x1b[1;3S", 0x6B00},  {"\x1b[15~", 0x3F00},   {"\x1b[21~", 0x4400},   {"\x1b[21;2~", 0x5D00},
      {"\x1b[21;5~", 0x6700}, {"\x1b[17;3~", 0x6D00}, {"\x1b[Z", 0x0F00},     {"\x1b[[A", 0x3B00},
      {"\x1b[11^", 0x5E00},   {"\x1b[2$", 0x5200},    {"\x1bOa", 0x4800},     {"\x7f", 0x0E08},
      {"\x08", 0x0E08},       {"\x09", 0x0F09},       {"\x0d", 0x1C0D},       {"\x0a", 0x1C0A},
      {" ", 0x3920},          {"x", 0x0078},          {"\xc3\xa9", 0x0082},   {"\xe2\x95\x94", 0x00C9},
      {"\x1bx", 0x2D00},      {"\x1b\x7f", 0x0E08},
  };
  for (const auto& [bytes, code] : cases) {
    const DecodedKey d = decode_terminal_key(bytes, false);
    EXPECT_EQ(d.status, DecodedKey::Key) << bytes + 1;
    // The whole sequence must be used up, or its tail would be read as typed characters.
    EXPECT_EQ(d.used, std::string_view(bytes).size()) << bytes + 1;
    EXPECT_EQ(d.code, code) << bytes + 1;
  }
}

TEST(TerminalKeys, EscapeAloneNeedsTheDelay) {
  // ESC may be the start of a longer sequence, so the decoder asks for more bytes. The second
  // argument says that no more will come, and ESC then stands for itself.
  EXPECT_EQ(decode_terminal_key("\x1b", false).status, DecodedKey::NeedMore);
  const DecodedKey d = decode_terminal_key("\x1b", true);
  EXPECT_EQ(d.status, DecodedKey::Key);
  EXPECT_EQ(d.code, KEY_ESC);
  EXPECT_EQ(decode_terminal_key("\x1b[1;5", false).status, DecodedKey::NeedMore);
  EXPECT_EQ(decode_terminal_key("\xe2\x95", false).status, DecodedKey::NeedMore);
}

TEST(TerminalKeys, CtrlCIsBreakAndUnknownInputIsSkippedWhole) {
  const DecodedKey c = decode_terminal_key("\x03", false);
  EXPECT_TRUE(c.brk);
  // The code is the same as for the ESC key; only brk tells them apart.
  EXPECT_EQ(c.code, KEY_ESC);
  const DecodedKey u = decode_terminal_key("\x1b[99~x", false);
  EXPECT_EQ(u.status, DecodedKey::Skip);
  // ESC [ 9 9 ~ is five bytes, so the x after it is left to be read as a key.
  EXPECT_EQ(u.used, 5u);
  const DecodedKey m = decode_terminal_key("\x1b[<0;3;4M", false);  // a mouse report
  EXPECT_EQ(m.status, DecodedKey::Skip);
  EXPECT_EQ(m.used, 9u);
  EXPECT_EQ(decode_terminal_key("\xe2\x82\xac", false).status, DecodedKey::Skip);  // no CP437 glyph
  // 0xFF can never begin a UTF-8 character, so it is skipped instead of waiting for more bytes.
  EXPECT_EQ(decode_terminal_key("\xff", false).status, DecodedKey::Skip);
}

}  // namespace
}  // namespace zent
