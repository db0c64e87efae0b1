// Numeric conversions at their limits, the CURRENCY digits, and the strict readers.
#include <cmath>

#include "values_fixture.h"

namespace zent::testing {
namespace {

// Checks where numbers stop fitting their type and what then happens: conversions store the null
// marker, while the readers refuse the text. The limit tests call the conversion functions
// directly and need no engine. The tests on this fixture need one, because the number of CURRENCY
// places is an engine setting that scales the stored units.
class NumericTest : public ValuesTest {};

TEST(NumericLimits, IntegerFromFloatingPoint) {
  struct Case { double x; int32_t expect; };
  // The fraction is cut before the limit counts: 999999999.9 still gives 999999999, but 1e9 is
  // null.
  const Case cases[] = {
      {999999999.9, 999999999}, {-999999999.9, -999999999}, {1e9, kNullInteger},
      {-1e9, kNullInteger},     {2.9, 2},                   {-2.9, -2},
      {0.0, 0},                 {NAN, kNullInteger},        {INFINITY, kNullInteger},
  };
  for (const Case& c : cases) EXPECT_EQ(double_to_integer(c.x), c.expect) << c.x;
}

TEST(NumericLimits, RealFromDouble) {
  uint8_t p[4];
  double_to_real(9e37, p);
  EXPECT_FLOAT_EQ(rdf32(p), 9e37f);
  // The limit lies between 9e37 and 9.1e37 in size, below what a float could hold, and going past
  // it gives null, not infinity.
  double_to_real(-9.1e37, p);
  EXPECT_EQ(rd32(p), kNullMarker);
  double_to_real(1e300, p);
  EXPECT_EQ(rd32(p), kNullMarker);
}

TEST(NumericLimits, CurrencyDigitsCarryTheSignOfTheAmount) {
  struct Case { double x; int places; int16_t digits[4]; };
  // The amount is scaled by 10^places, rounded with halves away from zero, and split into
  // base-10000 digits, lowest first. For -123456789.01 with 2 places, 12345678901 units split into
  // 8901, 4567 and 123, each negated.
  const Case cases[] = {
      {0.125, 2, {13, 0, 0, 0}},
      {-0.125, 2, {-13, 0, 0, 0}},
      {-123456789.01, 2, {-8901, -4567, -123, 0}},
      {1234567890123.45, 2, {2345, 8901, 4567, 123}},
      {2.5, 0, {3, 0, 0, 0}},
      {-2.5, 0, {-3, 0, 0, 0}},
      {0.0000001, 7, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    uint8_t p[8];
    ASSERT_TRUE(double_to_currency(c.x, c.places, p)) << c.x;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rd16s(p + 2 * i), c.digits[i]) << c.x << " digit " << i;
    EXPECT_DOUBLE_EQ(currency_to_double(p, c.places), std::round(c.x * power_of_ten(c.places)) / power_of_ten(c.places));
  }
}

TEST(NumericLimits, CurrencyRange) {
  uint8_t p[8];
  // Four base-10000 digits hold less than 1e16 units, and 1e14 with 2 places is exactly 1e16.
  EXPECT_FALSE(double_to_currency(1e14, 2, p));
  EXPECT_EQ(rd32(p), kNullMarker);
  EXPECT_EQ(rd32(p + 4), 0u);
  EXPECT_TRUE(double_to_currency(99999999999999.0, 2, p));
  EXPECT_FALSE(double_to_currency(-1e16, 0, p));
  EXPECT_FALSE(double_to_currency(1e-6, 23, p)) << "1e16 / 10^23 is the limit";
  EXPECT_FALSE(double_to_currency(NAN, 2, p));
}

TEST_F(NumericTest, CurrencyConversionsUseThePlacesSetting) {
  e.values.currency_places = 4;
  uint8_t out[8];
  const ValueRef c = make(T_CURRENCY, "1.2345");
  EXPECT_EQ(currency_units(c), 12345);
  ASSERT_TRUE(convert_numeric(e, c, T_DOUBLE, out));
  EXPECT_DOUBLE_EQ(rdf64(out), 1.2345);
  ASSERT_TRUE(convert_numeric(e, make(T_INTEGER, "-3"), T_CURRENCY, out));
  EXPECT_EQ(currency_units(out), -30000);
  ASSERT_TRUE(convert_numeric(e, make(T_CURRENCY, "-99999.9999"), T_INTEGER, out));
  EXPECT_EQ(rd32s(out), -99999);
  e.values.currency_places = 20;
  ASSERT_TRUE(convert_numeric(e, make(T_INTEGER, "1"), T_CURRENCY, out));
  // The call still returns true when the result is null; false means that the type cannot be
  // converted, as for the DATE below.
  EXPECT_EQ(rd32(out), kNullMarker) << "1 does not fit with 20 places";
  EXPECT_FALSE(convert_numeric(e, make(T_DATE, "07/04/88"), T_INTEGER, out));
}

struct IntegerReadCase { const char* text; bool accepted; int32_t value; };

TEST_F(NumericTest, IntegerReader) {
  const IntegerReadCase cases[] = {
      {"12", true, 12},          {"  -12  ", true, -12}, {"+7", true, 7},
      {"999999999", true, 999999999}, {"1000000000", false, 0}, {"12345678901", false, 0},
      {"", false, 0},            {"-", false, 0},        {"1 2", false, 0},
      {"12-", false, 0},         {"1.0", false, 0},      {"0x10", false, 0},
  };
  for (const IntegerReadCase& c : cases) {
    uint8_t p[8] = {};
    const bool ok = read_as(e, c.text, T_INTEGER, p).accepted();
    EXPECT_EQ(ok, c.accepted) << "'" << c.text << "'";
    // A refused text has no value to compare, so the 0 in those rows is only a filler.
    if (ok) {
      EXPECT_EQ(rd32s(p), c.value);
    }
  }
}

TEST_F(NumericTest, DecimalReaderIsStrict) {
  for (const char* bad : {"1..2", "1e", "e5", ".", "1.5x", "--1", "inf", "nan"}) {
    uint8_t p[8];
    EXPECT_FALSE(read_as(e, bad, T_DOUBLE, p).accepted()) << bad;
  }
  uint8_t p[8];
  ASSERT_TRUE(read_as(e, " -.5E+2 ", T_DOUBLE, p).accepted());
  EXPECT_DOUBLE_EQ(rdf64(p), -50.0);
  EXPECT_FALSE(read_as(e, "1e308", T_DOUBLE, p).accepted());
  // The reader has the same REAL limit as double_to_real, but refuses the text where the
  // conversion would store a null.
  EXPECT_FALSE(read_as(e, "1e38", T_REAL, p).accepted());
  EXPECT_TRUE(read_as(e, "9e37", T_REAL, p).accepted());
}

TEST_F(NumericTest, DisplayForms) {
  EXPECT_EQ(value_to_text(e, make(T_CURRENCY, "-0.5")), "-$0.50");
  EXPECT_EQ(value_to_text(e, make(T_CURRENCY, "1234567.5")), "$1,234,567.50");
  EXPECT_EQ(value_to_text(e, make(T_DOUBLE, "0.1")), "0.1");
  EXPECT_EQ(value_to_text(e, make(T_DOUBLE, "1.5e20")), "1.5E+20");
  EXPECT_EQ(value_to_text(e, make(T_DOUBLE, "2.25e-9")), "2.25E-9");
  // A REAL is shown with its own short digits; widened to a double, 0.1f would be about
  // 0.10000000149.
  EXPECT_EQ(value_to_text(e, make(T_REAL, "0.1")), "0.1");
  EXPECT_EQ(value_to_text(e, make(T_DATE, "7/4/1988")), "07/04/88");
  EXPECT_EQ(value_to_text(e, make(T_TIME, "9:05")), " 9:05:00");
}

}  // namespace
}  // namespace zent::testing
