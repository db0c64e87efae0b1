// The USER from literals and the prompt, and the statements that set the owner and table
// passwords.
#include "commands/security.h"
#include "console/keys.h"
#include "tests/security/security_fixture.h"
#include "storage/definitions/definitions.h"

namespace zent::security_test {
namespace {

class Passwords : public SecurityTest {
 protected:
  // Clearing the keys and setting the position back to 0 lets one test run several scripts; with
  // the old position kept, a new script would be read from where the last one stopped.
  void keys(std::string_view script) {
    std::string error;
    e().console.script.keys.clear();
    e().console.script.pos = 0;
    ASSERT_TRUE(parse_key_script(script, e().console.script.keys, error)) << error;
  }
  std::string screen() { return screen_text(e().console); }
};

TEST_F(Passwords, UserLiteralsAreScrambledAndChecked) {
  struct Case {
    std::string clear;
    bool too_long;
    bool accepted;
  } cases[] = {
      {"Hello", false, true},
      {"12345678", false, true},
      {"123456789", true, false},           // above 8
  };
  // The USER "before" marks a refusal: a rejected literal must leave it in place, so it is set
  // again after each case.
  user("before");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clear);
    EXPECT_EQ(set_user_scrambled(e(), lit(c.clear), c.too_long), c.accepted);
    EXPECT_EQ(take_error(), c.accepted ? 0 : 198);
    EXPECT_EQ(current_user(e()), c.accepted ? std::string_view(c.clear) : std::string_view("before"));
    user("before");
  }
  // Code bytes that unscramble to no printable character: refused, never stored.
  const PasswordKey& key = password_key(e());
  for (uint8_t clear : {uint8_t(0x7F), uint8_t(0xA0), uint8_t(0x00), uint8_t(0x1F)}) {
    // Scrambling done by hand: 64 to 95 move up by 32, other values move down by 32 modulo 256,
    // and the result is XORed with the key. So 0x7F becomes 0x5F and 0x00 becomes 0xE0. The key
    // character is key[2] because the byte stands at index 2, after "ok".
    const uint8_t x = clear >= 64 && clear < 96 ? uint8_t(clear + 32) : uint8_t(clear - 32);
    const std::string code = std::string("ok") + char(x ^ uint8_t(key[2]));
    EXPECT_FALSE(set_user_scrambled(e(), code, false)) << int(clear);
    EXPECT_EQ(take_error(), 198);
    EXPECT_EQ(current_user(e()), "before");
  }
  // Typed and restored passwords are clear: 128..159 would come back as 64..95.
  for (const char* bad : {"pa\x80s", "pa\x9Fs", "tab\tx", "\x7F"}) {
    // 0x80 less 32 is 0x60, which is also 0x40 plus 32, so once scrambled the two could not be
    // told apart.
    EXPECT_FALSE(set_user_clear(e(), bad));
    EXPECT_EQ(take_error(), 198);
  }
  EXPECT_TRUE(set_user_scrambled(e(), "", false));
  EXPECT_EQ(current_user(e()), "NONE") << "an empty USER is NONE";
  // The USER is NONE at this point. Another name goes in first, or the check below would pass even
  // if "none" were ignored.
  user("x");
  EXPECT_TRUE(set_user_scrambled(e(), lit("none"), false));
  EXPECT_FALSE(e().values.settings.user.given());
}

TEST_F(Passwords, ThePromptShowsNothingOfWhatIsTyped) {
  struct Case {
    const char* keys;
    const char* user;
  } cases[] = {
      {"boss[Enter]", "boss"},
      {"bosx[Bksp]s[Enter]", "boss"},
      {"123456789xyz[Enter]", "12345678"},  // keys past 8 ring the bell and are dropped
      {"[Bksp][Bksp]ab[Enter]", "ab"},
      {"[Enter]", "NONE"},
      {"other[ESC]", "keep"},  // [ESC] keeps the old USER
      {"a[F1]b[Enter]", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    user("keep");
    // A prompt left by an earlier case would otherwise satisfy the search below.
    clear_screen(e());
    keys(c.keys);
    op_user(e(), UserOperands{});
    EXPECT_EQ(current_user(e()), c.user);
    const std::string shown = screen();
    EXPECT_NE(shown.find("Enter your password:"), std::string::npos) << shown;
    std::string rest = shown;
    // The prompt is 20 characters long. With it cut out, just blanks and line ends may remain, so
    // an echoed letter or an asterisk fails the check.
    rest.erase(rest.find("Enter your password:"), 20);
    EXPECT_EQ(rest.find_first_not_of(" \n"), std::string::npos) << "no echo, no asterisks: " << shown;
  }
}

class PasswordStatements : public Passwords {
 protected:
  // T is made before the definition block is opened, and the tests below read its catalog entry as
  // table 0.
  void SetUp() override {
    Passwords::SetUp();
    table("T");
    ASSERT_EQ(define_begin(e(), std::nullopt), 0);
  }
  // The field is taken as exactly 8 bytes, not up to a terminator, so padding is compared too.
  std::string stored(const uint8_t* field) { return std::string(reinterpret_cast<const char*>(field), 8); }
  std::string form(std::string_view clear) {
    uint8_t f[8];
    password_stored_form(e(), clear, f);
    return stored(f);
  }
  const uint8_t* owner_field() { return e().storage.fixed.data() + kHdrOwnerPassword; }
};

TEST_F(PasswordStatements, OwnerPassword) {
  user("somebody");
  ASSERT_EQ(set_owner_password(e(), lit("Boss"), false), 0) << "a database without an owner takes one";
  EXPECT_EQ(stored(owner_field()), form("Boss"));
  EXPECT_EQ(current_user(e()), "Boss") << "the USER becomes the owner";
  EXPECT_NE(screen().find("The owner password is changed"), std::string::npos);
  const std::string after = screen();
  EXPECT_EQ(after.find("Boss"), std::string::npos) << after;
  EXPECT_EQ(after.find("somebody"), std::string::npos) << after;

  user("intruder");
  EXPECT_EQ(set_owner_password(e(), lit("mine"), false), -1);
  EXPECT_EQ(take_error(), 186);
  EXPECT_EQ(current_user(e()), "intruder");
  // Naming the owner password itself is how a user takes owner rights.
  EXPECT_EQ(set_owner_password(e(), lit("BOSS"), false), 0);
  // Letter case does not count in the match: BOSS is accepted against the stored Boss. The USER
  // takes the new spelling while the stored field keeps the old one.
  EXPECT_EQ(current_user(e()), "BOSS");
  EXPECT_EQ(stored(owner_field()), form("Boss")) << "unchanged: no write";

  EXPECT_EQ(set_owner_password(e(), lit("toolong!!"), true), -1);
  EXPECT_EQ(take_error(), 198);
  // Before the key is applied, 0x80 is the scrambled form of 0xA0, which is not printable.
  EXPECT_EQ(set_owner_password(e(), std::string(1, char(0x80 ^ uint8_t(password_key(e())[0]))), false), -1);
  EXPECT_EQ(take_error(), 198);
  // The USER is still BOSS and so may give the ownership up. With NONE stored, even a USER who
  // names no password has owner rights.
  ASSERT_EQ(set_owner_password(e(), lit("NONE"), false), 0);
  EXPECT_EQ(stored(owner_field()), form("NONE"));
  user("anyone");
  EXPECT_TRUE(owner_rights(e()));
}

TEST_F(PasswordStatements, TablePasswords) {
  owner_password("boss");
  user("boss");
  ASSERT_EQ(set_table_password(e(), "t", lit("read"), false, false), 0);
  // The last argument picks the field: false sets the read password, true the modify password. The
  // table name is found in either letter case.
  ASSERT_EQ(set_table_password(e(), "T", lit("write"), false, true), 0);
  EXPECT_EQ(stored(table_def(e().storage, 0) + kTdReadPassword), form("read"));
  EXPECT_EQ(stored(table_def(e().storage, 0) + kTdModifyPassword), form("write"));
  ASSERT_EQ(set_table_password(e(), "T", lit("none"), false, false), 0);
  EXPECT_EQ(stored(table_def(e().storage, 0) + kTdReadPassword), form("NONE")) << "NONE removes it";
  EXPECT_EQ(set_table_password(e(), "T", std::string(1, char(0xC0 ^ uint8_t(password_key(e())[0]))), false, false), -1);
  EXPECT_EQ(take_error(), 198);
  user("writer");
  EXPECT_EQ(set_table_password(e(), "T", lit("x"), false, false), -1);
  EXPECT_EQ(take_error(), 186);
  EXPECT_EQ(stored(table_def(e().storage, 0) + kTdReadPassword), form("NONE"));
  // The catalog entry reached the file.
  ASSERT_EQ(define_end(e()), 0);
  // Reopening makes the next check read the entry from the file instead of the copy in memory.
  close_database(e());
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  EXPECT_EQ(stored(table_def(e().storage, 0) + kTdModifyPassword), form("write"));
}

}  // namespace
}  // namespace zent::security_test

namespace zent::security_test {
namespace {

TEST_F(SecurityTest, OnlyTheOwnerGetsClearPasswordsForTheDump) {
  const int t = table("T");
  table_passwords(t, "Reader", "NONE");
  owner_password("boss");
  Secret out;
  user("clerk");
  EXPECT_FALSE(password_for_dump(e(), table_def(e().storage, t) + kTdReadPassword, out));
  // A refusal must also leave the output empty, so that a caller who overlooks the result has
  // nothing to write.
  EXPECT_FALSE(out.given());
  EXPECT_FALSE(user_for_dump(e(), out));
  user("boss");
  ASSERT_TRUE(password_for_dump(e(), table_def(e().storage, t) + kTdReadPassword, out));
  EXPECT_EQ(out.view(), "Reader");
  ASSERT_TRUE(password_for_dump(e(), table_def(e().storage, t) + kTdModifyPassword, out));
  EXPECT_EQ(out.view(), "NONE");
  ASSERT_TRUE(user_for_dump(e(), out));
  EXPECT_EQ(out.view(), "boss");
}

}  // namespace
}  // namespace zent::security_test
