// An engine with a value store, arguments described as data and built as temporaries
// when a case runs, and results written as "TYPE value" text so that tables of cases
// read as what a user would see. A type error reads "error 2179".
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "engine/engine.h"
#include "expr/functions/functions.h"
#include "values/calendar.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/temp_area.h"
#include "vm/interp.h"

namespace zent::testing {

// One argument of a call, described before the engine builds it.
struct Arg {
  enum Kind { Int, Real, Dbl, Cur, Txt, Note, Date, Time, Null, Generic } kind = Generic;
  int64_t i = 0;
  double d = 0;
  std::string s;
};

inline Arg I(int64_t v) { return {Arg::Int, v, 0, {}}; }
inline Arg R(double v) { return {Arg::Real, 0, v, {}}; }
inline Arg F(double v) { return {Arg::Dbl, 0, v, {}}; }
inline Arg Cur(double amount) { return {Arg::Cur, 0, amount, {}}; }  // converted with the places
inline Arg T(std::string s) { return {Arg::Txt, 0, 0, std::move(s)}; }
inline Arg Note(std::string s) { return {Arg::Note, 0, 0, std::move(s)}; }
inline Arg D(int y, int m, int d) { return {Arg::Date, day_number(y, m, d), 0, {}}; }
inline Arg Day(int32_t n) { return {Arg::Date, n, 0, {}}; }
inline Arg Tm(int64_t seconds) { return {Arg::Time, seconds, 0, {}}; }
inline Arg Null(int16_t type) { return {Arg::Null, type, 0, {}}; }
inline Arg G() { return {Arg::Generic, 0, 0, {}}; }

// A function call and the result it must give.
struct Case {
  const char* fn;
  std::vector<Arg> args;
  std::string want;
};

class FunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e.opts.headless = true;
    StoreSizes sizes;
    sizes.temp_area_size = 30000;  // room for texts of 4100 characters
    ASSERT_TRUE(values_init(e, sizes));
    e.vm.frames[0].temp_mark = temp_mark(e);
    e.vm.call_code_depth = 1;  // aborts throw instead of ending the program
  }

  static uint8_t code_of(std::string_view name) {
    for (int c = kFirstFunction; c <= kLastFunction; ++c)
      if (function_spec(uint8_t(c))->name == name) return uint8_t(c);
    ADD_FAILURE() << "no function " << name;
    return 0;
  }

  ValueRef build(const Arg& a) {
    uint8_t p[8] = {};
    switch (a.kind) {
      case Arg::Int: return make_integer(e, int32_t(a.i));
      case Arg::Real: wrf32(p, float(a.d)); return temp_new(e, T_REAL, p, 0);
      case Arg::Dbl: return make_double(e, a.d);
      case Arg::Cur: double_to_currency(a.d, e.values.currency_places, p); return temp_new(e, T_CURRENCY, p, 0);
      case Arg::Txt: case Arg::Note:
        return temp_new(e, a.kind == Arg::Txt ? T_TEXT : T_NOTE, reinterpret_cast<const uint8_t*>(a.s.data()),
                        uint16_t(a.s.size()));
      case Arg::Date: wr32(p, uint32_t(int32_t(a.i))); return temp_new(e, T_DATE, p, 0);
      case Arg::Time: wr32(p, uint32_t(int32_t(a.i))); return temp_new(e, T_TIME, p, 0);
      case Arg::Null: return null_of(e, int16_t(a.i));
      case Arg::Generic: return generic_null(e);
    }
    return nullptr;
  }

  // Calls a function by name and returns the raw result; nullptr after an abort.
  ValueRef call_raw(std::string_view name, const std::vector<Arg>& args) {
    std::vector<ValueRef> refs;
    for (const Arg& a : args) refs.push_back(build(a));
    e.vm.pending_error = 0;
    try {
      return call_function(e, code_of(name), refs);
    } catch (const AbortInvocation& a) {
      EXPECT_EQ(a.kind, 1);
      return nullptr;
    }
  }

  // Calls a function by name; the result as text (see describe), "error N" after an abort.
  std::string call(std::string_view name, const std::vector<Arg>& args) {
    const ValueRef r = call_raw(name, args);
    const std::string out = r ? describe(r) : "error " + std::to_string(e.vm.pending_error);
    temp_reset(e, e.vm.frames[0].temp_mark);
    return out;
  }

  // "INTEGER 5", "DOUBLE 2.5", "CURRENCY 12.34", "TEXT 'ab'", "DATE 1988-07-04",
  // "TIME 01:00:00", "null DOUBLE", "generic null".
  std::string describe(const uint8_t* v) {
    static const char* const kNames[] = {"", "INTEGER", "REAL", "TEXT", "DATE", "TIME", "CURRENCY", "DOUBLE", "NOTE"};
    if (v == generic_null(e)) return "generic null";
    const int16_t t = value_type(v);
    if (!is_data_type(t)) return "type " + std::to_string(t);
    const std::string name = kNames[t];
    if (is_null(v)) return "null " + name;
    char b[64];
    switch (t) {
      case T_INTEGER: return name + " " + std::to_string(rd32s(v));
      case T_REAL: std::snprintf(b, sizeof b, "%.7g", double(rdf32(v))); return name + " " + b;
      case T_DOUBLE: std::snprintf(b, sizeof b, "%.15g", rdf64(v)); return name + " " + b;
      case T_CURRENCY: {
        const int places = e.values.currency_places;
        std::snprintf(b, sizeof b, "%.*f", places, double(currency_units(v)) / std::pow(10.0, places));
        return name + " " + b;
      }
      case T_TEXT: case T_NOTE: return name + " '" + std::string(text_view(v)) + "'";
      case T_DATE: {
        int y, m, d;
        if (!date_of_day_number(rd32s(v), y, m, d)) return name + " #" + std::to_string(rd32s(v));
        std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
        return name + " " + b;
      }
      case T_TIME: {
        const int32_t s = rd32s(v);
        std::snprintf(b, sizeof b, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
        return name + " " + b;
      }
    }
    return name;
  }

  // The floating result of a call (DOUBLE or CURRENCY); NaN for a null or an abort.
  double number(std::string_view name, const std::vector<Arg>& args) {
    const ValueRef r = call_raw(name, args);
    double out = std::nan("");
    if (r && !is_null(r)) {
      if (value_type(r) == T_DOUBLE) out = rdf64(r);
      if (value_type(r) == T_CURRENCY) out = currency_to_double(r, e.values.currency_places);
      if (value_type(r) == T_INTEGER) out = rd32s(r);
    }
    temp_reset(e, e.vm.frames[0].temp_mark);
    return out;
  }

  // Runs a table of cases; a failure names the function and the case's index.
  void expect_cases(const std::vector<Case>& cases) {
    for (size_t k = 0; k < cases.size(); ++k)
      EXPECT_EQ(call(cases[k].fn, cases[k].args), cases[k].want) << cases[k].fn << " (case " << k << ")";
  }

  Engine e;
};

}  // namespace zent::testing
