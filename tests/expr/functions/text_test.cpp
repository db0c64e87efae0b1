// Text functions: positions, padding, justification, the case tables, CTXT, the null
// rules and the limit of 4100 characters.
#include "tests/expr/functions/functions_fixture.h"
#include "values/settings.h"

namespace zent::testing {
namespace {

// Runs the text functions by name through the fixture and compares results, mostly as tables of
// arguments and expected "TYPE value" text. Results too long for a table go through length_of,
// which returns the length and leaves the text in last_, so a check of last_ has to follow its own
// call directly. Letter case is also tested below the function level, on upper_char and
// lower_char. Each test has its own engine, so a setting changed in one does not reach the next.
class TextFunctions : public FunctionsTest {
 protected:
  // The length of a TEXT result, -1 when the result is no TEXT.
  int length_of(std::string_view name, const std::vector<Arg>& args) {
    // After an abort the result is nullptr: the length is -1 and last_ keeps the text of an
    // earlier call.
    const ValueRef r = call_raw(name, args);
    const int n = r && value_type(r) == T_TEXT ? int(text_length(r)) : -1;
    // Copied before temp_reset, which releases the temporary that holds the characters.
    if (r) last_ = std::string(text_view(r));
    temp_reset(e, e.vm.frames[0].temp_mark);
    return n;
  }
  std::string last_;
};

TEST_F(TextFunctions, LengthsTrimsAndSearches) {
  // SLOC drops trailing blanks from both texts before it searches: "b  " is looked for as "b" and
  // found at position 3 of "a b".
  expect_cases({
      {"SLEN", {T("abc  ")}, "INTEGER 3"},
      {"SLEN", {Note("ab")}, "INTEGER 2"},
      {"SLEN", {Null(T_TEXT)}, "INTEGER 0"},
      {"SLEN", {G()}, "INTEGER 0"},
      {"STRIM", {T("ab  ")}, "TEXT 'ab'"},
      {"STRIM", {T("   ")}, "generic null"},  // the empty text
      {"STRIM", {Null(T_TEXT)}, "null TEXT"},
      {"SLOC", {T("ABCDEF"), T("CD")}, "INTEGER 3"},
      {"SLOC", {T("ABCDEF"), T("XY")}, "INTEGER 0"},
      {"SLOC", {T("a b  "), T("b  ")}, "INTEGER 3"},
      {"SLOC", {T("a b"), T("   ")}, "INTEGER 2"},  // blanks only: one blank
      {"SLOC", {T("   "), T(" ")}, "INTEGER 1"},
      {"SLOC", {T("ab  "), T(" ")}, "INTEGER 0"},  // trailing blanks are not searched
      {"SLOC", {Null(T_TEXT), Null(T_TEXT)}, "INTEGER 1"},
      {"SLOC", {Null(T_TEXT), T("a")}, "INTEGER 0"},
      {"SLOC", {T("a"), Null(T_TEXT)}, "INTEGER 0"},
  });
}

TEST_F(TextFunctions, PiecesAndOverwrites) {
  // Positions count from 1, and SGET takes the length before the position: 10 characters from
  // position 5 of "ABCDEF" are cut to "EF". SMOVE takes s, p, n, t, q: 3 characters of s from
  // position 2, "BCD", overwrite t from position 3. The rows with a null and a zero together fix
  // the order of the tests: a null s gives t, or a null q gives s, even where p is 0, which would
  // otherwise make the result null.
  expect_cases({
      {"SGET", {T("ABCDEF"), I(3), I(2)}, "TEXT 'BCD'"},
      {"SGET", {T("ABCDEF"), I(10), I(5)}, "TEXT 'EF'"},
      {"SGET", {T("ABCDEF"), I(1), I(7)}, "null TEXT"},
      {"SGET", {T("ABCDEF"), I(0), I(1)}, "null TEXT"},
      {"SGET", {T("ABCDEF"), I(1), I(0)}, "null TEXT"},
      {"SGET", {T("ABCDEF"), I(-1), I(1)}, "null TEXT"},
      {"SFIL", {T("xyz"), I(3)}, "TEXT 'xxx'"},
      {"SFIL", {Null(T_TEXT), I(3)}, "null TEXT"},
      {"SFIL", {T("x"), I(0)}, "null TEXT"},
      {"SFIL", {T("x"), Null(T_INTEGER)}, "null TEXT"},
      {"SPUT", {T("ABCDEF"), T("xy"), I(3)}, "TEXT 'ABxyEF'"},
      {"SPUT", {T("AB"), T("xy"), I(5)}, "TEXT 'AB  xy'"},
      {"SPUT", {T("ABC"), T("xyz"), I(2)}, "TEXT 'Axyz'"},
      {"SPUT", {Null(T_TEXT), T("xy"), I(2)}, "TEXT ' xy'"},
      {"SPUT", {T("AB"), Null(T_TEXT), I(0)}, "TEXT 'AB'"},  // a null s first: t unchanged
      {"SPUT", {T("AB"), T("x"), I(0)}, "null TEXT"},
      {"SPUT", {T("AB"), T("x"), Null(T_INTEGER)}, "null TEXT"},
      {"SMOVE", {T("ABCDEF"), I(2), I(3), T("xxxxxx"), I(3)}, "TEXT 'xxBCDx'"},
      {"SMOVE", {T("ABC"), I(2), I(10), T("x"), I(2)}, "TEXT 'xBC'"},
      {"SMOVE", {T("AB"), I(1), I(2), Null(T_TEXT), I(3)}, "TEXT '  AB'"},
      {"SMOVE", {T("ABC"), I(0), I(0), T("t"), Null(T_INTEGER)}, "TEXT 'ABC'"},  // null q: s
      {"SMOVE", {Null(T_TEXT), I(0), I(1), T("t"), I(1)}, "TEXT 't'"},          // null s: t
      {"SMOVE", {T("ABC"), I(4), I(1), T("t"), I(1)}, "null TEXT"},            // p beyond s
      {"SMOVE", {T("ABC"), I(1), I(0), T("t"), I(1)}, "null TEXT"},
      {"SMOVE", {T("ABC"), Null(T_INTEGER), I(1), T("t"), I(1)}, "null TEXT"},
      {"SMOVE", {T("ABC"), I(1), I(1), T("t"), I(-1)}, "null TEXT"},
  });
}

TEST_F(TextFunctions, JustificationAndCharacters) {
  // The text loses its outer blanks before it is placed, and an odd spare blank goes to the left:
  // "abc" in 6 leaves 3, two before and one after. A width too small keeps the leading characters,
  // even for RJS.
  expect_cases({
      {"CTR", {T("ab"), I(6)}, "TEXT '  ab  '"},
      {"CTR", {T("abc"), I(6)}, "TEXT '  abc '"},
      {"CTR", {T(" abc "), I(7)}, "TEXT '  abc  '"},
      {"LJS", {T("  ab "), I(4)}, "TEXT 'ab  '"},
      {"RJS", {T("ab"), I(4)}, "TEXT '  ab'"},
      {"RJS", {T("ab"), I(1)}, "TEXT 'a'"},
      {"CTR", {T("abcdef"), I(3)}, "TEXT 'abc'"},
      {"CTR", {T("ab"), I(0)}, "null TEXT"},
      {"LJS", {T("ab"), Null(T_INTEGER)}, "null TEXT"},
      {"RJS", {Null(T_TEXT), I(3)}, "null TEXT"},
      {"CHAR", {I(65)}, "TEXT 'A'"},
      {"CHAR", {I(321)}, "TEXT 'A'"},  // the low 8 bits
      {"CHAR", {Null(T_INTEGER)}, "null TEXT"},
      {"ICHAR", {T("Ab")}, "INTEGER 65"},
      {"ICHAR", {T("\xE9")}, "INTEGER 233"},
      {"ICHAR", {Null(T_TEXT)}, "null INTEGER"},
  });
}

TEST_F(TextFunctions, LetterCase) {
  // For ICAP2 only a blank starts a new word, so the b of "a-b" stays small. ICAP1 skips leading
  // blanks to find its one capital.
  expect_cases({
      {"ULC", {T("abc XYZ 1?")}, "TEXT 'ABC XYZ 1?'"},
      {"LUC", {T("ABC xyz 1?")}, "TEXT 'abc xyz 1?'"},
      {"ICAP1", {T("hello big WORLD")}, "TEXT 'Hello big world'"},
      {"ICAP1", {T("  two WORDS")}, "TEXT '  Two words'"},
      {"ICAP2", {T("hello big WORLD")}, "TEXT 'Hello Big World'"},
      {"ICAP2", {T("a-b  c")}, "TEXT 'A-b  C'"},
      {"ULC", {Null(T_TEXT)}, "null TEXT"},
      {"ICAP2", {Null(T_TEXT)}, "null TEXT"},
  });
  // The accented letters of the PC character set, as the tables give them.
  struct Map {
    // The two directions are no inverses: 130 and 136 both go up to 69.
    uint8_t from, upper, lower;
  } maps[] = {
      {129, 154, 129}, {154, 154, 129}, {130, 69, 130},  {136, 69, 130},  {135, 67, 67},
      {145, 146, 145}, {146, 146, 145}, {164, 165, 164}, {165, 165, 164}, {161, 73, 141},
      {128, 128, 128}, {166, 166, 166}, {255, 255, 32},  {'q', 'Q', 'q'}, {'Q', 'Q', 'q'},
  };
  for (const Map& m : maps) {
    // The cast makes a failure print the code; a uint8_t would print as a character.
    EXPECT_EQ(upper_char(m.from), m.upper) << int(m.from);
    EXPECT_EQ(lower_char(m.from), m.lower) << int(m.from);
  }
  // The literal is split because a hex escape takes in every hex digit that follows: "\x9AC" would
  // be read as one escape.
  EXPECT_EQ(call("ULC", {T("\x81\x87\xA4")}), "TEXT '\x9A" "C\xA5'");
  EXPECT_EQ(call("ICAP1", {T("\x81" "ber \x81" "BER")}), "TEXT '\x9A" "ber \x81" "ber'");
}

TEST_F(TextFunctions, TextAsDisplayed) {
  expect_cases({
      {"CTXT", {I(123)}, "TEXT '123'"},
      {"CTXT", {I(-5)}, "TEXT '-5'"},
      {"CTXT", {F(2.5)}, "TEXT '2.5'"},
      {"CTXT", {R(1.5)}, "TEXT '1.5'"},
      {"CTXT", {D(1988, 7, 4)}, "TEXT '07/04/88'"},
      {"CTXT", {Tm(9 * 3600 + 5 * 60)}, "TEXT '9:05:00'"},
      {"CTXT", {Cur(1234567.5)}, "TEXT '$1,234,567.50'"},
      // CURRENCY has a width of 26: a 16-digit amount keeps its symbol and separators.
      {"CTXT", {Cur(12345678901234.56)}, "TEXT '$12,345,678,901,234.56'"},
      {"CTXT", {T("abc  ")}, "TEXT 'abc  '"},  // a TEXT unchanged
      {"CTXT", {Note("abc")}, "null TEXT"},
      {"CTXT", {Null(T_INTEGER)}, "null TEXT"},
      {"CTXT", {G()}, "null TEXT"},
  });
  // Set after the table, whose date row expects the picture the engine starts with.
  set_date_picture(e, "DD.MM.YYYY");
  EXPECT_EQ(call("CTXT", {D(1988, 7, 4)}), "TEXT '04.07.1988'");
}

TEST_F(TextFunctions, TypeErrors) {
  // The type decides, not the value: R(1) and F(3) are whole numbers and still refused where an
  // INTEGER is wanted.
  expect_cases({
      // A quoted number inside a function argument arrives converted: no longer a text.
      {"SLEN", {I(123)}, "error 2179"},
      {"STRIM", {D(1988, 7, 4)}, "error 2179"},
      {"SGET", {T("abc"), R(1), I(1)}, "error 2179"},  // INTEGER only
      {"SFIL", {T("x"), F(3)}, "error 2179"},
      {"SLOC", {T("abc"), I(1)}, "error 2179"},
      {"SPUT", {T("abc"), T("x"), T("1")}, "error 2179"},
      {"CTR", {I(1), I(3)}, "error 2179"},
      {"CHAR", {T("A")}, "error 2179"},
      {"ULC", {Cur(1)}, "error 2179"},
      {"ICHAR", {I(65)}, "error 2179"},
  });
}

TEST_F(TextFunctions, ResultsStopAt4100Characters) {
  // Longer than the limit, yet small enough for the temporary area the fixture sets up.
  const std::string long_text(5000, 'L');
  EXPECT_EQ(length_of("SFIL", {T("x"), I(5000)}), 4100);
  EXPECT_EQ(length_of("SFIL", {T("x"), I(999999999)}), 4100);
  EXPECT_EQ(length_of("CTR", {T("ab"), I(9999)}), 4100);
  EXPECT_EQ(length_of("LJS", {T("ab"), I(999999999)}), 4100);
  EXPECT_EQ(last_.substr(0, 3), "ab ");
  EXPECT_EQ(length_of("RJS", {T("ab"), I(4101)}), 4100);
  // The width is cut to 4100 before the padding is counted: 4098 blanks, then "ab". Padding for
  // 4101 would push the "b" out.
  EXPECT_EQ(last_.substr(4098), "ab");
  EXPECT_EQ(length_of("SGET", {T(long_text), I(5000), I(1)}), 4100);
  // length_of gives -1 for anything but a TEXT, so this also checks that a NOTE argument yields a
  // TEXT.
  EXPECT_EQ(length_of("ULC", {Note(long_text)}), 4100);
  EXPECT_EQ(length_of("STRIM", {T(long_text)}), 4100);
  // Overwrites: the padding stops at the limit, and so does the piece written.
  EXPECT_EQ(length_of("SPUT", {T("a"), T("xyz"), I(4099)}), 4100);
  // Blanks fill up to position 4098, x and y take 4099 and 4100, and z is dropped.
  EXPECT_EQ(last_.substr(4096), "  xy");
  EXPECT_EQ(length_of("SPUT", {T("a"), T("xyz"), I(999999999)}), 4100);
  // The position lies beyond the limit, so only padding is added and nothing of "xyz" is written.
  EXPECT_EQ(last_, "a" + std::string(4099, ' '));
  EXPECT_EQ(length_of("SPUT", {T(long_text), T("x"), I(1)}), 4100);
  EXPECT_EQ(length_of("SMOVE", {T("AB"), I(1), I(2), Null(T_TEXT), I(4100)}), 4100);
  // A null t counts as empty: 4099 blanks, then A at position 4100, with no room for B.
  EXPECT_EQ(last_.back(), 'A');
  EXPECT_EQ(length_of("SMOVE", {T("AB"), I(1), I(999999999), T("t"), I(999999999)}), 4100);
  // CTXT returns a TEXT unchanged, whatever its length.
  EXPECT_EQ(length_of("CTXT", {T(long_text)}), 5000);
}

}  // namespace
}  // namespace zent::testing
