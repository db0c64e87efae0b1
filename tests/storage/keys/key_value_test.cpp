// Key values per column type and the orders they are compared in.
#include "storage/keys/key_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "values/value.h"

namespace zent {
namespace {

KeyValue bytes_key(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  const uint8_t b[4] = {b0, b1, b2, b3};
  return rd32(b);
}

KeyValue text_key(const std::string& s) {
  return key_value(reinterpret_cast<const uint8_t*>(s.data()), T_TEXT, s.size());
}

KeyValue currency_key(int16_t w0, int16_t w1, int16_t w2, int16_t w3) {
  uint8_t p[8];
  wr16(p, uint16_t(w0));
  wr16(p + 2, uint16_t(w1));
  wr16(p + 4, uint16_t(w2));
  wr16(p + 6, uint16_t(w3));
  return key_value(p, T_CURRENCY, 8);
}

TEST(KeyValue, Text) {
  struct Case {
    const char* text;
    KeyValue key;
  };
  const Case cases[] = {
      {"", 0},
      {"    ", 0},
      {"a", bytes_key('A', 0, 0, 0)},
      {"ab", bytes_key('A', 'B', 0, 0)},
      {"abc", bytes_key('A', 'B', 'C', 0)},
      {"ABC ", bytes_key('A', 'B', 'C', 0)},
      {"abcd", bytes_key('A', 'B', 'C', 'D')},
      // the fifth character is added to byte 2, the sixth to byte 3, with 8-bit wrap-around
      {"abcde", bytes_key('A', 'B', uint8_t('C' + 'E'), 'D')},
      {"abcdef", bytes_key('A', 'B', uint8_t('C' + 'E'), uint8_t('D' + 'F'))},
      {"zz\xF0\xF0  \x10", bytes_key('Z', 'Z', 0x20, 0x10)},  // inner blanks count
      {"1a", bytes_key('1', 'A', 0, 0)},
      {"\xE4x", bytes_key(0xE4, 'X', 0, 0)},  // only a-z are upper-cased
      {" a", bytes_key(' ', 'A', 0, 0)},      // leading blanks count
  };
  for (const auto& c : cases) EXPECT_EQ(text_key(c.text), c.key) << '"' << c.text << '"';
}

TEST(KeyValue, TextsSharingAKey) {
  // The third and fifth letters add into one byte: exchanging them keeps the key.
  EXPECT_EQ(text_key("smith"), text_key("smhti"));
  EXPECT_NE(text_key("smith"), text_key("smiht"));
  EXPECT_EQ(text_key("abc"), text_key("ABC "));
}

TEST(KeyValue, NullOfEveryTypeAndTheSentinel) {
  const uint8_t null8[8] = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
  for (int type : {1, 2, 3, 4, 5, 6, 7, -1, -6}) EXPECT_EQ(key_value(null8, type, 8), kKeyNull) << type;
  EXPECT_EQ(kKeyNull, bytes_key(0x4E, 0x75, 0x6C, 0x6C));
  // A TEXT column of width 10 holding null: the marker then zeros.
  const uint8_t null_text[10] = {0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(key_value(null_text, T_TEXT, 10), kKeyNull);
  // A derived key equal to the sentinel moves one below it.
  EXPECT_EQ(text_key("\xFF\xFF\x7F"), bytes_key(0xFF, 0xFF, 0x7F, 0));
  EXPECT_EQ(text_key("\xFF\xFF\xFF\x7F"
                     "a"),
            kKeyNull);  // the null marker comes first
  EXPECT_EQ(text_key("\xFF\xFF\x80\x7F\x7F"), bytes_key(0xFE, 0xFF, 0xFF, 0x7F));
  const uint8_t d[8] = {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(key_value(d, T_DOUBLE, 8), 0x7FFFFFFEu);
}

TEST(KeyValue, FixedTypesKeepTheirBytes) {
  const uint8_t four[4] = {0x12, 0x34, 0x56, 0x78};
  for (int type : {T_INTEGER, T_REAL, T_DATE, T_TIME}) EXPECT_EQ(key_value(four, type, 4), 0x78563412u);
  uint8_t dbl[8];
  wrf64(dbl, -2.5);
  EXPECT_EQ(key_value(dbl, T_DOUBLE, 8), 0xC0040000u);  // sign, exponent, leading mantissa
  wrf64(dbl, 1.0 + 1e-12);
  EXPECT_EQ(key_value(dbl, T_DOUBLE, 8), 0x3FF00000u);
}

TEST(KeyValue, CurrencyIsRoundedToSingleAfterEveryStep) {
  struct Case {
    int16_t w0, w1, w2, w3;
    uint32_t bits;
  };
  // The last rows differ from the exact sum rounded once (by one unit in the last place).
  const Case cases[] = {
      {0, 0, 0, 0, 0x00000000u},
      {1, 0, 0, 0, 0x3F800000u},
      {-1, 0, 0, 0, 0xBF800000u},
      {-1, -1, 0, 0, 0xC61C4400u},      // -10001
      {1234, 5678, 0, 0, 0x4C589A6Cu},  // 56781234 rounds to 56781232
      {7, 1, 1, 0, 0x4CBEC103u},
      {1, 0, 0, 1, 0x5368D4A5u},  // 1e12 + 1: the 1 is lost
      {9999, 9999, 9999, 9999, 0x5A0E1BCAu},
      {-9999, -9999, -9999, -9999, 0xDA0E1BCAu},
      {1931, 8117, 7364, 7737, 0x59DBEB70u},  // rounded once: ...71
      {-1931, -8117, -7364, -7737, 0xD9DBEB70u},
      {6245, 3548, 6915, 475, 0x57D851C9u},  // rounded once: ...C8
  };
  for (const auto& c : cases)
    EXPECT_EQ(currency_key(c.w0, c.w1, c.w2, c.w3), c.bits)
        << c.w0 << ' ' << c.w1 << ' ' << c.w2 << ' ' << c.w3;
}

TEST(KeyOrder, PerType) {
  auto i32 = [](int32_t v) { return KeyValue(uint32_t(v)); };
  auto f32 = [](float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return KeyValue(u);
  };
  // Ascending sequences in each order, the sentinel last.
  const std::vector<KeyValue> ints = {i32(INT32_MIN), i32(-5),         i32(-1),     i32(0),
                                      i32(7),         i32(0x6C6C754E), kKeySentinel};
  const std::vector<KeyValue> reals = {f32(-1e30f), f32(-2.5f), f32(-1.0f), f32(-0.0f),  f32(0.0f),
                                       f32(1e-30f), f32(3.0f),  f32(1e30f), kKeySentinel};
  const std::vector<KeyValue> texts = {
      bytes_key(0x80, 0, 0, 0),   bytes_key(0xFF, 0xFF, 0xFF, 0xFF), 0,
      bytes_key('A', 0x80, 0, 0), bytes_key('A', 0, 0, 0),           bytes_key('A', 'A', 0, 0),
      bytes_key('B', 0, 0, 0),    bytes_key(0x7F, 0xFF, 0xFF, 0x7F), kKeySentinel};
  struct Seq {
    int type;
    const std::vector<KeyValue>* values;
  };
  const Seq seqs[] = {{T_INTEGER, &ints}, {T_DATE, &ints},      {T_TIME, &ints}, {T_DOUBLE, &ints},
                      {T_REAL, &reals},   {T_CURRENCY, &reals}, {T_TEXT, &texts}};
  for (const auto& s : seqs) {
    const auto& v = *s.values;
    for (size_t a = 0; a < v.size(); ++a)
      for (size_t b = 0; b < v.size(); ++b) {
        const int c = key_compare(s.type, v[a], v[b]);
        EXPECT_EQ(c < 0, a < b) << "type " << s.type << " " << a << " " << b;
        EXPECT_EQ(c == 0, a == b) << "type " << s.type << " " << a << " " << b;
      }
  }
}

}  // namespace
}  // namespace zent
