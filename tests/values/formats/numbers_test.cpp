// INTEGER, REAL and DOUBLE display in widths, and the number readers.
#include <cmath>

#include "tests/values/formats/formats_fixture.h"

namespace zent::testing {
namespace {

// Checks how numbers are shown in a field width and how typed text is read back as INTEGER, REAL
// or DOUBLE. The two helpers fold a reader's answer into one string, so that a table can hold
// values, refusals and uncertain texts in one column; the display tests call format_integer and
// format_float directly. Every test starts from a fresh engine, so a punctuation set in one does
// not reach the next.
class NumbersTest : public FormatsTest {
 protected:
  std::string integer(std::string_view text) {
    int32_t v = 0;
    const ReadResult r = read_integer(e, text, v);
    // Uncertain is split off first, because accepted() alone does not tell it from a plain
    // refusal.
    if (r.status == ReadStatus::Uncertain) return "uncertain";
    return r.accepted() ? std::to_string(v) : "refused";
  }
  std::string floating(std::string_view text, bool single = false) {
    double v = 0;
    const ReadResult r = read_float(e, text, single, v);
    if (r.status == ReadStatus::Uncertain) return "uncertain";
    if (!r.accepted()) return "refused";
    char b[40];
    // Six significant digits keep the expected texts short, and printf writes the exponent with
    // its sign: 9.5e307 becomes "9.5e+307".
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
  }
};

TEST_F(NumbersTest, IntegerDisplay) {
  struct Case { int32_t v; int width; const char* shown; };
  // A positive width pads on the right, a negative one is only an upper limit, and 0 stands for
  // ten characters. A number that does not fit keeps its last digits behind a star: -2147483647
  // needs 11 characters, so the star and the last nine digits remain.
  const Case cases[] = {
      {123456, 4, "*456"},         {123456, -4, "*456"},     {-5, 0, "-5"},
      {-5, 4, "-5  "},             {-5, -4, "-5"},           {999999999, 0, "999999999"},
      {-2147483647, 0, "*147483647"}, {0, 1, "0"},           {12, 1, "*"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_integer(c.v, c.width), c.shown) << c.v << " in " << c.width;
}

TEST_F(NumbersTest, FloatDisplay) {
  struct Case { double v; bool single; int width; const char* shown; };
  // Width 0 gives a DOUBLE 15 characters and a REAL 8. For 1234567890123456 the exponent "E+15"
  // takes four of the 15, the mantissa is rounded to 1.234567890, and its trailing zero is
  // dropped. In width 3, 9.96 rounds to 10.0, which is too long, so the decimal goes and a blank
  // fills the front.
  const Case cases[] = {
      {0.1, false, 0, "0.1"},
      {1.5e20, false, 0, "1.5E+20"},
      {2.25e-9, false, 0, "2.25E-9"},
      {1.5e7, false, 0, "15000000"},
      {1.0 / 3, false, 0, "0.3333333333333"},      // 15 characters: 13 decimals fit
      {-1.0 / 3, false, 0, "-0.333333333333"},
      {123456789012345.0, false, 0, "123456789012345"},
      {1234567890123456.0, false, 0, "1.23456789E+15"},
      {0.0001, false, 0, "0.0001"},
      {0.00001, false, 0, "1E-5"},
      {-2.5, false, 0, "-2.5"},
      {0.0, false, 0, "0"},
      {-0.0, false, 0, "0"},
      {2.5, false, 10, "       2.5"},             // right-justified in the width
      {2.5, false, -10, "2.5"},
      {9.96, false, 3, " 10"},                    // rounding carries into the integer part
      {0.1, true, 0, "0.1"},                      // a REAL shows its own digits, not the double's
      {123456.789, true, 0, "123456.8"},
      {1e10, true, 0, "1E+10"},
      {3.0e38, false, 0, "3E+38"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_float(e, c.v, c.single, c.width), c.shown) << c.v << (c.single ? " REAL" : " DOUBLE") << " in " << c.width;
  }
  EXPECT_EQ(format_float(e, 2.5, false, 500).size(), 100u) << "at most 100 characters";
  // "1E+300" takes six characters, so even the exponent form cannot fit in three. The test fixes
  // only the length and the leading star.
  const std::string tight = format_float(e, 1e300, false, 3);
  EXPECT_EQ(tight.size(), 3u);
  EXPECT_EQ(tight[0], '*');
}

TEST_F(NumbersTest, NonFiniteFillsTheField) {
  for (double v : {NAN, INFINITY, -INFINITY}) {
    EXPECT_EQ(format_float(e, v, false, 0), std::string(15, '*'));
    EXPECT_EQ(format_float(e, v, true, 0), std::string(8, '*'));
    EXPECT_EQ(format_float(e, v, false, 5), "*****");
  }
}

TEST_F(NumbersTest, DecimalCharacterFollowsThePunctuation) {
  // Convention A swaps the two characters: the comma is the decimal character and the point
  // separates thousands. That is why "1,0" is no INTEGER here, although by default its comma would
  // be skipped.
  e.values.fmt.punctuation = kPunctA;
  EXPECT_EQ(format_float(e, 2.5, false, 0), "2,5");
  EXPECT_EQ(format_float(e, 2.5e-9, false, 0), "2,5E-9");
  EXPECT_EQ(floating("1.234,5"), "1234.5");
  EXPECT_EQ(floating("1,5"), "1.5");
  EXPECT_EQ(integer("1.000"), "1000");
  EXPECT_EQ(integer("1,0"), "refused");
  e.values.fmt.punctuation = kPunctC;
  EXPECT_EQ(floating("1 234,5"), "1234.5") << "the blank is the thousands separator";
  EXPECT_EQ(integer("1 000 000"), "1000000");
}

TEST_F(NumbersTest, IntegerReader) {
  struct Case { const char* text; const char* expect; };
  // Outer blanks are dropped and separators may stand between any digits. The limit is nine
  // digits, so 1,000,000,000 is refused although it would fit in 32 bits, and longer texts must
  // not wrap round to a small number. A blank or a sign inside the text makes it uncertain, not
  // refused.
  const Case cases[] = {
      {"12", "12"},              {"  -12  ", "-12"},         {"+7", "7"},
      {"1,234", "1234"},         {"1,2,3,4", "1234"},        {"999999999", "999999999"},
      {"-999,999,999", "-999999999"}, {"1,000,000,000", "refused"}, {"12345678901", "refused"},
      {"1 2", "uncertain"},      {"--1", "uncertain"},       {"1-2", "uncertain"},
      {"12-", "refused"},        {"1.0", "refused"},         {"1e3", "refused"},
      {"-", "refused"},          {"", "refused"},            {"0x10", "refused"},
      {",", "refused"},          {"99999999999999999999999", "refused"},
  };
  for (const Case& c : cases) EXPECT_EQ(integer(c.text), c.expect) << "'" << c.text << "'";
}

TEST_F(NumbersTest, FloatReader) {
  struct Case { const char* text; bool single; const char* expect; };
  // The comma is a thousands separator here, so "1,5" reads as 15. Too small a number becomes 0,
  // too large a one is refused: for a DOUBLE between 9.5e307 and 1e308, for a REAL between 9e37
  // and 9.1e37. The very long exponent must not overflow while it is being read.
  const Case cases[] = {
      {" -.5E+2 ", false, "-50"},   {"1,5", false, "15"},        {"1.5e3", false, "1500"},
      {"1e", false, "refused"},     {"e5", false, "refused"},    {".", false, "refused"},
      {"1.2.3", false, "refused"},  {"1e5e5", false, "refused"}, {"12 345.5", false, "uncertain"},
      {"1E+-5", false, "uncertain"}, {"1.5-", false, "refused"}, {"inf", false, "refused"},
      {"nan", false, "refused"},    {"1E-400", false, "0"},      {"0.00000000000000000000000000000001e-300", false, "0"},
      {"1e308", false, "refused"},  {"9.5e307", false, "9.5e+307"},
      {"1e400", false, "refused"},  {"1e99999999999999999", false, "refused"},
      {"9e37", true, "9e+37"}, {"9.1e37", true, "refused"}, {"1e38", true, "refused"},
  };
  for (const Case& c : cases) EXPECT_EQ(floating(c.text, c.single), c.expect) << "'" << c.text << "'";
}

}  // namespace
}  // namespace zent::testing
