// The stored form of passwords: the key table option, the round trip of every printable
// text, the normalised comparison.
#include <gtest/gtest.h>

#include <random>

#include "security/scramble.h"
#include "engine/cli.h"

namespace zent {
namespace {

// Follows a password from its key option to its stored form and back. Eight comma-separated
// hexadecimal words become a PasswordKey, either directly or through the command line or
// environment text; that key then drives the scrambling, and the unscrambled result is checked
// against the blank-padded input. The later tests cover the comparison that ignores letter case
// and trailing blanks, the values that mean no password, and the accepted characters. The tests
// share no mutable state.
TEST(PasswordKey, ParsedFromTheOptionOrTheEnvironment) {
  const PasswordKey want = {0x1234, 0xABCD, 0x0001, 0xFFFF, 0x0, 0x7F, 0x80, 0xBEEF};
  EXPECT_EQ(parse_password_key("1234,abcd,1,FFFF,0,7f,0x80,0XBEEF"), want);
  // The refusals cover seven and nine fields, a word above 16 bits (10000 hexadecimal), an empty
  // last field, a non-hexadecimal digit, an inner blank, a bare 0x and a sign.
  for (const char* bad : {"", "1,2,3,4,5,6,7", "1,2,3,4,5,6,7,8,9", "1,2,3,4,5,6,7,10000", "1,2,3,4,5,6,7,",
                          "1,2,3,4,5,6,7,g", "1, 2,3,4,5,6,7,8", "0x,1,2,3,4,5,6,7", "-1,2,3,4,5,6,7,8"})
    EXPECT_FALSE(parse_password_key(bad)) << bad;

  Options o;
  ASSERT_EQ(parse_command_line({"zent", "--password-key", "1234,abcd,1,FFFF,0,7f,0x80,0XBEEF", "APP"}, nullptr, o).kind,
            CliResult::Run);
  EXPECT_EQ(o.password_key, want);
  Options l;
  ASSERT_EQ(parse_command_line({"/opt/APP"}, "--password-key 1,2,3,4,5,6,7,8", l).kind, CliResult::Run);
  EXPECT_EQ(l.password_key, (PasswordKey{1, 2, 3, 4, 5, 6, 7, 8}));
  for (const char* env : {"--password-key 1,2,3", "--password-key"}) {
    Options b;
    const CliResult r = parse_command_line({"/opt/APP"}, env, b);
    EXPECT_EQ(r.kind, CliResult::Error) << env;
    EXPECT_EQ(r.message.find("1,2,3"), std::string::npos) << "the refused value is not echoed";
  }
}

TEST(PasswordScramble, EveryPrintableTextRoundTripsUnderSeveralKeys) {
  const PasswordKey keys[] = {kDefaultPasswordKey, PasswordKey{}, PasswordKey{0xFFFF, 0xFF, 0x80, 0x7F, 0x20, 0x40, 0x60, 1},
                              PasswordKey{0x1234, 0xABCD, 0x0001, 0xFFFF, 0x0, 0x7F, 0x80, 0xBEEF}};
  for (const PasswordKey& key : keys) {
    // Every character at every position...
    for (size_t i = 0; i < 8; ++i)
      for (int c = 32; c <= 126; ++c) ASSERT_EQ(unscramble_char(key, i, scramble_char(key, i, uint8_t(c))), c);
    // ...and random texts of 0 to 8 characters through the 8-byte stored form.
    std::mt19937 rng(7);
    for (int n = 0; n < 2000; ++n) {
      std::string clear(rng() % 9, ' ');
      // The remainder runs from 0 to 94, so the characters run from 32 to 126, blanks included.
      for (char& ch : clear) ch = char(32 + rng() % 95);
      uint8_t stored[8];
      password_scramble(key, clear, stored);
      const Secret back = password_unscramble(key, stored, 8);
      std::string padded = clear;
      // The stored form has no length: "ab" comes back as "ab" and six blanks, so the exact
      // comparison needs the padded copy.
      padded.resize(8, ' ');
      ASSERT_EQ(back.view(), padded);
      ASSERT_TRUE(same_password(back.view(), clear));
    }
  }
}

TEST(PasswordScramble, TheDefaultTableHidesTheText) {
  EXPECT_NE(kDefaultPasswordKey, PasswordKey{});
  uint8_t stored[8];
  password_scramble(kDefaultPasswordKey, "SECRETPW", stored);
  for (size_t i = 0; i < 8; ++i) {
    const uint8_t c = uint8_t("SECRETPW"[i]);
    // Every letter here lies between 64 and 95, so this adds 32: S (83) becomes s (115), and the
    // whole word would read "secretpw".
    const uint8_t shifted = (c < 64 || c >= 96) ? uint8_t(c - 32) : uint8_t(c + 32);
    EXPECT_NE(stored[i], c);
    EXPECT_NE(stored[i], shifted) << "the shift alone leaves the text readable";
  }
}

TEST(PasswordCompare, CaseAndTrailingBlanks) {
  // The pairs [ and {, and @ and `, also differ by 32, so they catch a case fold that reaches
  // beyond the letters.
  struct Case {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"Secret", "SECRET", true},   {"secret  ", "SECRET", true}, {"SECRET12", "secret12", true},
      {"secret", " secret", false}, {"secre", "secret", false},   {"", "        ", true},
      {"a-z", "A-Z", true},         {"[", "{", false},             {"@", "`", false},
      {"NONE", "none    ", true},   {"12345678", "1234567", false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_password(c.a, c.b), c.same) << c.a << " / " << c.b;
  EXPECT_TRUE(is_no_password("None "));
  EXPECT_TRUE(is_no_password(""));
  EXPECT_FALSE(is_no_password("NONEX"));
  // These blanks are plain bytes, not scrambled ones, and still count as no password.
  uint8_t blanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  EXPECT_TRUE(stored_is_no_password(kDefaultPasswordKey, blanks));
  uint8_t none[8];
  password_scramble(kDefaultPasswordKey, "none", none);
  EXPECT_TRUE(stored_is_no_password(kDefaultPasswordKey, none));
  // The text fills all eight places and begins with "none", so a match on the first four
  // characters would be wrong.
  password_scramble(kDefaultPasswordKey, "nonesuch", none);
  EXPECT_FALSE(stored_is_no_password(kDefaultPasswordKey, none));
}

TEST(PasswordText, OnlyPrintableAsciiOfAtMostEight) {
  EXPECT_TRUE(password_text_valid("~ !az09Z"));
  EXPECT_FALSE(password_text_valid("123456789"));
  EXPECT_FALSE(password_text_valid("tab\there"));
  EXPECT_FALSE(password_text_valid("caf\xE9"));
  EXPECT_FALSE(password_text_valid("\x7F"));
  // The explicit length carries the zero byte into the check; a plain literal would end at "a".
  EXPECT_FALSE(password_text_valid(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace zent
