// Key values: the 4 bytes a key stores for a column value, and their order per column type.
//
// A key value is kept as the little-endian reading of its 4 bytes (byte 0 lowest), so the
// sentinel FF FF FF 7F is 7FFFFFFFh and the null key 4E 75 6C 6C is 6C6C754Eh.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zent {

using KeyValue = uint32_t;

constexpr KeyValue kKeySentinel = 0x7FFFFFFFu;  // greater than every other value in every order
constexpr KeyValue kKeyNull = 0x6C6C754Eu;      // "Null": the key of a null value of any type

// The key value of a column value of type `type` (a computed column's negative code counts as
// its type). `data` points at the value's bytes: for TEXT and NOTE at the characters, `length`
// of them (a row column passes its whole width; trailing blanks do not count); for the other
// types at the payload (4 or 8 bytes; `length` is ignored).
KeyValue key_value(const uint8_t* data, int type, size_t length);

// The key value of a TEXT of `length` characters (no null test).
KeyValue text_key_value(const uint8_t* chars, size_t length);

// The key value of a CURRENCY payload: four signed base-10000 digits, least significant first,
// evaluated in single precision with rounding after every step (no null test).
KeyValue currency_key_value(const uint8_t* payload);

// Orders two key values for a key on a column of `type`: negative, 0 or positive.
int key_compare(int type, KeyValue a, KeyValue b);

inline bool key_less(int type, KeyValue a, KeyValue b) { return key_compare(type, a, b) < 0; }

// The 4 bytes of a key value, byte 0 first.
inline void key_bytes(KeyValue k, uint8_t out[4]) {
  out[0] = uint8_t(k);
  out[1] = uint8_t(k >> 8);
  out[2] = uint8_t(k >> 16);
  out[3] = uint8_t(k >> 24);
}

}  // namespace zent
