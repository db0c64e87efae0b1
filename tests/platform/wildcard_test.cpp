// DOS wildcard matching and rename templates.
#include <gtest/gtest.h>

#include "platform/wildcard.h"

namespace zent {
namespace {

TEST(Wildcard, MatchesByTheEightThreeRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "FOO.TXT", true},
      {"*.*", "FOO", true},
      {"*.*", "archive.tar.gz", true},
      {"*.*", ".profile", true},
      {"*", "FOO", true},
      {"*", "FOO.TXT", false},  // "*" is names without an extension
      {"*.", "FOO", true},
      {"*.", "FOO.TXT", false},
      {"FOO", "FOO.TXT", false},
      {"FOO", "FOOD", false},
      {"A?.TXT", "A.TXT", true},  // '?' also matches the end of the field
      {"A?.TXT", "AB.TXT", true},
      {"A?.TXT", "ABC.TXT", false},
      {"*.TX", "A.TXT", false},
      {"*.TX?", "A.TX", true},
      {"*.txt", "README.TXT", true},  // letter case does not matter
      {"db1.QDX", "DB1.qdx", true},
      {"F*X.DAT", "FOO.DAT", true},  // what follows '*' in a field is ignored
      {"F*.DAT", "GOO.DAT", false},
      {"???.*", "ABCD.X", false},
      {"????????.???", "ABCDEFGH.XYZ", true},
      {"ABCDEFGHIJ.TXTX", "ABCDEFGH.TXT", true},  // cut to 8.3 for an 8.3 name
      {"ABCDEFGHIJ.TXT", "abcdefghij.txt", true},  // a long host name: whole fields
      {"ABCDEFGHIJ.TXT", "ABCDEFGHIK.TXT", false},
      {"????????.???", "LONGNAME12.TXT", false},
      {"*.gz", "archive.tar.gz", true},  // the extension is after the last dot
      {"*.tar", "archive.tar.gz", false},
      {"*.*", ".", true},
      {"*", "..", true},
      {"*.TXT", "..", false},
      {"", "FOO", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(Wildcard, RenameTemplatesTakeTheOldNamesCharacters) {
  struct Case {
    const char* pattern;
    const char* old_name;
    const char* result;
  } cases[] = {
      {"*.BAK", "REPORT.TXT", "REPORT.BAK"},
      {"A?C.*", "XYZW.DAT", "AYC.DAT"},
      {"NEW.*", "OLD.TXT", "NEW.TXT"},
      {"NEW.*", "OLD", "NEW"},
      {"*", "FOO.TXT", "FOO"},
      {"*.*", "FOO.TXT", "FOO.TXT"},
      {"????X.*", "AB.C", "ABX.C"},
      {"X*.T?T", "ABC.TXT", "XBC.TXT"},
      {"*.OLD", "archive.tar.gz", "archive.tar.OLD"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos_apply_template(c.pattern, c.old_name), c.result) << c.pattern << " on " << c.old_name;
}

TEST(Wildcard, EightThreeNames) {
  for (const char* good : {"A", "ABCDEFGH", "ABCDEFGH.XYZ", "db1.qdx", "_Q!AAAAA.$$$"})
    EXPECT_TRUE(is_dos_83(good)) << good;
  for (const char* bad : {"", "ABCDEFGHI", "A.WXYZ", "A.B.C", ".profile", "FOO.", "ABCDEFGHI.TXT"})
    EXPECT_FALSE(is_dos_83(bad)) << bad;
}

}  // namespace
}  // namespace zent
