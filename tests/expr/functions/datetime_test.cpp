// Date and time functions, with the calendar checked against the standard library's
// proleptic Gregorian calendar (signed years, as DATE values count them).
#include <chrono>

#include "tests/expr/functions/functions_fixture.h"
#include "values/settings.h"

namespace zent::testing {
namespace {

// Checks the functions that build dates and times and take them apart, first on fixed cases, then
// in a sweep over the calendar against std::chrono. DATE values are day numbers, and chrono_day
// brings a year, month and day to the same numbering, so both sides compare directly. The sweep
// takes a day apart, compares its parts and builds it again with RDATE. The engine's date picture
// decides whether IYR shortens a year, so IYR expectations depend on it.
class DateTimeFunctions : public FunctionsTest {};

// The first number is the day number of 1900-01-01, the second the days from there to 1970-01-01:
// 70 * 365 + 17 leap days = 25567.
constexpr int64_t kChronoOffset = 2154566 + 25567;  // day number of 1970-01-01

int64_t chrono_day(int y, int m, int d) {
  using namespace std::chrono;
  return sys_days{year{y} / month{unsigned(m)} / day{unsigned(d)}}.time_since_epoch().count() + kChronoOffset;
}

// RTIME adds up seconds and wraps them into one day: -25 hours are -90000 seconds, which wrap to
// 82800, or 23:00:00. The largest arguments give 999999999 * 3661 seconds, far beyond 32 bits,
// with remainder 12339 by 86400, or 03:25:39.
TEST_F(DateTimeFunctions, BuildingDatesAndTimes) {
  expect_cases({
      {"RDATE", {I(7), I(4), I(1988)}, "DATE 1988-07-04"},
      {"RDATE", {I(2), I(29), I(2000)}, "DATE 2000-02-29"},
      {"RDATE", {I(12), I(31), I(9999)}, "DATE 9999-12-31"},
      {"RDATE", {I(1), I(1), I(88)}, "DATE 0088-01-01"},  // no century rule
      {"RDATE", {I(3), I(15), I(-44)}, "DATE -044-03-15"},  // 44 BC
      {"RDATE", {I(2), I(29), I(1900)}, "null DATE"},
      {"RDATE", {I(4), I(31), I(2000)}, "null DATE"},
      {"RDATE", {I(13), I(1), I(2000)}, "null DATE"},
      {"RDATE", {I(0), I(1), I(2000)}, "null DATE"},
      {"RDATE", {I(1), I(0), I(2000)}, "null DATE"},
      {"RDATE", {I(1), I(1), I(10000)}, "null DATE"},
      {"RDATE", {I(1), I(1), I(0)}, "null DATE"},  // no year 0
      {"RDATE", {I(1), I(1), Null(T_INTEGER)}, "null DATE"},
      {"RTIME", {I(25), I(0), I(0)}, "TIME 01:00:00"},
      {"RTIME", {I(13), I(5), I(7)}, "TIME 13:05:07"},
      {"RTIME", {I(0), I(0), I(-1)}, "TIME 23:59:59"},  // never negative
      {"RTIME", {I(-25), I(0), I(0)}, "TIME 23:00:00"},
      {"RTIME", {I(999999999), I(999999999), I(999999999)}, "TIME 03:25:39"},  // 64-bit sum
      {"RTIME", {I(1), Null(T_INTEGER), I(1)}, "null TIME"},
  });
  EXPECT_EQ(rd32s(call_raw("RDATE", {I(1), I(1), I(1900)})), 2154566);
}

// JDATE is (year - 1900) * 1000 plus the day of the year: 1988-07-04 is day 186 and gives 88186,
// and 1899-12-31 gives -1000 + 365 = -635.
TEST_F(DateTimeFunctions, PartsOfDates) {
  expect_cases({
      {"JDATE", {D(1988, 7, 4)}, "INTEGER 88186"},
      {"JDATE", {D(1900, 1, 1)}, "INTEGER 1"},
      {"JDATE", {D(1899, 12, 31)}, "INTEGER -635"},
      {"IDAY", {D(1988, 7, 4)}, "INTEGER 4"},
      {"IMON", {D(1988, 7, 4)}, "INTEGER 7"},
      {"IYR", {D(1988, 7, 4)}, "INTEGER 88"},    // picture MM/DD/YY
      {"IYR", {D(2024, 1, 1)}, "INTEGER 124"},
      {"IYR", {D(1900, 3, 1)}, "INTEGER 1900"},  // only years after 1900 are shortened
      {"IYR", {D(1850, 3, 1)}, "INTEGER 1850"},
      {"IDWK", {D(1900, 1, 1)}, "INTEGER 1"},
      {"TDWK", {D(1900, 1, 1)}, "TEXT 'Monday'"},
      {"IDWK", {D(1988, 7, 3)}, "INTEGER 7"},
      {"TDWK", {D(1988, 7, 3)}, "TEXT 'Sunday'"},
      {"TDWK", {D(1988, 7, 9)}, "TEXT 'Saturday'"},
      {"TMON", {D(1988, 7, 4)}, "TEXT 'July'"},
      {"TMON", {D(1988, 12, 4)}, "TEXT 'December'"},
      {"IHR", {Tm(13 * 3600 + 5 * 60 + 7)}, "INTEGER 13"},
      {"IMIN", {Tm(13 * 3600 + 5 * 60 + 7)}, "INTEGER 5"},
      {"ISEC", {Tm(13 * 3600 + 5 * 60 + 7)}, "INTEGER 7"},
  });
  for (const char* picture : {"MM/DD/YYYY", "dd.mm.yyyy"}) {
    set_date_picture(e, picture);
    EXPECT_EQ(call("IYR", {D(2024, 1, 1)}), "INTEGER 2024") << picture;
  }
}

// Day numbers outside 1 to 5113029 give a null of the result type, not an error; a wrong argument
// type is error 2179.
TEST_F(DateTimeFunctions, NullsDaysOutsideTheCalendarAndTypeErrors) {
  expect_cases({
      {"JDATE", {Null(T_DATE)}, "null INTEGER"},
      {"IDWK", {Null(T_DATE)}, "null INTEGER"},
      {"TDWK", {Null(T_DATE)}, "null TEXT"},
      {"TMON", {G()}, "null TEXT"},
      {"IHR", {G()}, "null INTEGER"},
      {"ISEC", {Null(T_TIME)}, "null INTEGER"},
      {"IDAY", {Day(0)}, "null INTEGER"},
      {"IDWK", {Day(6000000)}, "null INTEGER"},
      {"TDWK", {Day(-5)}, "null TEXT"},
      {"TMON", {Day(5113030)}, "null TEXT"},
      {"IDAY", {I(5)}, "error 2179"},
      {"IHR", {D(1988, 7, 4)}, "error 2179"},
      {"IDWK", {Tm(5)}, "error 2179"},
      {"TMON", {T("July")}, "error 2179"},
      {"RDATE", {F(7), I(4), I(1988)}, "error 2179"},
      {"RTIME", {I(1), I(2), R(3)}, "error 2179"},
  });
}

TEST_F(DateTimeFunctions, CalendarAgreesWithAnIndependentOne) {
  using namespace std::chrono;
  // A picture with a four-digit year is needed, since IYR would otherwise return 124 for 2024 and
  // differ from y.
  set_date_picture(e, "YYYY-MM-DD");
  // Every 37th day from 3999 BC to 9999 AD, and every day of the last weeks.
  for (int64_t n = 1; n <= 5113029; n += n < 5113000 ? 37 : 1) {
    const year_month_day ymd{sys_days{days{n - kChronoOffset}}};
    const int y = int(ymd.year()), m = int(unsigned(ymd.month())), d = int(unsigned(ymd.day()));
    const std::chrono::weekday wd{sys_days{days{n - kChronoOffset}}};
    // Confirms that chrono_day reverses the split above before it is used for the day of the year.
    ASSERT_EQ(chrono_day(y, m, d), n);
    const Arg date = Day(int32_t(n));
    ASSERT_EQ(call("IDAY", {date}), "INTEGER " + std::to_string(d)) << n;
    ASSERT_EQ(call("IMON", {date}), "INTEGER " + std::to_string(m)) << n;
    ASSERT_EQ(call("IYR", {date}), "INTEGER " + std::to_string(y)) << n;
    // ISO numbering runs from Monday as 1 to Sunday as 7, the same as IDWK.
    ASSERT_EQ(call("IDWK", {date}), "INTEGER " + std::to_string(wd.iso_encoding())) << n;
    const int64_t day_of_year = n - chrono_day(y, 1, 1) + 1;
    ASSERT_EQ(call("JDATE", {date}), "INTEGER " + std::to_string((y - 1900) * 1000 + day_of_year)) << n;
    if (y != 0) {  // the year between 1 BC and 1 AD has days, but no date of it can be built
      const ValueRef built = call_raw("RDATE", {I(m), I(d), I(y)});
      ASSERT_EQ(rd32s(built), n) << y << "-" << m << "-" << d;
      // The result is read before this reset. Without it the temporaries of the RDATE calls could
      // pile up over more than 100000 rounds.
      temp_reset(e, e.vm.frames[0].temp_mark);
    }
  }
}

}  // namespace
}  // namespace zent::testing
