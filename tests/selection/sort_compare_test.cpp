// The value comparison of sorting and duplicate detection, type by type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "selection/sort_compare.h"
#include "values/value.h"

namespace zent {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks the order that value_compare and note_compare give to raw stored values. Small builders
// turn numbers, bit patterns and texts into bytes, and the tables pair two such values with the
// sign expected. Each pair in the tables is compared in both directions, so an order that
// contradicts itself fails even where one direction is right. For REAL and DOUBLE the cases fix
// numbers below NaN and NaN below null.
Bytes i32(int32_t v) {
  Bytes b(4);
  wr32(b.data(), uint32_t(v));
  return b;
}
Bytes f32(float v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
Bytes f64(double v) {
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}
// Takes the exact pattern, for NaNs and for doubles that differ in one chosen bit.
Bytes bits64(uint64_t v) {
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}
// The last word weighs most in the comparison: 9999, 0, 0, 1 sorts below 0, 0, 0, 2.
Bytes words(int16_t w0, int16_t w1, int16_t w2, int16_t w3) {
  Bytes b(8);
  wr16(b.data(), uint16_t(w0));
  wr16(b.data() + 2, uint16_t(w1));
  wr16(b.data() + 4, uint16_t(w2));
  wr16(b.data() + 6, uint16_t(w3));
  return b;
}
// Pads with blanks up to the width and cuts what goes beyond it.
Bytes text(const std::string& s, size_t width) {
  Bytes b(width, ' ');
  std::memcpy(b.data(), s.data(), std::min(width, s.size()));
  return b;
}
// The marker fills the first four bytes whatever the type, so the width must be at least 4.
Bytes null_of_width(size_t width) {
  Bytes b(width, 0);
  wr32(b.data(), kNullMarker);
  return b;
}
Bytes f32_bits(uint32_t bits) {
  Bytes b(4);
  wr32(b.data(), bits);
  return b;
}

// a and b must have the same size, since the size of a is passed as the width of both; expect is
// exactly -1, 0 or 1.
struct Case {
  const char* what;
  int type;
  Bytes a, b;
  int expect;
};

TEST(ValueCompare, OrdersEveryTypeAsTheSortDoes) {
  const double one = 1.0;
  uint64_t one_bits;
  // The lowest bit of 1.0 is clear, so setting it gives a neighbour that counts as equal, while
  // adding 2 changes the next bit and counts as greater.
  std::memcpy(&one_bits, &one, 8);
  // The NaN pair shows that bits compare unsigned: 0x7FC00001 is below 0xFFC00000, which a signed
  // comparison would turn round. Text bytes are signed instead: 0xC9 is -55 and sorts below A,
  // which is 65.
  const std::vector<Case> cases = {
      {"integers are signed", T_INTEGER, i32(-5), i32(3), -1},
      {"equal integers", T_INTEGER, i32(7), i32(7), 0},
      {"null above every integer", T_INTEGER, null_of_width(4), i32(0x7FFFFFFE), 1},
      {"null equals null", T_DATE, null_of_width(4), null_of_width(4), 0},
      {"times are signed integers", T_TIME, i32(3600), i32(60), 1},
      {"reals as numbers", T_REAL, f32(-2.5f), f32(1.0f), -1},
      {"+0 equals -0", T_REAL, f32(0.0f), f32(-0.0f), 0},
      {"NaN above every real", T_REAL, f32_bits(0x7FC00000), f32(3e38f), 1},
      {"NaN below null", T_REAL, f32_bits(0x7FC00000), null_of_width(4), -1},
      {"negative NaN above numbers", T_REAL, f32_bits(0xFFC00000), f32(-1.0f), 1},
      {"NaNs by their bits", T_REAL, f32_bits(0x7FC00001), f32_bits(0xFFC00000), -1},
      {"doubles as numbers", T_DOUBLE, f64(-1.0), f64(-2.0), 1},
      {"doubles differing in the lowest bit are equal", T_DOUBLE, bits64(one_bits), bits64(one_bits | 1), 0},
      {"doubles differing above the lowest bit", T_DOUBLE, bits64(one_bits), bits64(one_bits + 2), -1},
      {"double NaN above numbers", T_DOUBLE, bits64(0x7FF8000000000000ull), f64(1e300), 1},
      {"double null above NaN", T_DOUBLE, null_of_width(8), bits64(0x7FF8000000000000ull), 1},
      {"currency: the last word decides first", T_CURRENCY, words(9999, 0, 0, 1), words(0, 0, 0, 2), -1},
      {"currency words are signed", T_CURRENCY, words(0, 0, 0, -1), words(0, 0, 0, 1), -1},
      {"currency: the first word decides last", T_CURRENCY, words(5, 7, 0, 0), words(4, 7, 0, 0), 1},
      {"text folds a-z", T_TEXT, text("abc", 6), text("ABC", 6), 0},
      {"text compares the whole width", T_TEXT, text("ab", 4), text("abc", 4), -1},
      {"text bytes are signed", T_TEXT, text("\xC9", 2), text("A", 2), -1},
      {"null text above text", T_TEXT, null_of_width(8), text("zzzz", 8), 1},
  };
  for (const Case& c : cases) {
    const size_t width = c.a.size();
    EXPECT_EQ(value_compare(c.type, c.a.data(), c.b.data(), width), c.expect) << c.what;
    EXPECT_EQ(value_compare(c.type, c.b.data(), c.a.data(), width), -c.expect) << c.what << " (reversed)";
  }
}

TEST(ValueCompare, NoteTextsComparePrefixesByTheirRest) {
  struct NoteCase {
    std::string a, b;
    int expect;
  };
  // Where one text is the start of the other, the rest decides. In "abc  x" the x lies above the
  // blank and makes the longer text greater; blanks or control characters alone leave the two
  // equal.
  const std::vector<NoteCase> cases = {
      {"apple", "APPLE", 0},
      {"abc", "abd", -1},
      {"abc", "abc   ", 0},      // the rest is blanks only
      {"abc", "abc  x", -1},     // the rest holds a character above the blank
      {"abc\x01", "abc", 0},     // control characters do not count
      {"", "a", -1},
  };
  for (const NoteCase& c : cases) {
    const auto* a = reinterpret_cast<const uint8_t*>(c.a.data());
    const auto* b = reinterpret_cast<const uint8_t*>(c.b.data());
    EXPECT_EQ(note_compare(a, c.a.size(), b, c.b.size()), c.expect) << c.a << " / " << c.b;
    EXPECT_EQ(note_compare(b, c.b.size(), a, c.a.size()), -c.expect) << c.b << " / " << c.a;
  }
  // A null note is recognised by the marker in its four bytes and sorts above any text here.
  const Bytes null = null_of_width(4);
  EXPECT_EQ(note_compare(null.data(), 4, reinterpret_cast<const uint8_t*>("zz"), 2), 1);
}

}  // namespace
}  // namespace zent
