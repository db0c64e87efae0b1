/*
 * Converts between civil dates and day numbers by counting the days of whole years since 3999 BC,
 * then the day within the year. Both directions use the same year count and leap rule, so a change
 * to either rule affects both.
 */
#include "values/calendar.h"

namespace zent {

namespace {

// Days before 1 January of the year counted a years from 3999 BC (a = year + 3999).
int64_t days_before(int64_t a) { return a * 365 + a / 4 - a / 100 + a / 400; }

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days before the first of each month in a common year.
constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

}  // namespace

// Only comparisons with zero are made, so negative remainders do no harm: year -4 is a leap year,
// -100 is not.
bool is_leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  if (m < 1 || m > 12) return 0;
  return m == 2 && is_leap_year(y) ? 29 : kMonthDays[m - 1];
}

bool valid_date(int y, int m, int d) {
  return y >= kFirstYear && y <= kLastYear && y != 0 && m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

int32_t day_number(int y, int m, int d) {
  int doy = d;
  // 1 March of a leap year is 1 + 59 + 1 = day 61. A month outside 1..12 adds nothing, which keeps
  // the table index in range.
  if (m >= 1 && m <= 12) doy += kDaysBeforeMonth[m - 1] + (m > 2 && is_leap_year(y) ? 1 : 0);
  return int32_t(days_before(int64_t(y) - kFirstYear) + doy);
}

bool date_of_day_number(int32_t n, int& y, int& m, int& d) {
  if (n < kFirstDay || n > kLastDay) return false;
  // 146097 days per 400 years: the estimate is at most one year off either way.
  int64_t a = (int64_t(n) - 1) * 400 / 146097;
  while (days_before(a + 1) < n) ++a;
  while (a > 0 && days_before(a) >= n) --a;
  const int year = int(a + kFirstYear);
  // For day 366 the estimate is 0, the first loop moves a to 1 because 365 days lie before that
  // year, and the result is 1 January 3998 BC.
  int doy = int(n - days_before(a));
  int month = 1;
  while (doy > days_in_month(year, month)) doy -= days_in_month(year, month++);
  y = year;
  m = month;
  d = doy;
  return true;
}

bool date_of_day_number(int32_t n, CivilDate& out) { return date_of_day_number(n, out.year, out.month, out.day); }

int weekday(int32_t n) {
  if (n < kFirstDay || n > kLastDay) return -1;
  // Day 1 is a Monday, so the remainder needs no offset.
  return int(n % 7);
}

const char* month_name(int m) { return m >= 1 && m <= 12 ? kMonthNames[m - 1] : ""; }
const char* weekday_name(int w) { return w >= 0 && w <= 6 ? kWeekdayNames[w] : ""; }

}  // namespace zent
