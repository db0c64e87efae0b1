// CURRENCY display with its shortening order and conventions, and the CURRENCY reader.
#include "tests/values/formats/formats_fixture.h"

namespace zent::testing {
namespace {

// Checks CURRENCY display and reading, with amounts given as counts of the smallest unit: 123450
// is 1,234.50 at two decimals. shown() packs such a count into the stored form and formats it,
// read() parses text and returns the count as text or "refused", so either result fits one
// comparison. use() changes the engine's symbol, decimals and punctuation, and the settings hold
// for the calls that follow it.
class CurrencyTest : public FormatsTest {
 protected:
  std::string shown(int64_t units, int width = 0) { return format_currency(e, currency(units).data(), width); }
  std::string read(std::string_view text) {
    uint8_t p[8] = {};
    const ReadResult r = read_currency(e, text, p);
    if (!r.accepted()) return "refused";
    EXPECT_EQ(r.bytes, 8);
    return std::to_string(currency_units(p));
  }
  void use(const char* symbol, bool suffix, int places, uint8_t punctuation) {
    e.values.fmt.currency_symbol = symbol;
    e.values.fmt.currency_suffix = suffix;
    e.values.currency_places = places;
    e.values.fmt.punctuation = punctuation;
  }
};

// Width 0 means the default of 15, a positive width pads with blanks, a negative one only limits.
// "$1,234,567.50" has 13 characters: 12 drops the symbol, 10 also the separators, and 6 keeps the
// tail "567.50" with its first character starred.
TEST_F(CurrencyTest, DisplayWithTheDefaults) {
  struct Case { int64_t units; int width; const char* text; };
  const Case cases[] = {
      {123456750, 0, "$1,234,567.50"},
      {123456750, 10, "1234567.50"},          // symbol, then separators left out
      {123456750, 12, "1,234,567.50"},
      {123456750, 6, "*67.50"},               // the last characters, the first a star
      {123456750, 16, "$1,234,567.50   "},
      {123456750, -16, "$1,234,567.50"},
      {-50, 0, "-$0.50"},
      {-1, 0, "-$0.01"},
      {0, 0, "$0.00"},
      {100000, 0, "$1,000.00"},
      {9999999999999999, 0, "*99999999999.99"},  // the default width is 15
      {9999999999999999, 30, "$99,999,999,999,999.99        "},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.units, c.width), c.text) << c.units << " in " << c.width;
}

TEST_F(CurrencyTest, ConventionsAndSymbolPlace) {
  use("DM", true, 2, kPunctA);
  EXPECT_EQ(shown(123450), "1.234,50DM");
  EXPECT_EQ(shown(-123450), "-1.234,50DM");
  // The full text takes 10 characters; without DM it takes 8 and is padded to 9.
  EXPECT_EQ(shown(123450, 9), "1.234,50 ") << "a suffix symbol is cut off the end";
  use("Kr", false, 2, kPunctC);
  EXPECT_EQ(shown(123450), "Kr1 234,50");
  use("", false, 0, kPunctB);
  // With no decimals a unit is a whole amount and no point is shown.
  EXPECT_EQ(shown(1234), "1,234");
  EXPECT_EQ(shown(-1234567), "-1,234,567");
}

TEST_F(CurrencyTest, MoreDecimalsThanDigits) {
  use("$", false, 20, kPunctB);
  EXPECT_EQ(shown(5, 30), "$0.00000000000000000005       ");
  // The text is cut to its last 15 characters, the first of which becomes a star.
  EXPECT_EQ(shown(5), "*00000000000005");
  use("$", false, 16, kPunctB);
  EXPECT_EQ(shown(1234, -20), "$0.0000000000001234");
  EXPECT_EQ(read("0.0000000000001234"), "1234");
  // With 16 decimals, 1 would be a 17-digit count of units; 16 digits are the limit.
  EXPECT_EQ(read("1"), "refused") << "no digit can stand before the point";
  use("$", false, 20, kPunctB);
  EXPECT_EQ(read("0.00000000000000000005"), "5");
  EXPECT_EQ(read("0.1"), "refused") << "beyond the 16 digits";
}

TEST_F(CurrencyTest, GroupsThatAreNoDigitsShowStars) {
  uint8_t p[8] = {};
  // A group holds four decimal digits, so 10000 is the first value too large for one.
  wr16(p, uint16_t(10000));
  EXPECT_EQ(format_currency(e, p, 0), std::string(15, '*'));
  wr16(p, uint16_t(int16_t(-32768)));
  EXPECT_EQ(format_currency(e, p, 4), "****");
  // The sign is that of the least significant non-zero group.
  wr16(p, 0);
  wr16(p + 2, uint16_t(int16_t(-3)));
  wr16(p + 4, 7);
  // Groups run from the least significant up: 3 times 10,000 plus 7 times 100,000,000 is
  // 700,030,000 units. The -3 is the lowest non-zero group, so it makes the whole amount negative.
  EXPECT_EQ(format_currency(e, p, 0), "-$7,000,300.00");
}

// Leading zeros do not count towards the 16 digits, but the implied decimals do: 123456789012345
// would need 17.
TEST_F(CurrencyTest, Reader) {
  struct Case { const char* text; const char* units; };
  const Case cases[] = {
      {"$1,234.50", "123450"},    {"-$0.50", "-50"},          {"$-0.50", "-50"},
      {" - $ 0.50", "-50"},       {"+$3", "300"},             {"0.5", "50"},
      {"1.239", "123"},           {"1", "100"},               {"1.50$", "150"},
      {"1.50 $", "150"},          {" 1 234 . 5", "123450"},   {"00000000000000001", "100"},
      {"12345678901234.99", "1234567890123499"},              {"123456789012345", "refused"},
      {"$", "refused"},           {"", "refused"},            {"1.2.3", "refused"},
      {"1.50 $ x", "refused"},    {"$1$", "refused"},         {"abc", "refused"},
      {"1-", "refused"},          {"--1", "refused"},         {"1e3", "refused"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.units) << "'" << c.text << "'";
}

TEST_F(CurrencyTest, ReaderFollowsTheSettings) {
  use("DM", true, 2, kPunctA);
  // The symbol is matched without regard to case.
  EXPECT_EQ(read("1.234,5 dm"), "123450");
  EXPECT_EQ(read("Dm-5"), "-500");
  // Here the comma is the decimal point: 1, then the decimals 23, and the rest is dropped, which
  // gives 123 units.
  EXPECT_EQ(read("1,234.5"), "123") << "the thousands separator is ignored wherever it stands";
  use("$", false, 0, kPunctB);
  EXPECT_EQ(read("1.99"), "1") << "further decimals are dropped";
  EXPECT_EQ(read("9999999999999999"), "9999999999999999");
  EXPECT_EQ(read("10000000000000000"), "refused");
}

}  // namespace
}  // namespace zent::testing
