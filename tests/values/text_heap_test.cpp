// The text heap under fragmentation, compaction and exhaustion.
#include "values_fixture.h"

namespace zent::testing {
namespace {

class TextHeapTest : public ValuesTest {
 protected:
  // 200 + 4 bytes of heap, at most 12 text variables.
  StoreSizes sizes() const override {
    StoreSizes s;
    s.max_num_vars = 8;
    s.max_text_vars = 12;
    s.text_heap_size = 200;
    return s;
  }
  static std::string fill(char c, size_t n) { return std::string(n, c); }
  static std::string name(int i) { return "T" + std::to_string(i); }
};

TEST_F(TextHeapTest, FreedInAnyOrderThenMergedSpaceServesABigText) {
  // Ten blocks of 20 bytes fill 200 of the 204 bytes.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(var_set_text(e, name(i), fill(char('a' + i), 16)));
  ASSERT_EQ(heap_free_bytes(e), 4u);
  for (int i : {7, 1, 5, 3, 9}) var_clear(e, name(i));
  EXPECT_EQ(heap_check(e), "");
  EXPECT_EQ(heap_free_bytes(e), 104u);
  EXPECT_EQ(heap_largest_free(e), 24u) << "the holes are apart";
  // 96 characters need 100 bytes: only after compaction.
  ASSERT_TRUE(var_set_text(e, "BIG", fill('Z', 96)));
  EXPECT_EQ(heap_check(e), "");
  EXPECT_EQ(text_of("BIG"), fill('Z', 96));
  for (int i : {0, 2, 4, 6, 8}) EXPECT_EQ(text_of(name(i)), fill(char('a' + i), 16)) << "moved and still found";
  EXPECT_EQ(heap_free_bytes(e), 4u);
}

TEST_F(TextHeapTest, FreeingMergesWithBothNeighbours) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(var_set_text(e, name(i), fill('x', 20)));  // 24 bytes each
  var_clear(e, name(0));
  var_clear(e, name(2));  // merges with the free rest of the heap
  EXPECT_EQ(heap_largest_free(e), 204u - 48u);
  var_clear(e, name(1));  // merges with both sides
  EXPECT_EQ(heap_largest_free(e), 204u);
  EXPECT_EQ(heap_check(e), "");
  EXPECT_EQ(e.values.blocks[size_t(e.values.first_block)].next, -1) << "one block spans the heap";
}

TEST_F(TextHeapTest, ReplacingATextKeepsTheOldOneUntilTheNewOneIsPlaced) {
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(var_set_text(e, name(i), fill(char('a' + i), 16)));
  for (int i : {1, 3, 5}) var_clear(e, name(i));
  // T8 grows from 20 to 64 bytes: 64 bytes are free only after compaction, which
  // moves T8's old block while it is still in use.
  ASSERT_TRUE(var_set_text(e, name(8), fill('Q', 60)));
  EXPECT_EQ(heap_check(e), "");
  EXPECT_EQ(text_of(name(8)), fill('Q', 60));
  EXPECT_EQ(text_of(name(9)), fill('j', 16));
  // Growing it beyond all free space fails without touching it.
  const std::string before = text_of(name(8));
  expect_fatal(8, [&] { var_set_text(e, name(8), fill('R', 120)); });
  EXPECT_EQ(text_of(name(8)), before);
  EXPECT_EQ(heap_check(e), "");
}

TEST_F(TextHeapTest, AssigningAHeapTextThatCompactionMoves) {
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(var_set_text(e, name(i), fill(char('a' + i), 16)));
  ASSERT_TRUE(var_set_text(e, "SRC", fill('s', 20)));  // the last 24 bytes
  ASSERT_EQ(heap_free_bytes(e), 0u);
  for (int i : {0, 2, 4}) var_clear(e, name(i));
  ASSERT_EQ(heap_largest_free(e), 20u);
  // The copy needs 24 bytes: compaction moves the source down before it is read.
  const ValueRef source = var_find(e, "SRC");
  ASSERT_TRUE(var_assign(e, "COPY", source));
  EXPECT_EQ(text_of("COPY"), fill('s', 20));
  EXPECT_EQ(text_of("SRC"), fill('s', 20));
  EXPECT_NE(var_find(e, "SRC"), source) << "it moved";
  // A variable assigned its own text.
  ASSERT_TRUE(var_assign(e, "SRC", var_find(e, "SRC")));
  EXPECT_EQ(text_of("SRC"), fill('s', 20));
  EXPECT_EQ(heap_check(e), "");
}

TEST_F(TextHeapTest, AtMostMaxTextVarsTexts) {
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(var_set_text(e, name(i), "ab"));
  ASSERT_TRUE(var_set_text(e, name(3), "replaced")) << "replacing is not a new text";
  EXPECT_EQ(text_of(name(3)), "replaced");
  expect_fatal(8, [&] { var_set_text(e, "ONEMORE", "x"); });
  EXPECT_EQ(var_find(e, "ONEMORE"), nullptr);
  var_declare(e, name(0), T_INTEGER);  // "ab" cannot be read: stays a text
  EXPECT_EQ(e.vm.pending_error, 2178);
  var_clear(e, name(0));
  EXPECT_TRUE(var_set_text(e, "ONEMORE", "x"));
}

TEST_F(TextHeapTest, NumericSlotsAndEntriesRunOut) {
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(var_set_integer(e, "N" + std::to_string(i), i));
  expect_fatal(8, [&] { var_set_integer(e, "N8", 8); });
  // A text variable converted to a number needs a slot too.
  ASSERT_TRUE(var_set_text(e, "S", "5"));
  expect_fatal(8, [&] { var_declare(e, "S", T_INTEGER); });
  EXPECT_EQ(text_of("S"), "5");
  var_clear(e, "N0");
  var_declare(e, "S", T_INTEGER);
  EXPECT_EQ(rd32s(var_find(e, "S")), 5);
  EXPECT_EQ(heap_check(e), "");
  // Entries: 8 + 12 = 20 in all.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(var_set_text(e, name(i), "t"));
  EXPECT_EQ(list_variables(e).size(), 20u);
  var_clear_all(e);
  EXPECT_TRUE(list_variables(e).empty());
  EXPECT_EQ(heap_largest_free(e), 204u);
}

TEST_F(TextHeapTest, ATextLongerThanTheHeapIsFatal) {
  expect_fatal(8, [&] { var_set_text(e, "HUGE", fill('h', 201)); });
  EXPECT_TRUE(var_set_text(e, "FITS", fill('f', 200))) << "200 characters take exactly 204 bytes";
  EXPECT_EQ(heap_free_bytes(e), 0u);
  EXPECT_EQ(heap_check(e), "");
}

}  // namespace
}  // namespace zent::testing
