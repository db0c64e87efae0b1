// The temporary value area: limits, newest-first release, marks and copies.
#include "values_fixture.h"

namespace zent::testing {
namespace {

class TempAreaTest : public ValuesTest {
 protected:
  StoreSizes sizes() const override {
    StoreSizes s;
    s.temp_area_size = 2000;
    return s;
  }
};

TEST_F(TempAreaTest, The127thTemporaryIsAllowedAndThe128thIsFatal) {
  for (int i = 1; i <= 127; ++i) make_integer(e, i);
  EXPECT_EQ(temp_mark(e).count, 127);
  expect_fatal(2, [&] { make_integer(e, 128); });
  EXPECT_EQ(temp_mark(e).count, 127) << "nothing was built";
}

TEST_F(TempAreaTest, AFullAreaIsFatal) {
  // 2000 bytes: a text of n characters takes n + (n odd) + 4 bytes; the top may not
  // reach the end of the area.
  const std::string big(1990, 'x');
  make_text(e, big);  // 1994 bytes
  expect_fatal(2, [&] { make_integer(e, 1); });  // 1994 + 6 reaches 2000
  temp_reset(e, TempMark{});
  make_text(e, std::string(1989, 'x'));  // 1989 + 1 + 4 = 1994
  expect_fatal(2, [&] { make_integer(e, 1); });
}

TEST_F(TempAreaTest, LayoutKeepsTypeWordsEven) {
  ValueRef a = make_text(e, "abc");
  ValueRef b = make_integer(e, 7);
  EXPECT_EQ(value_type(a), T_TEXT);
  EXPECT_EQ(text_view(a), "abc");
  EXPECT_EQ(a[5], 0) << "pad byte after an odd length";
  EXPECT_EQ(b - a, 2 + 3 + 1 + 2) << "length word, characters, pad, next type word";
  EXPECT_EQ(size_t(b - 2 - e.values.temp.data()) % 2, 0u);
  EXPECT_EQ(rd32s(b), 7);
}

TEST_F(TempAreaTest, OnlyTheNewestIsReleased) {
  const TempMark start = temp_mark(e);
  ValueRef a = make_integer(e, 1);
  ValueRef b = make_double(e, 2.0);
  temp_release(e, a);  // not the newest: nothing happens
  EXPECT_EQ(temp_mark(e).count, start.count + 2);
  temp_release(e, b);
  temp_release(e, a);
  EXPECT_EQ(temp_mark(e).count, start.count);
  EXPECT_EQ(temp_mark(e).top, start.top);
  // Operators release their operands first, so a chain reuses one place.
  EXPECT_EQ(make_integer(e, 3), a);
}

TEST_F(TempAreaTest, ResetToAMark) {
  make_integer(e, 1);
  const TempMark mark = temp_mark(e);
  ValueRef inside = make_text(e, "temporary");
  EXPECT_TRUE(temp_is_above(e, inside, mark));
  make_integer(e, 2);
  temp_reset(e, mark);
  EXPECT_EQ(temp_mark(e).count, mark.count);
  EXPECT_EQ(temp_mark(e).top, mark.top);
  EXPECT_FALSE(temp_is_above(e, inside, mark)) << "released";
  // A mark above the current top releases nothing.
  temp_reset(e, TempMark{mark.top + 100, int16_t(mark.count + 3)});
  EXPECT_EQ(temp_mark(e).count, mark.count);
  EXPECT_FALSE(temp_is_above(e, generic_null(e), TempMark{}));
}

TEST_F(TempAreaTest, CopiesSurviveAReset) {
  ValueRef list_items[2] = {generic_null(e), bool_value(e, true)};
  const TempMark mark = temp_mark(e);
  ValueRef text = make_text(e, "kept across");
  ValueRef list = make_list(e, {list_items[0], list_items[1]});
  TempCopy keep_text(text), keep_list(list);
  temp_reset(e, mark);
  make_text(e, "overwrites the old place");
  ValueRef t2 = keep_text.materialize(e);
  ValueRef l2 = keep_list.materialize(e);
  EXPECT_EQ(text_view(t2), "kept across");
  ASSERT_EQ(value_type(l2), T_LIST);
  ASSERT_EQ(list_count(l2), 2);
  EXPECT_EQ(list_item(l2, 0), list_items[0]);
  EXPECT_EQ(list_item(l2, 1), list_items[1]);
  ValueRef c = temp_copy(e, null_of(e, T_CURRENCY));
  EXPECT_TRUE(same_value(c, null_of(e, T_CURRENCY)));
  EXPECT_NE(c, null_of(e, T_CURRENCY));
}

TEST_F(TempAreaTest, BuildingFromAReleasedOperandInPlace) {
  // A result built from the characters of the operand it replaces.
  ValueRef t = make_text(e, "abcdef");
  temp_release(e, t);
  ValueRef r = temp_new(e, T_TEXT, t + 2 + 1, 4);  // "bcde", overlapping the old text
  EXPECT_EQ(r, t);
  EXPECT_EQ(text_view(r), "bcde");
}

TEST_F(TempAreaTest, UnknownTypeCodeIsFatal) {
  expect_fatal(1, [&] { temp_new(e, 9, nullptr, 0); });
  EXPECT_EQ(make_text(e, ""), generic_null(e)) << "the empty text is the generic null";
}

}  // namespace
}  // namespace zent::testing
