// The typed value: a 16-bit type code immediately followed by its payload. A value
// reference points at the payload; the type word is the two bytes before it.
#pragma once
#include <cstdint>

#include "platform/bytes.h"

namespace zent {

using ValueRef = uint8_t*;

enum ValueType : int16_t {
  T_LIST = -1,  // expanded list: u16 count, then that many ValueRefs (native pointers)
  T_INTEGER = 1,
  T_REAL = 2,
  T_TEXT = 3,
  T_DATE = 4,
  T_TIME = 5,
  T_CURRENCY = 6,
  T_DOUBLE = 7,
  T_NOTE = 8,
  T_BOOL = 254,
};

constexpr uint32_t kNullMarker = 0x7FFFFFFFu;

inline int16_t value_type(const uint8_t* ref) { return rd16s(ref - 2); }
inline bool is_text_type(int16_t t) { return t == T_TEXT || t == T_NOTE; }
inline bool is_data_type(int16_t t) { return t >= T_INTEGER && t <= T_NOTE; }

}  // namespace zent
