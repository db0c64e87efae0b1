// The null test, null recognition of texts, and reading texts as values.
#include "values_fixture.h"

namespace zent::testing {
namespace {

// Checks which payloads count as null, and how a text becomes a typed value and turns back into
// text or a number. Two tables drive the null texts and the order of the readers; the other tests
// check single calls. gtest builds the fixture's engine afresh for each test, so a changed null
// text, expected type or null-as-zero setting ends with its test.
class NullsTest : public ValuesTest {};

TEST_F(NullsTest, NullTestReadsOnlyTheValue) {
  // A 3-character TEXT whose bytes continue with what would complete the marker.
  alignas(2) uint8_t buf[10] = {3, 0, 3, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0};
  EXPECT_FALSE(is_null(buf + 2));
  // With length 4 the byte 0x7F also belongs to the text, whose characters FF FF FF 7F are then
  // the null marker. With length 3 it lies past the end and must not count.
  wr16(buf + 2, 4);
  EXPECT_TRUE(is_null(buf + 2));
  for (int16_t t = T_INTEGER; t <= T_NOTE; ++t) {
    EXPECT_TRUE(is_null(null_of(e, t))) << t;
    EXPECT_EQ(value_type(null_of(e, t)), t);
  }
  for (int16_t t : {T_INTEGER, T_REAL, T_CURRENCY, T_DOUBLE}) EXPECT_FALSE(is_null(zero_of(e, t))) << t;
  EXPECT_EQ(zero_of(e, T_TEXT), nullptr);
  EXPECT_TRUE(is_null(generic_null(e)));
  EXPECT_EQ(value_type(generic_null(e)), T_DATE);
  EXPECT_FALSE(is_null(bool_value(e, false)));
  EXPECT_FALSE(is_null(make_text(e, "abc")));
  // CURRENCY and DOUBLE nulls: the marker, then four zero bytes.
  const uint8_t* c = null_of(e, T_CURRENCY);
  EXPECT_EQ(rd32(c), kNullMarker);
  EXPECT_EQ(rd32(c + 4), 0u);
}

TEST_F(NullsTest, EachEngineOwnsItsConstants) {
  Engine other;
  ASSERT_TRUE(values_init(other, StoreSizes{}));
  // The addresses differ while type and bytes agree, so comparing pointers does not recognize
  // another engine's null.
  EXPECT_NE(generic_null(e), generic_null(other));
  EXPECT_TRUE(same_value(generic_null(e), generic_null(other)));
}

struct NullTextCase {
  const char* null_text;
  std::string_view text;
  bool null;
};

// A three-character null text also matches with one blank after it; a blank null text matches
// blanks of other lengths, here 0, 3 and 10. Letter case is ignored, and the four raw marker bytes
// count as null too.
const NullTextCase kNullTextCases[] = {
    {"-0-", "", true},
    {"-0-", "-0-", true},
    {"-0-", "-0- ", true},
    {"-0-", "-0-x", false},
    {"-0-", "-0-  ", false},  // five characters are too long to be null
    {"-0-", " -0-", false},
    {"-0-", "-0", false},
    {"-0-", std::string_view("\xFF\xFF\xFF\x7F", 4), true},
    {"nil", "NIL", true},
    {"NIL", "nil ", true},
    {"    ", "", true},
    {"    ", "   ", true},
    {"    ", "          ", true},
    {"    ", "  x", false},
    {"-0-", "   ", false},
};

TEST_F(NullsTest, NullTextRecognition) {
  for (const NullTextCase& c : kNullTextCases) {
    set_null_text(e, c.null_text);
    EXPECT_EQ(is_null_text(e, c.text), c.null) << "'" << c.null_text << "' vs '" << c.text << "'";
  }
}

struct ReadCase {
  std::string_view text;
  int16_t wanted;    // 0: the level's expected type
  int16_t result;    // type of the value read
  const char* expect;  // literal of `result` or "null"
};

// A text the wanted type refuses goes on to other types: 1234567890 is above the INTEGER limit
// 999999999 and becomes a DOUBLE, and 12 is no DATE and becomes an INTEGER. A null text gives the
// null of the wanted type, or the DATE null when the type is open.
const ReadCase kReadCases[] = {
    {"12", T_INTEGER, T_INTEGER, "12"},
    {"12.5", T_INTEGER, T_DOUBLE, "12.5"},
    {"1234567890", T_INTEGER, T_DOUBLE, "1234567890"},
    {"07/04/88", T_INTEGER, T_DATE, "07/04/88"},
    {"10:30", T_INTEGER, T_TIME, "10:30"},
    {"12", T_DATE, T_INTEGER, "12"},
    {"12", T_TIME, T_INTEGER, "12"},
    {"12", T_REAL, T_REAL, "12"},
    {"12", T_CURRENCY, T_CURRENCY, "12"},
    {"$12.5", T_DOUBLE, T_CURRENCY, "12.50"},
    {"12", T_TEXT, T_TEXT, "12"},
    {"abc", T_INTEGER, T_TEXT, "abc"},
    {"-0-", T_INTEGER, T_INTEGER, "null"},
    {"-0-", T_TEXT, T_TEXT, "null"},
    {"", T_DOUBLE, T_DOUBLE, "null"},
    {"-0-", kAnyType, T_DATE, "null"},
    {"42", kAnyType, T_INTEGER, "42"},
    {"4.5e3", kAnyType, T_DOUBLE, "4500"},
    {"$3", kAnyType, T_CURRENCY, "3"},
    {"12/25/88", kAnyType, T_DATE, "12/25/88"},
    {"hello", kAnyType, T_TEXT, "hello"},
};

TEST_F(NullsTest, TextToValueFollowsTheReaderOrders) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(std::string(c.text) + " wanted " + std::to_string(c.wanted));
    const TempMark mark = temp_mark(e);
    const ValueRef v = text_to_value(e, c.text, c.wanted);
    EXPECT_TRUE(same_value(v, make(c.result, c.expect))) << value_type(v) << " " << value_to_text(e, v);
    temp_reset(e, mark);
  }
}

TEST_F(NullsTest, NoWantedTypeTakesTheLevelsExpectedType) {
  // The expected type is looked up at the current call depth, so depth and index must agree.
  e.vm.depth = 2;
  e.vm.expect_type[2] = T_DATE;
  EXPECT_EQ(value_type(text_to_value(e, "12", kExpectedType)), T_INTEGER);  // DATE refuses, INTEGER reads
  EXPECT_TRUE(same_value(text_to_value(e, "-0-", kExpectedType), null_of(e, T_DATE)));
  e.vm.expect_type[2] = kAnyType;
  EXPECT_EQ(text_to_value(e, "-0-", kExpectedType), generic_null(e));
}

TEST_F(NullsTest, ConvertTextValueReusesTheReleasedSpace) {
  const TempMark mark = temp_mark(e);
  ValueRef t = make_text(e, "12345");
  ValueRef v = convert_text_value(e, t, T_INTEGER);
  EXPECT_EQ(v, t) << "the operand was released and the result built in its place";
  // The integer's four bytes replace the length word and the first two characters, so the digits
  // must be read before the result is written.
  EXPECT_EQ(rd32s(v), 12345);
  EXPECT_EQ(temp_mark(e).count, mark.count + 1);
  ValueRef n = make_integer(e, 3);
  EXPECT_EQ(convert_text_value(e, n, T_TEXT), n) << "only texts are converted";
}

TEST_F(NullsTest, NullAsZero) {
  const ValueRef n = null_of(e, T_DOUBLE);
  EXPECT_EQ(null_as_zero_value(e, n), n);
  e.values.null_as_zero = true;
  EXPECT_EQ(null_as_zero_value(e, n), zero_of(e, T_DOUBLE));
  EXPECT_EQ(null_as_zero_value(e, null_of(e, T_DATE)), null_of(e, T_DATE));
  EXPECT_EQ(null_as_zero_value(e, null_of(e, T_TEXT)), null_of(e, T_TEXT));
}

TEST_F(NullsTest, ValueToTextAndNumbers) {
  EXPECT_EQ(value_to_text(e, null_of(e, T_CURRENCY)), "-0-");
  EXPECT_EQ(value_to_text(e, null_of(e, T_TEXT)), "-0-");
  EXPECT_EQ(value_to_text(e, generic_null(e)), "-0-");
  EXPECT_EQ(value_to_text(e, make(T_INTEGER, "-42")), "-42");
  EXPECT_EQ(value_to_text(e, make_text(e, "as is ")), "as is ");
  EXPECT_EQ(value_to_integer(e, make_text(e, " 17 ")), 17);
  EXPECT_EQ(value_to_integer(e, make_text(e, "x")), 0);
  EXPECT_EQ(value_to_integer(e, null_of(e, T_INTEGER)), 0);
  // Fractions are cut toward zero. 5e9 is beyond the INTEGER range and gives 0, as nulls and
  // unreadable texts do, so a caller cannot tell these from a real 0.
  EXPECT_EQ(value_to_integer(e, make(T_DOUBLE, "-3.9")), -3);
  EXPECT_EQ(value_to_integer(e, make(T_DOUBLE, "5e9")), 0);
  EXPECT_EQ(value_to_integer(e, make(T_DATE, "01/01/1900")), 2154566);
  EXPECT_DOUBLE_EQ(value_to_double(e, make(T_CURRENCY, "-1234.56")), -1234.56);
  EXPECT_DOUBLE_EQ(value_to_double(e, make(T_REAL, "0.5")), 0.5);
  // A DATE gives 0 here, although value_to_integer returns a number for one.
  EXPECT_DOUBLE_EQ(value_to_double(e, make(T_DATE, "07/04/88")), 0.0);
  EXPECT_DOUBLE_EQ(value_to_double(e, null_of(e, T_DOUBLE)), 0.0);
}

}  // namespace
}  // namespace zent::testing
