// Values placed in item areas: alignment, the null text, overflow forms, the star fill,
// fixed decimals and the breaking of texts.
#include "reports/item_placement.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "values/constants.h"
#include "values/formats.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace zent {
namespace {

class PlacementTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(values_init(e, StoreSizes{})); }

  ValueRef make(int16_t type, const std::string& literal) {
    if (literal == "null") return null_of(e, type);
    if (is_text_type(type))
      return temp_new(e, type, reinterpret_cast<const uint8_t*>(literal.data()), uint16_t(literal.size()));
    uint8_t p[8] = {};
    EXPECT_TRUE(read_as(e, literal, type, p).accepted()) << literal;
    return temp_new(e, type, p, 0);
  }
  std::vector<std::string> place(int16_t type, const std::string& literal, ItemArea a) {
    return place_item(e, make(type, literal), a);
  }

  Engine e;
};

using Lines = std::vector<std::string>;

TEST_F(PlacementTest, OneLineFormsByType) {
  struct Case {
    int16_t type;
    const char* value;
    int width;
    const char* shown;
  } cases[] = {
      {T_INTEGER, "42", 6, "    42"},         // numbers end at the right edge
      {T_INTEGER, "123456", 4, "*456"},       // "*" and the last digits
      {T_INTEGER, "123456", 6, "123456"},     // exactly as wide
      {T_INTEGER, "null", 6, "   -0-"},       // the null text, aligned by type
      {T_TEXT, "null", 2, "-0"},              // cut to the width
      {T_TEXT, "abc", 6, "abc   "},           // others start at the left edge
      {T_TEXT, "abcdefgh", 5, "abcde"},       // a text is cut
      {T_DATE, "07/04/88", 8, "07/04/88"},
      {T_DATE, "07/04/88", 10, "07/04/88  "},
      {T_DATE, "07/04/88", 6, "******"},      // "*" across a DATE too wide
      {T_TIME, "13:05:00", 5, "*****"},
      {T_CURRENCY, "1234567.50", 14, " $1,234,567.50"},
      {T_CURRENCY, "1234567.50", 6, "*67.50"},
      {T_REAL, "2.5", 6, "   2.5"},
  };
  for (const Case& c : cases) {
    ItemArea a;
    a.width = c.width;
    EXPECT_EQ(place(c.type, c.value, a), Lines{c.shown}) << c.value << " in " << c.width;
  }
}

TEST_F(PlacementTest, IndentFillAndDecimals) {
  ItemArea a;
  a.width = 8;
  a.indent = 2;
  EXPECT_EQ(place(T_TEXT, "abcdefgh", a), Lines{"  abcdef"});
  EXPECT_EQ(place(T_INTEGER, "7", a), Lines{"       7"});

  ItemArea fill;
  fill.width = 10;
  fill.star_fill = true;
  EXPECT_EQ(place(T_CURRENCY, "12.5", fill), Lines{"****$12.50"});
  EXPECT_EQ(place(T_CURRENCY, "null", fill), Lines{"       -0-"});  // no amount, no fill

  ItemArea dec;
  dec.width = 7;
  dec.decimals = 2;
  EXPECT_EQ(place(T_REAL, "3.14159", dec), Lines{"   3.14"});
  EXPECT_EQ(place(T_DOUBLE, "-2", dec), Lines{"  -2.00"});
  dec.decimals = 0;
  EXPECT_EQ(place(T_DOUBLE, "2.5", dec), Lines{"      2"});
  dec.decimals = 2;
  dec.width = 4;  // too narrow for two decimals: the standard form, shortened
  EXPECT_EQ(place(T_DOUBLE, "123.456", dec), Lines{" 123"});
}

TEST_F(PlacementTest, TextsBreakAfterBlanks) {
  ItemArea a;
  a.width = 10;
  const std::string words = "AAAAA BBBBB CCCCC";
  a.line_count = 0;
  EXPECT_EQ(place(T_TEXT, words, a), (Lines{"AAAAA     ", "BBBBB     ", "CCCCC     "}));
  a.line_count = 2;
  EXPECT_EQ(place(T_TEXT, words, a), (Lines{"AAAAA     ", "BBBBB     "}));
  a.line_count = 1;
  EXPECT_EQ(place(T_TEXT, words, a), Lines{"AAAAA BBBB"});
  // Numbers keep to one line whatever the line count.
  a.line_count = 0;
  a.width = 3;
  EXPECT_EQ(place(T_INTEGER, "12345", a), Lines{"*45"});
  EXPECT_EQ(place(T_NOTE, "null", a), Lines{"-0-"});
}

TEST(BreakText, Rules) {
  struct Case {
    const char* text;
    int first, width, most;
    Lines lines;
  } cases[] = {
      // a blank just behind the limit: the line is full
      {"abcde fghij", 5, 5, 0, {"abcde", "fghij"}},
      // a blank before the fourth character does not end the line: the word is cut
      {"ab cdefghij", 5, 5, 0, {"ab cd", "efghi", "j"}},
      // the blank as fourth character does
      {"abc defghij", 5, 5, 0, {"abc ", "defgh", "ij"}},
      // a word longer than the width is cut; leading blanks of continuations skipped
      {"abcdefghijkl   mn", 5, 5, 0, {"abcde", "fghij", "kl   ", "mn"}},
      // a shorter first line (the indent)
      {"aaaa bbbb cccc", 3, 9, 0, {"aaa", "a bbbb ", "cccc"}},
      // trailing blanks do not make lines; an empty text is one empty line
      {"abc      ", 3, 3, 0, {"abc"}},
      {"", 4, 4, 0, {""}},
      {"aaaa bbbb cccc", 5, 5, 2, {"aaaa ", "bbbb "}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(break_text(c.text, c.first, c.width, c.most), c.lines) << c.text;
  // Degenerate widths end.
  EXPECT_EQ(break_text("abc", 0, 0, 0), Lines{""});
}

TEST(LineWriting, PutAndLayOver) {
  std::string line = "ab";
  put_in_line(line, 4, "xy z");
  EXPECT_EQ(line, "ab  xy z");
  lay_over_line(line, 0, " Q   WV");
  EXPECT_EQ(line, "aQ  xWVz");
  lay_over_line(line, 10, "k");
  EXPECT_EQ(line, "aQ  xWVz  k");
}

}  // namespace
}  // namespace zent
