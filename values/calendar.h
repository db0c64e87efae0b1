// Day numbers of DATE values. Day 1 is 1 January 3999 BC; the last valid day is
// 31 December 9999 (5,113,029). Leap years follow the Gregorian rule for every year.
//
// Years are signed: y > 0 is y AD, y < 0 is -y BC, and 0 is the year the day count
// places between 1 BC and 1 AD. That year has day numbers (it is a leap year by the
// rule) and can be reached by date arithmetic, but no date of it exists for input.
// The day count is therefore the proleptic Gregorian count with BC year y at -y.
#pragma once
#include <cstdint>

namespace zent {

constexpr int kFirstYear = -3999;         // 3999 BC
constexpr int kLastYear = 9999;
constexpr int32_t kFirstDay = 1;          // 1 January 3999 BC
constexpr int32_t kLastDay = 5113029;     // 31 December 9999

struct CivilDate {
  int year = 1;   // signed, see above
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

bool is_leap_year(int year);
// 0 for a month outside 1..12.
int days_in_month(int year, int month);
// A date that exists: year 3999 BC..9999 AD but not year 0, month 1..12, day within
// its month.
bool valid_date(int year, int month, int day);
// Day number of a date whose year lies in kFirstYear..kLastYear (year 0 included);
// the caller checks the month and day first.
int32_t day_number(int year, int month, int day);
// The date of a day number; false outside kFirstDay..kLastDay (nothing is written then).
bool date_of_day_number(int32_t n, int& year, int& month, int& day);
bool date_of_day_number(int32_t n, CivilDate& out);
// Day of the week, 0 = Sunday .. 6 = Saturday; -1 outside kFirstDay..kLastDay.
int weekday(int32_t n);

// "January".."December" and "Sunday".."Saturday"; empty for an index out of range.
const char* month_name(int month);     // 1..12
const char* weekday_name(int weekday); // 0..6

}  // namespace zent
