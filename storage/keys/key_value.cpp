#include "storage/keys/key_value.h"

#include <cstring>

#include "core/ascii.h"
#include "platform/bytes.h"
#include "values/value.h"

namespace zent {

namespace {


int base_type(int type) { return type < 0 ? -type : type; }

// A key equal to the sentinel would end every node early: it is moved one below.
KeyValue off_sentinel(KeyValue k) { return k == kKeySentinel ? 0x7FFFFFFEu : k; }

}  // namespace

KeyValue text_key_value(const uint8_t* chars, size_t length) {
  while (length > 0 && chars[length - 1] == ' ') --length;
  if (length == 0) return 0;
  uint8_t b[4] = {ascii_upper(chars[0]), 0, 0, 0};
  if (length > 1) b[1] = ascii_upper(chars[1]);
  for (size_t i = 2; i < length; ++i) b[2 + (i % 2)] = uint8_t(b[2 + (i % 2)] + ascii_upper(chars[i]));
  return rd32(b);
}

KeyValue currency_key_value(const uint8_t* payload) {
  // Every step is rounded to single precision: volatile keeps each intermediate in a float
  // (the build also forbids fused multiply-add).
  const float scale = 10000.0f;
  volatile float f = float(rd16s(payload + 6));
  f = f * scale;
  f = f + float(rd16s(payload + 4));
  f = f * scale;
  f = f + float(rd16s(payload + 2));
  f = f * scale;
  f = f + float(rd16s(payload + 0));
  const float result = f;
  uint32_t bits;
  std::memcpy(&bits, &result, 4);
  return bits;
}

KeyValue key_value(const uint8_t* data, int type, size_t length) {
  const int t = base_type(type);
  if (t == T_TEXT || t == T_NOTE) {
    if (length >= 4 && rd32(data) == kNullMarker) return kKeyNull;
    return off_sentinel(text_key_value(data, length));
  }
  if (rd32(data) == kNullMarker) return kKeyNull;
  switch (t) {
    case T_CURRENCY:
      return off_sentinel(currency_key_value(data));
    case T_DOUBLE:
      return off_sentinel(rd32(data + 4));
    default:
      return off_sentinel(rd32(data));  // INTEGER, REAL, DATE, TIME: the stored bytes
  }
}

int key_compare(int type, KeyValue a, KeyValue b) {
  if (a == b) return 0;
  switch (base_type(type)) {
    case T_REAL:
    case T_CURRENCY: {
      const int32_t sa = int32_t(a), sb = int32_t(b);
      // Two negative IEEE singles order inversely to their bit patterns.
      if (sa < 0 && sb < 0) return sa < sb ? 1 : -1;
      return sa < sb ? -1 : 1;
    }
    case T_TEXT:
    case T_NOTE: {
      if (a == kKeySentinel) return 1;
      if (b == kKeySentinel) return -1;
      for (int i = 0; i < 4; ++i) {
        const int8_t ca = int8_t(a >> (8 * i)), cb = int8_t(b >> (8 * i));
        if (ca != cb) return ca < cb ? -1 : 1;
      }
      return 0;
    }
    default:
      return int32_t(a) < int32_t(b) ? -1 : 1;  // INTEGER, DATE, TIME, DOUBLE
  }
}

}  // namespace zent
