/*
 * Takes the current time from the store's clock function if set, else from the system layer, and
 * reduces it to a day number or seconds.
 */
#include "values/clock.h"

#include "engine/engine.h"
#include "platform/clock.h"
#include "values/calendar.h"

namespace zent {

LocalTime clock_now(const Engine& e) {
  if (e.values.clock) return e.values.clock();
  const DateTime t = os_now(e.os);
  return LocalTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
}

int32_t today_day_number(const Engine& e) {
  const LocalTime t = clock_now(e);
  // A clock date outside the calendar gives the null marker.
  if (!valid_date(t.year, t.month, t.day)) return int32_t(kNullMarker);
  return day_number(t.year, t.month, t.day);
}

int32_t seconds_now(const Engine& e) {
  const LocalTime t = clock_now(e);
  return t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace zent
