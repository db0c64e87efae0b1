#include "values/clock.h"

#include <ctime>

#include "engine/engine.h"
#include "values/calendar.h"

namespace zent {

LocalTime clock_now(const Engine& e) {
  if (e.values.clock) return e.values.clock();
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // leap second
  return t;
}

int32_t today_day_number(const Engine& e) {
  const LocalTime t = clock_now(e);
  if (!valid_date(t.year, t.month, t.day)) return int32_t(kNullMarker);
  return day_number(t.year, t.month, t.day);
}

int32_t seconds_now(const Engine& e) {
  const LocalTime t = clock_now(e);
  return t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace zent
