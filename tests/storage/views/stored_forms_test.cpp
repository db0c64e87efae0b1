// The stored forms of views and computed columns: the tokens of a view's condition and the
// three notes of a computed column's expression, written, read back and refused when damaged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bytes.h"
#include "storage/computed/computed_record.h"
#include "storage/views/view_where.h"

namespace zent {
namespace {

using Tokens = std::vector<std::string>;

// What has to survive is the tokens, not the text: rebuilding puts one blank after each token, so
// the leading blanks are lost. "Smith  Jones" gets its quotes back because it holds blanks, while
// "Smith" comes back bare. A group in parentheses is one token that keeps its inner quotes.
TEST(ViewWhere, TokensRoundTrip) {
  struct Case {
    const char* text;
    Tokens tokens;
    const char* rebuilt;
  } cases[] = {
      {"  A = 1", {"A", "=", "1"}, "A = 1 "},
      {"NAME = \"Smith  Jones\"", {"NAME", "=", "Smith  Jones"}, "NAME = \"Smith  Jones\" "},
      {"NAME = \"Smith\"", {"NAME", "=", "Smith"}, "NAME = Smith "},
      {"(A = 1 OR B = \"x y\") AND C = 3", {"(A = 1 OR B = \"x y\")", "AND", "C", "=", "3"},
       "(A = 1 OR B = \"x y\") AND C = 3 "},
      {"((A = 1)) OR B", {"((A = 1))", "OR", "B"}, "((A = 1)) OR B "},
      // A quote inside a token does not hold its blanks together.
      {"X = ab\"c  d\"", {"X", "=", "ab\"c", "d\""}, "X = ab\"c d\" "},
      {"X = \"open", {"X", "=", "open"}, "X = open "},
      {"X = (unclosed", {"X", "=", "(unclosed"}, "X = (unclosed "},
      {"X = \"\"", {"X", "=", ""}, "X =  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Tokens t = tokenize_condition(c.text);
    EXPECT_EQ(t, c.tokens);
    EXPECT_EQ(rebuild_condition(t), c.rebuilt);
    const std::vector<uint8_t> note = encode_view_where(t);
    Tokens back;
    ASSERT_EQ(decode_view_where(note.data(), note.size(), back), WhereRead::Ok);
    EXPECT_EQ(back, t);
  }
}

// Two separate limits: the tokenizer stops at 128 tokens, and the decoder refuses a note whose
// view_where_size is above 3000. Encoding does not refuse, so the oversized note below can be
// built at all.
TEST(ViewWhere, LimitsOfTheStoredForm) {
  std::string words;
  for (int i = 0; i < 129; ++i) words += "w" + std::to_string(i) + " ";
  const Tokens t = tokenize_condition(words);
  ASSERT_EQ(t.size(), 128u) << "a 129th token is not stored";
  EXPECT_EQ(t.back(), "w127");

  // 120 tokens of 6 words each: 120 + 4 x 720 = 3000, the largest stored form.
  Tokens edge(120, std::string(24, 'x'));
  EXPECT_EQ(view_where_size(edge), 3000);
  std::vector<uint8_t> note = encode_view_where(edge);
  Tokens back;
  EXPECT_EQ(decode_view_where(note.data(), note.size(), back), WhereRead::Ok);
  // The 25th character takes the first token from 6 to 7 four-byte words: 120 + 4 x 721 = 3004.
  // The answer is TooLarge, not Damaged, as the note still agrees with its own counts.
  edge[0] += "y";
  EXPECT_EQ(view_where_size(edge), 3004);
  note = encode_view_where(edge);
  EXPECT_EQ(decode_view_where(note.data(), note.size(), back), WhereRead::TooLarge);
}

// The token count is at byte 0, the word count at 2, the start words from 4, the lengths from 10,
// then the text. Start words count from 1: AB takes word 1, = word 2, and 12345 words 3 and 4. So
// start 5 is the first one outside, and 13 bytes would fit from word 1 but not from word 3.
TEST(ViewWhere, DamagedNotesAreRefusedWithoutReadingPastThem) {
  const std::vector<uint8_t> good = encode_view_where({"AB", "=", "12345"});  // n 3, w 4
  struct Case {
    const char* what;
    size_t offset;  // i16 written there; ~0: the note is cut to `value` bytes
    int value;
  } cases[] = {
      {"shorter than its counts", ~size_t(0), int(good.size() - 1)},
      {"no counts", ~size_t(0), 3},
      {"a start word past the text", 4 + 2 * 2, 5},
      {"a start word of 0", 4, 0},
      {"a length past the text", 4 + 2 * 3 + 2 * 2, 13},
      {"a negative length", 4 + 2 * 3, -1},
      {"more than 128 tokens", 0, 129},
      {"a negative word count", 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> note = good;
    if (c.offset == ~size_t(0)) {
      note.resize(size_t(c.value));
    } else {
      // The cast through int16_t keeps negative values: -1 is written as FFFF hex.
      wr16(note.data() + c.offset, uint16_t(int16_t(c.value)));
    }
    Tokens back;
    EXPECT_EQ(decode_view_where(note.data(), note.size(), back), WhereRead::Damaged);
  }
}

// The column lookup handed to translate_expression: positions count from 1, and 0 means no such
// column. Letter case does not matter, so "price" gives 1.
int position(std::string_view name) {
  static const char* const columns[] = {"PRICE", "QTY", "NAME"};
  for (int i = 0; i < 3; ++i)
    if (name.size() == std::string_view(columns[i]).size()) {
      bool same = true;
      // Clearing bit 0x20 makes an ASCII small letter a capital (p, 70 hex, becomes P, 50 hex).
      // The equal lengths checked before keep columns[i][k] inside the name.
      for (size_t k = 0; k < name.size(); ++k) same = same && (name[k] & ~0x20) == columns[i][k];
      if (same) return i + 1;
    }
  return 0;
}

// A known column or a variable becomes an entry, and PRICE used twice shares one. An unknown name
// or an indirect one stays in the text, so "&PRICE + 1" has no entry although PRICE is a column.
TEST(StoredExpression, TranslatedAndRebuilt) {
  constexpr NameForm B = NameForm::Bare, C = NameForm::Column, V = NameForm::Variable;
  // The names the compiler records: positions of the names (after an apostrophe or a dot).
  struct Case {
    const char* text;
    std::vector<NameRef> names;
    const char* rebuilt;
    size_t entries;
  } cases[] = {
      {"price * qty", {{0, 5, B}, {8, 3, B}}, "'price' * 'qty'", 2},
      {"'PRICE' + PRICE", {{1, 5, C}, {10, 5, B}}, "'PRICE' + 'PRICE'", 1},
      {"PRICE + .RATE", {{0, 5, B}, {9, 4, V}}, "'PRICE' + .RATE", 2},
      {"PRICE + . RATE", {{0, 5, B}, {10, 4, V}}, "'PRICE' + .RATE", 2},
      {"OTHER & NAME", {{0, 5, B}, {8, 4, B}}, "OTHER & 'NAME'", 1},
      {"&PRICE + 1", {{1, 5, NameForm::Indirect}}, "&PRICE + 1", 0},
      {"'NOPE' + 1", {{1, 4, C}}, "'NOPE' + 1", 0},
      {"SLEN(\"PRICE\")", {}, "SLEN(\"PRICE\")", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NameList list;
    for (const NameRef& r : c.names) list.names[size_t(list.count++)] = r;
    const StoredExpression x = translate_expression(c.text, list, position);
    EXPECT_EQ(x.text(), c.rebuilt);
    EXPECT_EQ(x.names.size(), c.entries);
    // One object takes both notes, EXPTBL first, because EXPALG refers to its entries by number.
    StoredExpression back;
    const std::vector<uint8_t> tbl = encode_exptbl(x), alg = encode_expalg(x);
    ASSERT_TRUE(decode_exptbl(tbl.data(), tbl.size(), back));
    ASSERT_TRUE(decode_expalg(alg.data(), alg.size(), back));
    EXPECT_EQ(back.text(), c.rebuilt);
  }
  // PRICE is left out of the list and so makes no entry, though position() knows it: the recorded
  // names decide, not a search of the text. Offset 9 lies after the dot, and the entry's text has
  // no dot either.
  NameList list;
  list.names[0] = {9, 4, NameForm::Variable};
  list.count = 1;
  const StoredExpression x = translate_expression("PRICE + .RATE", list, position);
  ASSERT_EQ(x.names.size(), 1u);
  EXPECT_EQ(x.names[0].kind, -1);
  EXPECT_EQ(x.names[0].text(), "RATE");
}

// In EXPTBL the count is at byte 0 and the first entry's kind at byte 10, so a cut to 10 bytes
// loses the kind. In EXPALG the reference at byte 4 stands between the two piece lengths at 2 and
// 6.
TEST(StoredExpression, DamagedNotesAreRefused) {
  NameList list;
  list.names[0] = {0, 5};
  list.count = 1;
  const StoredExpression x = translate_expression("PRICE * 2", list, position);
  const std::vector<uint8_t> tbl = encode_exptbl(x), alg = encode_expalg(x);
  // EXPALG: w, piece "" (m 0), ref 1, piece " * 2" (m 4).
  struct Case {
    const char* what;
    bool table;     // damage EXPTBL, else EXPALG
    size_t offset;  // i16 written there; ~0: the note is cut to `value` bytes
    int value;
  } cases[] = {
      {"EXPTBL count past the note", true, 0, 2},
      {"EXPTBL cut", true, ~size_t(0), 10},
      {"EXPTBL kind 0", true, 2 + 8, 0},
      {"EXPALG words past the note", false, 0, 20},
      {"EXPALG a reference to no entry", false, 4, 2},
      {"EXPALG a reference of 0", false, 4, 0},
      {"EXPALG a piece past its words", false, 6, 9},
      {"EXPALG a negative piece", false, 2, -2},
      {"EXPALG cut", false, ~size_t(0), 5},
      {"EXPALG words short of its pieces", false, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> t = tbl, a = alg;
    // The other note stays intact, so a refusal can come only from the damage of this case.
    std::vector<uint8_t>& n = c.table ? t : a;
    if (c.offset == ~size_t(0)) {
      n.resize(size_t(c.value));
    } else {
      wr16(n.data() + c.offset, uint16_t(int16_t(c.value)));
    }
    StoredExpression back;
    const bool ok = decode_exptbl(t.data(), t.size(), back) && decode_expalg(a.data(), a.size(), back);
    EXPECT_FALSE(ok);
  }
}

}  // namespace
}  // namespace zent
