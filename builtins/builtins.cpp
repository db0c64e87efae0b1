/*
 * Runs built-in routines by name: two dispatchers compare the name with their own lists and return
 * false when nothing matches. Arguments pass through helpers that put a default in place of a
 * missing or null one. The random seed and record counter live in the console's routine state, so
 * a result depends on earlier calls.
 */
#include "builtins/builtins.h"

#include "console/console.h"
#include "engine/engine.h"
#include "values/conversions.h"
#include "values/temp_area.h"

namespace zent {

namespace {

int32_t int_arg(Engine& e, const std::vector<ValueRef>& args, size_t k, int32_t missing) {
  return k < args.size() && args[k] ? value_to_integer(e, args[k]) : missing;
}

std::string text_arg(Engine& e, const std::vector<ValueRef>& args, size_t k) {
  if (k >= args.size() || !args[k]) return "";
  // Text holds a two-byte length before its characters; other types are converted.
  if (is_text_type(value_type(args[k]))) {
    const uint8_t* v = args[k];
    return std::string(reinterpret_cast<const char*>(v + 2), rd16(v));
  }
  return value_to_text(e, args[k]);
}

// CNTRECS: 3 arguments remember the place and total; 1 sets the counter; then (and with none)
// the count is written at its place on the screen, outside the output channels.
void record_count(Engine& e, const std::vector<ValueRef>& args) {
  RoutineState& s = e.console.routines;
  if (args.size() >= 3) {
    s.count_row = int_arg(e, args, 0, 0);
    s.count_col = int_arg(e, args, 1, 0);
    s.count_total = int_arg(e, args, 2, 0);
    s.counter = 0;
    return;
  }
  if (!args.empty()) {
    s.counter = int_arg(e, args, 0, 0);
    // A start of zero or below is stored but not drawn; the next call without arguments draws it.
    if (s.counter <= 0) return;
  }
  screen_write_at(e, s.count_row, s.count_col, record_count_text(s));
  // Advancing after the write makes a start of 1 show 1, and the next bare call 2.
  s.counter += 1;
}

void print_screen(Engine& e) {
  std::string out;
  for (int r = 0; r < kScreenRows; ++r) {
    std::string row = screen_row(e.console, r);
    while (!row.empty() && (row.back() == ' ' || row.back() == '\0')) row.pop_back();
    out += row;
    out += "\r\n";
  }
  printer_write(e, out);
}

}  // namespace

int32_t next_random(RoutineState& s) {
  // Unsigned arithmetic wraps; seed 1 becomes 1103527590, which returns 16838.
  s.rand_seed = s.rand_seed * 1103515245u + 12345u;
  return int32_t((s.rand_seed >> 16) & 0x7FFF);
}

int32_t random_below(RoutineState& s, int32_t n) {
  // Drawn before n is tested, so the seed advances even when n gives 0.
  const int32_t r = next_random(s);
  return n > 0 ? r % n : 0;
}

std::string record_count_text(const RoutineState& s) {
  if (s.count_total == 0) return std::to_string(s.counter);
  // Widened before multiplying so that large counters don't overflow; 1 of 3 gives 33.
  const int64_t percent = int64_t(s.counter) * 100 / s.count_total;
  return " " + std::to_string(s.count_total) + " total records, " + std::to_string(s.counter) +
         " records processed. " + std::to_string(percent) + " percent complete. ";
}

bool call_native_proc(Engine& e, std::string_view name, const std::vector<ValueRef>& args) {
  if (name == "QXSONG") {
    set_tune(e.console.tune, text_arg(e, args, 0));
    return true;
  }
  if (name == "QXPRTSC") {
    print_screen(e);
    return true;
  }
  return false;
}

bool call_native_fn(Engine& e, std::string_view name, const std::vector<ValueRef>& args, ValueRef& result) {
  RoutineState& s = e.console.routines;
  if (name == "QXSRAND") {
    s.rand_seed = uint32_t(int_arg(e, args, 0, 1));
    return true;
  }
  if (name == "QXRAND") {
    result = make_integer(e, random_below(s, int_arg(e, args, 0, 0)));
    return true;
  }
  if (name == "ISPRTR") {
    const int32_t p = int_arg(e, args, 0, 1);
    // The printer is asked only when the argument is 1, also the default.
    result = make_integer(e, p == 1 && printer_ready(e) ? 1 : 0);
    return true;
  }
  if (name == "CNTRECS") {
    record_count(e, args);
    return true;
  }
  return false;
}

}  // namespace zent
