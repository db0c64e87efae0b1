// The text rules of condition comparisons, without the interpreter.
#include <string>

#include "expr/conditions/cond_compare.h"
#include "expr/operators/compare.h"
#include "tests/expr/conditions/cond_fixture.h"

namespace zent::testing {
namespace {

TEST(PatternMatch, SingleAndManyCharacters) {
  const PatternChars pc{'?', '*', false};
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"Jones", "J*", true},       {"jones", "J*", true},     {"Jones", "*s", true},
      {"Jones", "*n*", true},      {"Jones", "J?nes", true},  {"Jones", "J?nes?", false},
      {"Jones", "", false},        {"", "", true},            {"", "*", true},
      {"abc", "a*b*c", true},      {"abc", "a*c*b", false},   {"aXbYc", "a*b*c", true},
      {"abcabd", "*abd", true},    {"mississippi", "m*iss*ppi", true},
      {"mississippi", "m*issx*", false}, {"a*b", "a*b", true}, {"abc", "???", true}, {"abc", "????", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pattern_match(c.text, c.pattern, pc), c.match) << c.text << " / " << c.pattern;
  }
  EXPECT_FALSE(pattern_match("jones", "J*", PatternChars{'?', '*', true}));
  EXPECT_TRUE(pattern_match("J*", "J*", PatternChars{0, 0, true}));  // no pattern characters at all
  EXPECT_FALSE(pattern_match("Jones", "J*", PatternChars{0, 0, true}));
}

TEST(PatternMatch, ManyStarsDoNotBacktrackExponentially) {
  // A classic blow-up for backtracking matchers: bounded here by length x length steps.
  const PatternChars pc{'?', '*', false};
  const std::string text(20000, 'a');
  std::string pattern;
  for (int i = 0; i < 200; ++i) pattern += "*a";
  pattern += "*b";
  EXPECT_FALSE(pattern_match(text, pattern, pc));
  EXPECT_TRUE(pattern_match(text + "b", pattern, pc));
}

TEST_F(CondTest, TextComparisonKinds) {
  struct Case {
    const char* a;
    const char* b;
    int kind;
    bool want;
  } cases[] = {
      {"Smith  ", "smith", 9, true},    // trailing blanks go; case ignored
      {"Smith", "S*", 9, true},         // a value's = is a pattern
      {"Smith", "S*", 1, false},        // column to column: plain
      {"Smith", "S*", 14, false},
      {"Smith", "X*", 14, true},
      {"abc", "ABD", 10, true},         // <: character by character ignoring case
      {"ab", "abc", 10, true},          // a prefix is the smaller
      {"abc", "ab", 12, true},
      {"abc", "ABC", 13, true},
      {"abc", "ABC", 11, true},
      // A pattern whose first character the text lacks, and the texts it still matches.
      {"", "A*", 9, false},
      {"   ", "A*", 9, false},
      {"   ", " *", 9, false},           // all blanks: the empty text, which " *" needs a blank for
      {" A", " *", 9, true},            // leading blanks stay
      {"apple", "A*", 9, true},         // case ignored
      {"apple", "B*", 14, true},
      {"apple", "?pple  ", 9, true},    // SINGLE and MANY are never a first literal
      {"apple", "*e", 9, true},
      {"A ", "A?*", 9, false},          // the trailing blank goes before matching
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cond_compare_texts(e, c.a, c.b, c.kind), c.want) << c.a << " " << c.kind << " " << c.b;
  }
  e.values.fmt.case_sensitive = true;
  EXPECT_FALSE(cond_compare_texts(e, "Smith", "smith", 9));
  EXPECT_FALSE(cond_compare_texts(e, "apple", "A*", 9));
  EXPECT_TRUE(cond_compare_texts(e, "Apple", "A*", 9));
  EXPECT_TRUE(cond_compare_texts(e, "abc", "ABD", 10));  // ordering still ignores case
}

TEST_F(CondTest, ContainsIsAPatternBetweenManyCharacters) {
  EXPECT_TRUE(cond_text_contains(e, "abc", "ab?"));
  EXPECT_TRUE(cond_text_contains(e, "xaby", "ab?"));
  EXPECT_FALSE(cond_text_contains(e, "ab", "ab?"));
  EXPECT_TRUE(cond_text_contains(e, "Hello World", "o w"));
  e.values.fmt.many = 0;
  EXPECT_TRUE(cond_text_contains(e, "xaby", "ab?"));  // without MANY: a plain search
  EXPECT_FALSE(cond_text_contains(e, "xab", "ab?"));
}

TEST_F(CondTest, DatesAndTimesWithWildcards) {
  uint8_t d[8] = {};
  ASSERT_TRUE(read_as(e, "12/15/88", T_DATE, d).accepted());
  const ValueRef date = temp_new(e, T_DATE, d, 0);
  EXPECT_EQ(cond_compare_date_text(e, date, "12/*/88", 9), 1);
  EXPECT_EQ(cond_compare_date_text(e, date, "12/?/*", 9), 1);
  EXPECT_EQ(cond_compare_date_text(e, date, "11/*/88", 9), 0);
  EXPECT_EQ(cond_compare_date_text(e, date, "11/*/88", 14), 1);
  EXPECT_EQ(cond_compare_date_text(e, date, "12/*/88", 12), -1);  // ordering with a wildcard
  EXPECT_EQ(cond_compare_date_text(e, date, "12/15/88", 9), 1);
  EXPECT_EQ(cond_compare_date_text(e, date, "12/14/88", 12), 1);
  EXPECT_EQ(cond_compare_date_text(e, date, "soon", 9), -1);
  uint8_t t[8] = {};
  ASSERT_TRUE(read_as(e, "10:30:15", T_TIME, t).accepted());
  const ValueRef time = temp_new(e, T_TIME, t, 0);
  EXPECT_EQ(cond_compare_date_text(e, time, "10:*:*", 9), 1);
  EXPECT_EQ(cond_compare_date_text(e, time, "*:30:15", 9), 1);
  EXPECT_EQ(cond_compare_date_text(e, time, "11:*:*", 9), 0);
}

}  // namespace
}  // namespace zent::testing
