#include "values/calendar.h"

namespace zent {

namespace {

// Days before the year whose count from 3999 BC is a (a = year + 3999 for years AD).
int64_t days_before(int64_t a) { return a * 365 + a / 4 - a / 100 + a / 400; }

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

bool is_leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  if (m < 1 || m > 12) return 0;
  return m == 2 && is_leap_year(y) ? 29 : kMonthDays[m - 1];
}

bool valid_date(int y, int m, int d) {
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

int32_t day_number(int y, int m, int d) {
  int doy = d;
  for (int i = 1; i < m; ++i) doy += days_in_month(y, i);
  return int32_t(days_before(int64_t(y) + 3999) + doy);
}

bool date_of_day_number(int32_t n, int& y, int& m, int& d) {
  if (n < day_number(1, 1, 1) || n > day_number(9999, 12, 31)) return false;
  int64_t a = (int64_t(n) - 1) * 400 / 146097;  // close to the year count, never above
  while (days_before(a + 1) < n) ++a;
  while (a > 0 && days_before(a) >= n) --a;
  y = int(a - 3999);
  int doy = int(n - days_before(a));
  m = 1;
  while (doy > days_in_month(y, m)) doy -= days_in_month(y, m++);
  d = doy;
  return true;
}

}  // namespace zent
