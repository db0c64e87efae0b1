// No password, in any letter case, reaches the screen, the printer, the output file, the
// trace, the variables dump or the error stream; the database files hold them neither in
// clear nor merely shifted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/security/e2e_programs.h"

namespace zent::e2e {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string shifted(const std::string& clear) {
  std::string s;
  for (char ch : clear) {
    const uint8_t c = uint8_t(ch);
    s += char((c < 64 || c >= 96) ? uint8_t(c - 32) : uint8_t(c + 32));
  }
  return s;
}

const std::vector<std::string> kSecrets = {"Litpass1", "Typedpw7", "Ownerpw9", "Readpw77", "Modpw777",
                                           "Setpass5", "Wrongpw3", "Longpassw0rd"};

// Every way a password enters: USER literals and the prompt, SET, OWNER, RPW and MPW, a
// refused overlong one (198) and a wrong one (186).
std::string every_password_path() {
  return user_lit("Litpass1") + "        USER 0\n" + kEnd +  // the prompt: Typedpw7
         password_lit("Setpass5") + "        SET 107\n" + kEnd + lit("SHOP") + define(0x0001) +
         password_lit("Ownerpw9") + define(0x1000) + lit("NO") + define(0x2000 | (1 << 8)) + lit("CUSTOMER") +
         lit("NO") + define(0x4001) + lit("CUSTOMER") + password_lit("Readpw77") + define(0x6000) +
         lit("CUSTOMER") + password_lit("Modpw777") + define(0x7000) + define(0x8000) +
         password_lit("Longpassw0rd") + "        USER 1\n" + kEnd +  // 198
         user_lit("Wrongpw3") + lit("SHOP") + define(0x0001) + define(0x8000) +  // 186
         close_db() + "        RET\n";
}

void expect_no_secret(const std::string& where, const std::string& text) {
  const std::string l = lower(text);
  for (const std::string& p : kSecrets) {
    EXPECT_EQ(l.find(lower(p)), std::string::npos) << p << " in " << where;
    EXPECT_EQ(l.find(lower(p.substr(0, 8))), std::string::npos) << p << " (cut) in " << where;
  }
}

TEST(Secrets, NoPasswordInAnyOutput) {
  for (const std::string& channel : {std::string("both"), std::string("out.txt")}) {
    SCOPED_TRACE(channel);
    Scratch s;
    assemble(s, ".module\n" + lit(channel) + "        OUTPUT 0\n" + kEnd + every_password_path());
    const RunResult r = run_zent(s, "APP", {"--trace", s.path("trace.txt"), "--printer", s.path("printer.txt"),
                                            "--keys", "Typedpw7[Enter]"});
    ASSERT_EQ(r.exit_code, 0) << r.err << r.screen;
    // The refusals did happen, and the definition ran.
    const std::string all = r.screen + s.read("printer.txt") + s.read("OUT.TXT");
    EXPECT_NE(all.find("198"), std::string::npos) << all;
    EXPECT_NE(all.find("186"), std::string::npos) << all;
    ASSERT_FALSE(s.read("SHOP1.QDX").empty());
    for (const auto& [where, text] : std::vector<std::pair<std::string, std::string>>{
             {"screen", r.screen}, {"vars", r.vars}, {"stdout", r.out}, {"stderr", r.err},
             {"trace", s.read("trace.txt")}, {"printer", s.read("printer.txt")}, {"output file", s.read("OUT.TXT")}})
      expect_no_secret(where, text);
    for (const char* f : {"SHOP1.QDX", "SHOP2.QDX", "SHOP3.QDX"}) {
      const std::string bytes = s.read(f);
      expect_no_secret(f, bytes);
      for (const std::string& p : kSecrets) {
        const std::string sh = shifted(p.substr(0, 8));
        EXPECT_EQ(bytes.find(sh), std::string::npos) << p << " shifted in " << f;
        EXPECT_EQ(bytes.find(shifted(lower(p.substr(0, 8)))), std::string::npos) << p << " shifted in " << f;
      }
    }
  }
}

TEST(Secrets, TheKeyTableIsASettingThatTheFilesFollow) {
  const PasswordKey other = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888};
  const std::string key_text = "1111,2222,3333,4444,5555,6666,7777,8888";
  Scratch s;
  assemble(s, ".module\n" + make_shop(other) + "        RET\n", "MAKE");
  ASSERT_EQ(run_zent(s, "MAKE", {"--password-key", key_text}).exit_code, 0);
  // The owner's literal under the same key has owner rights; under the engine's own it does not.
  const auto begin_as_boss = [&](const PasswordKey& key) {
    return ".module\n" + open_db("SHOP") + user_lit("boss", key) + lit("SHOP") + define(0x0001) + define(0x8000) +
           close_db() + "        RET\n";
  };
  assemble(s, begin_as_boss(other));
  RunResult r = run_zent(s, "APP", {"--password-key", key_text});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.screen.find("(186)"), std::string::npos) << r.screen;
  assemble(s, begin_as_boss(kDefaultPasswordKey));
  r = run_zent(s, "APP", {});
  EXPECT_NE(r.screen.find("(186)"), std::string::npos) << r.screen;

  r = run_zent(s, "APP", {"--password-key", "1,2,3"});
  EXPECT_EQ(r.exit_code, 2);  // bad usage
  EXPECT_NE(r.err.find("--password-key"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zent::e2e
