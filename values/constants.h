// Constant values owned by each engine's value store: typed nulls and zeros, the
// generic null, TRUE and FALSE. They must never be written through.
#pragma once
#include <cstdint>

#include "values/value.h"

namespace zent {

struct Engine;

// The null of a data type 1..8 (TEXT and NOTE: the 4-character null form).
// Any other code is fatal error 30001.
ValueRef null_of(Engine& e, int16_t type);
// The zero of INTEGER, REAL, CURRENCY or DOUBLE; nullptr for the other types.
ValueRef zero_of(Engine& e, int16_t type);
// The generic null: type word DATE, null payload.
ValueRef generic_null(Engine& e);
// The INTEGER constant 0..255.
ValueRef small_integer(Engine& e, uint8_t v);
// TRUE or FALSE (type 254).
ValueRef bool_value(Engine& e, bool b);
inline bool bool_of(const uint8_t* ref) { return rd16(ref) != 0; }

// Writes the null payload of a fixed type (4 or 8 bytes) at `payload`.
void write_null_payload(int16_t type, uint8_t* payload);

// null_as_zero: a null INTEGER, REAL, CURRENCY or DOUBLE becomes the zero of its type
// while the setting is on; any other value is returned as it is.
ValueRef null_as_zero_value(Engine& e, ValueRef v);

}  // namespace zent
