// Date and time functions: RDATE, RTIME, JDATE, IDAY, IMON, IYR, IDWK, TDWK, TMON,
// IHR, IMIN and ISEC. A DATE is a day number, a TIME seconds since midnight.
#include <cctype>

#include "engine/engine.h"
#include "expr/functions/functions.h"
#include "expr/functions/functions_internal.h"
#include "values/calendar.h"

namespace zent {

namespace {

constexpr int32_t kSecondsPerDay = 86400;

// RDATE(m, d, y): null unless the date exists (years below 0 are years BC, -y; there is
// no year 0).
ValueRef fn_rdate(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Integer, Want::Integer, Want::Integer});
  if (any_null(a)) return result_null(e, a, T_DATE);
  const int32_t m = rd32s(a[0]), d = rd32s(a[1]), y = rd32s(a[2]);
  if (!valid_date(y, m, d)) return result_null(e, a, T_DATE);
  return result_fixed32(e, a, T_DATE, day_number(y, m, d));
}

// RTIME(h, m, s): (h x 3600 + m x 60 + s) modulo 86400, never negative.
ValueRef fn_rtime(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Integer, Want::Integer, Want::Integer});
  if (any_null(a)) return result_null(e, a, T_TIME);
  const int64_t s = int64_t(rd32s(a[0])) * 3600 + int64_t(rd32s(a[1])) * 60 + rd32s(a[2]);
  const int64_t r = ((s % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
  return result_fixed32(e, a, T_TIME, int32_t(r));
}

// The date of a DATE argument; false (null result) for a null or a day outside the calendar.
bool date_of(const FnArgs& a, int& y, int& m, int& d) {
  if (is_null(a[0])) return false;
  return date_of_day_number(rd32s(a[0]), y, m, d);
}

enum class Part { Julian, Day, Month, Year };

template <Part P>
ValueRef fn_date_part(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Date});
  int y, m, d;
  if (!date_of(a, y, m, d)) return result_null(e, a, T_INTEGER);
  switch (P) {
    case Part::Julian: {
      const int64_t day_of_year = int64_t(rd32s(a[0])) - day_number(y, 1, 1) + 1;
      return result_integer(e, a, int64_t(y - 1900) * 1000 + day_of_year);
    }
    case Part::Day: return result_integer(e, a, d);
    case Part::Month: return result_integer(e, a, m);
    case Part::Year: {
      // Without "YYYY" in the date picture, years after 1900 count from 1900.
      std::string picture = e.values.fmt.date_picture;
      for (char& c : picture) c = char(std::toupper(uint8_t(c)));
      const bool four_digits = picture.find("YYYY") != std::string::npos;
      return result_integer(e, a, !four_digits && y > 1900 ? y - 1900 : y);
    }
  }
  return result_null(e, a, T_INTEGER);
}

// The weekday of a day number, 0 = Sunday; -1 for a null or a day outside the calendar.
int weekday_of(const FnArgs& a) { return is_null(a[0]) ? -1 : weekday(rd32s(a[0])); }

ValueRef fn_idwk(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Date});
  const int w = weekday_of(a);
  if (w < 0) return result_null(e, a, T_INTEGER);
  return result_integer(e, a, w == 0 ? 7 : w);
}

ValueRef fn_tdwk(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Date});
  const int w = weekday_of(a);
  if (w < 0) return result_null(e, a, T_TEXT);
  return result_text(e, a, weekday_name(w));
}

ValueRef fn_tmon(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Date});
  int y, m, d;
  if (!date_of(a, y, m, d)) return result_null(e, a, T_TEXT);
  return result_text(e, a, month_name(m));
}

enum class Clock { Hours, Minutes, Seconds };

template <Clock C>
ValueRef fn_time_part(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Time});
  if (is_null(a[0])) return result_null(e, a, T_INTEGER);
  const int32_t s = rd32s(a[0]);
  switch (C) {
    case Clock::Hours: return result_integer(e, a, s / 3600);
    case Clock::Minutes: return result_integer(e, a, s / 60 % 60);
    case Clock::Seconds: return result_integer(e, a, s % 60);
  }
  return result_null(e, a, T_INTEGER);
}

}  // namespace

void register_datetime_functions(FunctionTable& t) {
  t[44] = fn_rdate;
  t[45] = fn_rtime;
  t[46] = fn_date_part<Part::Julian>;
  t[47] = fn_date_part<Part::Day>;
  t[48] = fn_idwk;
  t[49] = fn_tdwk;
  t[50] = fn_date_part<Part::Month>;
  t[51] = fn_tmon;
  t[52] = fn_date_part<Part::Year>;
  t[53] = fn_time_part<Clock::Hours>;
  t[54] = fn_time_part<Clock::Minutes>;
  t[55] = fn_time_part<Clock::Seconds>;
}

}  // namespace zent
