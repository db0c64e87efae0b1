// Day numbers of DATE values: day 1 is 1 January 3999 BC; Gregorian leap years.
// Only years AD are handled here; the date formats build on these.
#pragma once
#include <cstdint>

namespace zent {

bool is_leap_year(int year);
int days_in_month(int year, int month);
// Day number of a date AD (year 1..9999); the caller checks validity first.
int32_t day_number(int year, int month, int day);
bool valid_date(int year, int month, int day);
// The date AD of a day number; false when it lies before 1 January 1 AD or after 9999.
bool date_of_day_number(int32_t n, int& year, int& month, int& day);

}  // namespace zent
