// The calendar against an independent proleptic Gregorian count over the whole range.
#include <gtest/gtest.h>

#include "values/calendar.h"

namespace zent::testing {
namespace {

// Days since 1 January 1970 of a proleptic Gregorian date (astronomical year numbering),
// by the era/day-of-era method: independent of the year-count formula under test.
int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The engine's day number of a date: day 1 is 1 January 3999 BC, and BC year y lies at
// astronomical year -y (the count has a year 0 between 1 BC and 1 AD).
int64_t reference_day(int year, int m, int d) { return days_from_civil(year, m, d) - days_from_civil(-3999, 1, 1) + 1; }

bool reference_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

TEST(Calendar, FixedPoints) {
  EXPECT_EQ(day_number(-3999, 1, 1), 1);
  EXPECT_EQ(day_number(1900, 1, 1), 2154566);
  EXPECT_EQ(day_number(9999, 12, 31), 5113029);
  EXPECT_EQ(kLastDay, 5113029);
  EXPECT_EQ(weekday(day_number(1988, 7, 4)), 1) << "Monday";
  EXPECT_EQ(weekday(day_number(1900, 1, 1)), 1) << "Monday";
  EXPECT_EQ(weekday(day_number(2000, 1, 1)), 6) << "Saturday";
  // The year between 1 BC and 1 AD has its 366 days in the count.
  EXPECT_EQ(day_number(1, 1, 1) - day_number(-1, 12, 31), 367);
}

TEST(Calendar, EveryYearAgreesWithTheReference) {
  for (int y = kFirstYear; y <= kLastYear; ++y) {
    ASSERT_EQ(is_leap_year(y), reference_leap(y)) << y;
    for (int m : {1, 2, 3, 12}) {
      const int last = days_in_month(y, m);
      for (int d : {1, last}) {
        const int32_t n = day_number(y, m, d);
        ASSERT_EQ(n, reference_day(y, m, d)) << y << "-" << m << "-" << d;
        // 1 January 1970 (day 0 of the reference) was a Thursday.
        const int64_t since_epoch = days_from_civil(y, m, d);
        ASSERT_EQ(weekday(n), int(((since_epoch % 7) + 7 + 4) % 7)) << y << "-" << m << "-" << d;
      }
    }
  }
}

TEST(Calendar, EveryDayRoundTrips) {
  // Walk the whole range one day at a time with a plain month table.
  int y = kFirstYear, m = 1, d = 1;
  for (int32_t n = kFirstDay; n <= kLastDay; ++n) {
    int gy = 0, gm = 0, gd = 0;
    ASSERT_TRUE(date_of_day_number(n, gy, gm, gd)) << n;
    ASSERT_TRUE(gy == y && gm == m && gd == d) << n << ": " << gy << "-" << gm << "-" << gd;
    static constexpr int kLen[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int len = m == 2 && reference_leap(y) ? 29 : kLen[m - 1];
    if (++d > len) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
}

TEST(Calendar, OutOfRange) {
  int y = 7, m = 7, d = 7;
  for (int32_t n : {0, -1, kLastDay + 1, int32_t(0x7FFFFFFF), int32_t(-0x7FFFFFFF - 1)}) {
    EXPECT_FALSE(date_of_day_number(n, y, m, d)) << n;
    EXPECT_EQ(weekday(n), -1) << n;
  }
  EXPECT_EQ(y, 7);
  EXPECT_FALSE(valid_date(0, 1, 1)) << "no date of the year between 1 BC and 1 AD exists";
  EXPECT_FALSE(valid_date(-4000, 12, 31));
  EXPECT_FALSE(valid_date(10000, 1, 1));
  EXPECT_FALSE(valid_date(1900, 2, 29));
  EXPECT_TRUE(valid_date(2000, 2, 29));
  EXPECT_TRUE(valid_date(-4, 2, 29)) << "4 BC is a leap year by the rule";
  EXPECT_FALSE(valid_date(-1, 2, 29));
  EXPECT_FALSE(valid_date(1988, 13, 1));
  EXPECT_FALSE(valid_date(1988, 4, 31));
  EXPECT_STREQ(month_name(13), "");
  EXPECT_STREQ(weekday_name(7), "");
}

}  // namespace
}  // namespace zent::testing
