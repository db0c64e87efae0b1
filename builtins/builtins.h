// The routines the engine carries and the application calls by name: QXSRAND, QXRAND,
// ISPRTR, CNTRECS (functions, instruction 5Dh) and QXSONG, QXPRTSC (commands, 5Ch).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "values/value.h"

namespace zent {

struct Engine;
struct RoutineState;

// A built-in command by its upper-case name; false when there is none of that name.
bool call_native_proc(Engine& e, std::string_view name, const std::vector<ValueRef>& args);
// A built-in function; `result` is left as it is (nullptr: the generic null) unless the routine
// gives a value. False when there is none of that name.
bool call_native_fn(Engine& e, std::string_view name, const std::vector<ValueRef>& args, ValueRef& result);

// The pieces, for their tests.
int32_t next_random(RoutineState& s);          // 0 .. 32767
int32_t random_below(RoutineState& s, int32_t n);  // 0 .. n - 1; 0 when n <= 0
// The record-count line for the current counter.
std::string record_count_text(const RoutineState& s);

}  // namespace zent
