// An engine with a value store and a fixed clock (the current year is 1990), and helpers
// to show and read values through the formats.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "values/calendar.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/formats.h"
#include "values/settings.h"
#include "values/temp_area.h"

namespace zent::testing {

class FormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(values_init(e, StoreSizes{}));
    e.values.clock = [] { return LocalTime{1990, 6, 15, 12, 0, 0}; };
  }

  std::string show_date(int y, int m, int d, int width = 0) { return format_date(e, day_number(y, m, d), width); }

  // The answer of the DATE reader and, when accepted, the date as "Y-M-D" (signed year).
  std::string read_date_text(std::string_view text, ReadStatus* status = nullptr) {
    int32_t n = 0;
    const ReadResult r = read_date(e, text, n);
    if (status) *status = r.status;
    if (!r.accepted()) return r.status == ReadStatus::Uncertain ? "uncertain" : "refused";
    CivilDate d;
    if (!date_of_day_number(n, d)) return "bad day " + std::to_string(n);
    return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
  }

  std::string read_time_text(std::string_view text) {
    int32_t s = 0;
    const ReadResult r = read_time(e, text, s);
    if (!r.accepted()) return r.status == ReadStatus::Uncertain ? "uncertain" : "refused";
    char b[16];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return b;
  }

  // A CURRENCY payload of a scaled amount (units of 10^-places).
  static std::array<uint8_t, 8> currency(int64_t units) {
    std::array<uint8_t, 8> p{};
    currency_from_units(units, p.data());
    return p;
  }

  Engine e;
};

}  // namespace zent::testing
