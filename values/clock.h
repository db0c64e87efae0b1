// The clock behind #DATE, #TIME and the current year: the store's ClockFn when a test has
// set one, else the operating-system layer's clock (fixed or local).
#pragma once
#include <cstdint>

#include "values/value_store.h"

namespace zent {

struct Engine;

LocalTime clock_now(const Engine& e);
// Today as a day number and now as seconds since midnight.
int32_t today_day_number(const Engine& e);
int32_t seconds_now(const Engine& e);

}  // namespace zent
