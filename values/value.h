// The typed value: a 16-bit type code immediately followed by its payload. A value
// reference points at the payload; the type word is the two bytes before it.
//
// Payloads (little-endian):
//   INTEGER, DATE, TIME  signed 32-bit (DATE: day number, TIME: seconds since midnight)
//   REAL                 IEEE single
//   CURRENCY             four signed 16-bit base-10000 digits, least significant first,
//                        all carrying the sign of the amount; amount = digits / 10^places
//   DOUBLE               IEEE double
//   TEXT, NOTE           u16 length n, n characters, one zero byte when n is odd
//   T_BOOL (254)         one 16-bit word, 1 true, 0 false
//   T_LIST (-1)          u16 count n, then n value references, each a native pointer
//                        (8 bytes, host byte order, unaligned: read with list_item)
// Null: the four data bytes at the data start (after the length word for TEXT and NOTE)
// read as 7FFFFFFFh. Every value built by the engine keeps its type word at an even
// offset of its arena.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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
constexpr int32_t kNullInteger = 0x7FFFFFFF;
constexpr size_t kListRefSize = sizeof(ValueRef);
static_assert(kListRefSize == 8, "expanded lists hold 8-byte references");

inline int16_t value_type(const uint8_t* ref) { return rd16s(ref - 2); }
inline bool is_text_type(int16_t t) { return t == T_TEXT || t == T_NOTE; }
inline bool is_data_type(int16_t t) { return t >= T_INTEGER && t <= T_NOTE; }
inline bool is_numeric_type(int16_t t) {
  return t == T_INTEGER || t == T_REAL || t == T_CURRENCY || t == T_DOUBLE;
}

// Payload width of a fixed-size type (0 for TEXT, NOTE, lists and unknown codes).
inline size_t fixed_width(int16_t t) {
  switch (t) {
    case T_INTEGER: case T_REAL: case T_DATE: case T_TIME: return 4;
    case T_CURRENCY: case T_DOUBLE: return 8;
    case T_BOOL: return 2;
    default: return 0;
  }
}

// TEXT and NOTE payloads.
inline uint16_t text_length(const uint8_t* ref) { return rd16(ref); }
inline const char* text_chars(const uint8_t* ref) { return reinterpret_cast<const char*>(ref + 2); }
inline std::string_view text_view(const uint8_t* ref) { return {text_chars(ref), text_length(ref)}; }
// Bytes of a TEXT payload of n characters: length word, characters, pad byte when n is odd.
inline size_t text_payload_size(size_t n) { return 2 + n + (n & 1); }

// Expanded lists.
inline uint16_t list_count(const uint8_t* ref) { return rd16(ref); }
inline ValueRef list_item(const uint8_t* ref, size_t i) {
  ValueRef item;
  std::memcpy(&item, ref + 2 + i * kListRefSize, kListRefSize);
  return item;
}
inline void list_set_item(uint8_t* ref, size_t i, ValueRef item) {
  std::memcpy(ref + 2 + i * kListRefSize, &item, kListRefSize);
}

// Bytes of the payload a value occupies (0 for unknown type codes).
inline size_t payload_size(const uint8_t* ref) {
  const int16_t t = value_type(ref);
  if (is_text_type(t)) return text_payload_size(text_length(ref));
  if (t == T_LIST) return 2 + size_t(list_count(ref)) * kListRefSize;
  return fixed_width(t);
}

// The null test. A TEXT shorter than 4 characters is never null (its data is not read
// past its end); booleans, lists and unknown codes are never null. The generic null
// (type word DATE, null payload) is null like any null DATE.
inline bool is_null(const uint8_t* ref) {
  if (!ref) return false;
  const int16_t t = value_type(ref);
  if (is_text_type(t)) return text_length(ref) >= 4 && rd32(ref + 2) == kNullMarker;
  if (!is_data_type(t)) return false;
  return rd32(ref) == kNullMarker;
}

// The four bytes of the null marker as characters: the TEXT null form.
inline constexpr std::string_view kNullFormChars{"\xFF\xFF\xFF\x7F", 4};

}  // namespace zent
