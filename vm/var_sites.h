// Variable instructions find their variable once per code site: the name operand that a
// literal in the code area gives is remembered with the entry it found, and asked again only
// when the variable store's shape, the code area or the parameter level changed since.
#pragma once
#include <cstdint>

#include "values/value.h"

namespace zent {

struct Engine;

// The entry of the ordinary variable that `name` (a popped name operand) finds, or -1 when it
// finds none, is no text of at most 8 characters in the code area, or names a system name or
// the error variable: the caller then takes the path by name.
int16_t site_entry(Engine& e, ValueRef name);

}  // namespace zent
