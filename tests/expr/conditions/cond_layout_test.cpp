// Compiled conditions: the `cond` layout byte for byte (derived by hand), the order of
// terms and connectors in the two sequences, groups, lists, and the failures.
#include <string>

#include "tests/expr/conditions/cond_fixture.h"

namespace zent::testing {
namespace {

TEST_F(CondTest, ConditionFormsByteForByte) {
  struct Case {
    int mode;
    const char* text;
    const char* bytes;
  } cases[] = {
      // length, kind 94h, header (33 bytes follow it), no lists, then the code field:
      // length 30, second sequence at 15, leading jump 5Eh, the term, 58h, 59h, pool.
      // Operands count from the first sequence (offset 3): "x" at 18 -> 15.
      {kModeWhere, "x = 1",
       "24 00 94 21 00 00 1E 00 0F 00 5E 03 00 64 0F 00 EA 9C FF 64 15 00 AE 72 58 59 "
       "03 00 01 00 78 00 03 00 01 00 31 00"},
      // A group: 5Ah over its body, the body (origin 18), 64h body-3, F3h.
      {kModeWhere, "(a = 1 OR b = 2) AND c = 3",
       "5C 00 94 59 20 00 56 00 2F 00 5E 03 00 "
       "64 47 00 EA 9C FF 64 4D 00 AE 72 6C "
       "5A 1B 00 64 2C 00 EA 9C FF 64 32 00 AE 72 6D 64 20 00 EA 9C FF 64 26 00 AE 72 58 "
       "64 0F 00 F3 58 59 "
       "03 00 01 00 61 00 03 00 01 00 31 00 03 00 01 00 62 00 03 00 01 00 32 00 "
       "03 00 01 00 63 00 03 00 01 00 33 00"},
      // A value list: its left operand as `expr`, the value texts; a fill byte before
      // the code field; F1h with the list's index 0.
      {kModeWhere, "x IN (1, 2)",
       "30 00 94 2D 00 01 02 0C 00 64 08 00 EA C1 00 03 00 01 00 78 00 31 00 32 00 00 "
       "16 00 0C 00 5E 03 00 64 0D 00 EA 9C FF F1 00 58 59 00 03 00 01 00 78 00"},
      // LIMIT after OR pushes FALSE; COUNT goes to the second sequence (origin 17).
      {kModeWhere, "x = 1 AND COUNT = 3 OR LIMIT = 10",
       "35 00 94 32 80 00 31 30 00 2C 00 11 00 5A 03 00 A5 6D 64 17 00 EA 9C FF 64 1D 00 AE 72 58 "
       "64 15 00 AE 7F 58 00 03 00 01 00 78 00 03 00 01 00 31 00 03 00 01 00 33 00"},
      // A rule: FAh, N, the pad byte, the code field; the left name is a variable (E9h).
      {kModeRule, "price GT 0",
       "28 00 FA 25 00 00 22 00 0F 00 5E 03 00 64 0F 00 E9 9C FF 64 19 00 AE 75 58 59 "
       "03 00 05 00 70 72 69 63 65 00 03 00 01 00 30 00"},
      // Mode 2: names of the right side from the second row (56h), no conversion.
      {kModeWhereSecond, "x = (a+1)",
       "2E 00 94 2B 00 00 28 00 13 00 5E 03 00 64 13 00 EA 9C FF 64 19 00 56 64 1F 00 47 72 58 59 "
       "03 00 01 00 78 00 03 00 01 00 61 00 03 00 01 00 31 00"},
      // A condition held in a variable: bit 12 and the name, nothing else.
      {kModeWhere, "&cond", "09 00 94 06 10 00 63 6F 6E 64 00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex_of(compile(c.mode, c.text)), hex_of(hex(c.bytes))) << c.text;
  }
}

TEST_F(CondTest, TermsAndConnectors) {
  struct Case {
    const char* text;
    const char* code;  // first | second sequence
  } cases[] = {
      // strictly left to right: terms from the last, each with its connector
      {"a = 1 OR b = 2 AND c = 3",
       "c EA 9C FF 3 AE 72 6C b EA 9C FF 2 AE 72 6D a EA 9C FF 1 AE 72 58 | 59"},
      {"a = 1 AND NOT b = 2 OR NOT c = 3",
       "c EA 9C FF 3 AE 72 6F b EA 9C FF 2 AE 72 6E a EA 9C FF 1 AE 72 58 | 59"},
      {"NOT x = 1 AND y = 2", "y EA 9C FF 2 AE 72 6C x EA 9C FF 1 AE 72 AD | 59"},
      {"x = 1 y = 2", "x EA 9C FF 1 AE 72 58 | 59"},
      {"x = 1 *(note) AND y = 2", "y EA 9C FF 2 AE 72 6C x EA 9C FF 1 AE 72 58 | 59"},
      // operators by word and symbol
      {"x NE 1", "x EA 9C FF 1 AE 73 58 | 59"},
      {"x <> 1", "x EA 9C FF 1 AE 73 58 | 59"},
      {"x NOT = 1", "x EA 9C FF 1 AE 73 58 | 59"},
      {"x>=1", "x EA 9C FF 1 AE 74 58 | 59"},
      {"x GT 1", "x EA 9C FF 1 AE 75 58 | 59"},
      {"x < 1", "x EA 9C FF 1 AE 76 58 | 59"},
      {"x le 1", "x EA 9C FF 1 AE 77 58 | 59"},
      {"x LIKE J*", "x EA 9C FF J* AE 72 58 | 59"},
      {"x lik J*", "x EA 9C FF J* AE 72 58 | 59"},
      {"x CONTAINS ab?", "x EA 9C FF ab? 78 58 | 59"},
      {"x NOT CONT ab", "x EA 9C FF ab F0 58 | 59"},
      {"x BETWEEN 1 AND 5", "x EA 9C FF 1 AE FF 5 AE EE 58 | 59"},
      {"x NOT BET 1 AND 5", "x EA 9C FF 1 AE FF 5 AE EF 58 | 59"},
      {"x IS NULL", "x EA FF 71 58 | 59"},
      {"x IS NOT NULL", "x EA FF 70 58 | 59"},
      {"x EXIST", "x EA FF 70 58 | 59"},
      {"x FAILS", "x EA FF 71 58 | 59"},
      {"x EQA y", "x EA 9C FF y EA 79 58 | 59"},
      {"x LEA y", "x EA 9C FF y EA 7E 58 | 59"},
      {"x NOT IN (1)", "x EA 9C FF F2:0 58 | 59"},
      {"x IN (1) AND y IN (2)", "y EA 9C FF F1:1 6C x EA 9C FF F1:0 58 | 59"},
      // operands
      {"x >= .v", "x EA 9C FF v C2 74 58 | 59"},
      {"x <> &v", "x EA 9C FF v 50 73 58 | 59"},
      {"x = \"a b\"", "x EA 9C FF a b AE 72 58 | 59"},
      {"x = \"\"", "x EA 9C FF D6 72 58 | 59"},
      {"x = -0-", "x EA 9C FF -0- AE 72 58 | 59"},
      {"x = 1,000", "x EA 9C FF 1,000 AE 72 58 | 59"},
      {"x = a+b", "x EA 9C FF a+b AE 72 58 | 59"},
      {"x = .5", "x EA 9C FF .5 AE 72 58 | 59"},
      {"x = (a+1)", "x EA 9C FF a C0 1 AE 47 72 58 | 59"},
      {"name = Smith", "name EA 9C FF Smith AE 72 58 | 59"},
      {"name EQA Smith", "name EA 9C FF Smith EA 79 58 | 59"},
      {".v = 1", "v C2 9C FF 1 AE 72 58 | 59"},
      {"&v = 1", "v 50 9C FF 1 AE 72 58 | 59"},
      // a left-hand expression: its constants convert by the standard order
      {"(a+1) > 2", "a C0 1 B0 47 9C FF 2 AE 75 58 | 59"},
      {"SLEN(name) > 3", "name C0 20 9C FF 3 AE 75 58 | 59"},
      // groups
      {"(a = 1 OR b = 2) AND c = 3", "c EA 9C FF 3 AE 72 6C {b EA 9C FF 2 AE 72 6D a EA 9C FF 1 AE 72 58} 58 | 59"},
      {"NOT (a = 1) AND b = 2", "b EA 9C FF 2 AE 72 6C {a EA 9C FF 1 AE 72 58} AD | 59"},
      {"(NOT a = 1 OR b = 2)", "{b EA 9C FF 2 AE 72 6D a EA 9C FF 1 AE 72 AD} 58 | 59"},
      {"((a = 1) OR b = 2)", "{b EA 9C FF 2 AE 72 6D {a EA 9C FF 1 AE 72 58} 58} 58 | 59"},
      // COUNT and LIMIT
      {"x = 1 AND COUNT = 3", "x EA 9C FF 1 AE 72 58 | 3 AE 7F 58"},
      {"COUNT > 2 AND COUNT <= 5", "59 | 5 AE 83 6C 2 AE 81 58"},
      {"COUNT NE 3", "59 | 3 AE 4C 58"},
      {"COUNT >= 2", "59 | 2 AE 80 58"},
      {"COUNT LT 2", "59 | 2 AE 82 58"},
      {"COUNT = LAST AND x = 1", "x EA 9C FF 1 AE 72 58 | 84 58"},
      {"COUNT = 3 AND NOT x = 1", "x EA 9C FF 1 AE 72 AD | 3 AE 7F 58"},
      {"LIMIT = 10 OR x = 1", "x EA 9C FF 1 AE 72 6D A4 58 | 59"},
      {"x = 1 OR LIMIT = 10", "A5 6D x EA 9C FF 1 AE 72 58 | 59"},
      {"x = 1 AND LIMIT EQ 10", "A4 6C x EA 9C FF 1 AE 72 58 | 59"},
      {"x = 1 AND NOT LIMIT = 10", "A5 6E x EA 9C FF 1 AE 72 58 | 59"},
      // LIMIT and COUNT are column names when the operator does not fit
      {"LIMIT > 5", "LIMIT EA 9C FF 5 AE 75 58 | 59"},
      {"COUNT CONTAINS a", "COUNT EA 9C FF a 78 58 | 59"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sequences(kModeWhere, c.text), c.code) << c.text;
  }
  // A rule: names on the left and of column-to-column tests are variables.
  EXPECT_EQ(sequences(kModeRule, "price GT 0 AND name EQA other"),
            "name E9 9C FF other E9 79 6C price E9 9C FF 0 AE 75 58 | 59");
  // Mode 2: the right side unconverted.
  EXPECT_EQ(sequences(kModeWhereSecond, "x = a"), "x EA 9C FF a 72 58 | 59");
}

TEST_F(CondTest, HeaderAndLeadingJump) {
  CondView v = view(kModeWhere, "x = 1");
  EXPECT_EQ(v.lead, 0x5E);
  EXPECT_EQ(v.header & 0xF000, 0);
  EXPECT_EQ(v.header & kCondLengthMask, form.size() - 5);
  v = view(kModeWhere, "COUNT = 1");
  EXPECT_EQ(v.lead, 0x5F);
  v = view(kModeWhere, "x = 1 AND COUNT = LAST");
  EXPECT_EQ(v.lead, 0x5A);
  EXPECT_TRUE(v.count_last());
  v = view(kModeWhere, "(x = 1) AND LIMIT = .n");
  EXPECT_TRUE(v.has_groups());
  EXPECT_TRUE(v.has_limit());
  EXPECT_EQ(v.limit_text, ".n");
  v = view(kModeWhere, "LIMIT = \"12\"");
  EXPECT_EQ(v.limit_text, "12");
  v = view(kModeWhere, "  &c1  ");
  EXPECT_TRUE(v.in_variable());
  EXPECT_EQ(v.variable, "c1");
  EXPECT_EQ(v.code, nullptr);
}

TEST_F(CondTest, ListRecords) {
  CondView v = view(kModeWhere, "x IN (1, \"a b\" .v) AND y NOT IN (SELECT c FROM t WHERE z = 1) OR w IN (SELECT d FROM u)");
  ASSERT_EQ(v.lists.size(), 3u);
  EXPECT_FALSE(v.lists[0].subselect);
  EXPECT_EQ(v.lists[0].values, (std::vector<std::string_view>{"1", "a b", ".v"}));
  ASSERT_NE(v.lists[0].left_expr, nullptr);
  EXPECT_EQ((v.lists[0].left_expr - kept.back().data()) % 2, 1);  // the record (its count byte) is even
  {
    // The left operand as `expr`: the column of the row, then the end.
    const uint8_t* f = v.lists[0].left_expr;
    EXPECT_EQ(hex_of(Bytes(f, f + 2 + rd16(f))), "0C 00 64 08 00 EA C1 00 03 00 01 00 78 00");
  }
  EXPECT_TRUE(v.lists[1].subselect);
  EXPECT_EQ(v.lists[1].column, "c");
  EXPECT_EQ(v.lists[1].table, "t");
  ASSERT_NE(v.lists[1].nested, nullptr);
  CondView nested;
  ASSERT_TRUE(cond_read(v.lists[1].nested, 2 + rd16(v.lists[1].nested), nested));
  EXPECT_EQ(render_sequence(nested.code, nested.code_size, 3), "z EA 9C FF 1 AE 72 58");
  EXPECT_TRUE(v.lists[2].subselect);
  EXPECT_EQ(v.lists[2].nested, nullptr);  // no WHERE
  EXPECT_EQ(render_sequence(v.code, v.code_size, 3), "w EA 9C FF F1:2 6D y EA 9C FF F2:1 6C x EA 9C FF F1:0 58");
}

TEST_F(CondTest, InlineDataReadsLikeTheWorkAreaForm) {
  const Bytes f = compile(kModeWhere, "x IN (1, 22, 333) AND y = \"abc\"");
  CondView a, b;
  ASSERT_TRUE(cond_read(f.data(), f.size(), a));
  ASSERT_TRUE(cond_read_inline(rd16(&f[3]), f.data() + 5, f.size() - 5, b));
  EXPECT_EQ(a.code, b.code);
  EXPECT_EQ(a.lists[0].values, b.lists[0].values);
  EXPECT_FALSE(cond_read_inline(0, f.data() + 5, f.size() - 5, b));  // a header of 0: no condition
}

TEST_F(CondTest, TheReaderRefusesDamagedForms) {
  const Bytes f = compile(kModeWhere, "x IN (1, 2) AND y IN (SELECT c FROM t WHERE z = 1) OR LIMIT = 3");
  ASSERT_FALSE(f.empty());
  CondView v;
  for (size_t n = 0; n < f.size(); ++n) EXPECT_FALSE(cond_read(f.data(), n, v)) << n;
  // Every single-byte change either reads as some condition or is refused; nothing is
  // read outside the bytes (the sanitizer build watches this).
  for (size_t i = 0; i < f.size(); ++i) {
    for (int delta : {1, 0x80, 0xFF}) {
      Bytes g = f;
      g[i] = uint8_t(g[i] + delta);
      Bytes exact(g.begin(), g.end());
      cond_read(exact.data(), exact.size(), v);
    }
  }
}

TEST_F(CondTest, Failures) {
  struct Case {
    int mode;
    const char* text;
  } cases[] = {
      {kModeWhere, "x"},                      // no operator
      {kModeWhere, "x ="},                    // needs right operand
      {kModeWhere, "x = 1 AND"},
      {kModeWhere, ""},
      {kModeWhere, "x BETWEEN 1 5"},          // AND expected
      {kModeWhere, "x IN 1"},                 // needs a left parenthesis
      {kModeWhere, "x IN ()"},                // needs a value list
      {kModeWhere, "x IN (1"},
      {kModeWhere, "x IN (SELECT a t)"},      // FROM expected
      {kModeWhere, "x IN (SELECT a FROM t z = 1)"},  // WHERE expected
      {kModeWhere, "COUNT > LAST"},
      {kModeWhere, "x NOT > 1"},
      {kModeWhere, "x NOT LIKE a"},
      {kModeWhere, "x NOT EXISTS"},
      {kModeWhere, "(x = 1"},
      {kModeWhere, "x = \"a"},
      {kModeWhere, "x IS 5"},
      {kModeWhere, "x = (1"},
      {kModeWhere, "(x = 1 OR COUNT = 2)"},
      {kModeWhere, "x IN (SELECT a FROM t WHERE y IN (1))"},
      {kModeWhere, "x IN (SELECT a FROM t WHERE y IN (SELECT b FROM u))"},
      {kModeWhere, "x = (1 2)"},
      {kModeRule, "x IN (1)"},
      {kModeRule, "LIMIT = 5"},
      {kModeRule, "COUNT = 1"},
      {kModeRule, "&c"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(compiles(c.mode, c.text)) << c.text;
  }
}

std::string terms(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " AND x" : "x") + std::to_string(i) + " = 1";
  return s;
}

TEST_F(CondTest, LimitsOfTermsListsValuesAndOperands) {
  EXPECT_TRUE(compiles(kModeWhere, terms(20)));
  EXPECT_FALSE(compiles(kModeWhere, terms(21)));
  // A group counts as a term besides its own terms: 1 + 2 + 17 = 20.
  EXPECT_TRUE(compiles(kModeWhere, "(a = 1 OR b = 2) AND " + terms(17)));
  EXPECT_FALSE(compiles(kModeWhere, "(a = 1 OR b = 2) AND " + terms(18)));

  std::string lists;
  for (int i = 0; i < 11; ++i) lists += (i ? " AND x IN (" : "x IN (") + std::to_string(i) + ")";
  EXPECT_FALSE(compiles(kModeWhere, lists));
  EXPECT_TRUE(compiles(kModeWhere, lists.substr(0, lists.rfind(" AND"))));

  std::string values;
  for (int i = 0; i < 255; ++i) values += "7 ";
  EXPECT_TRUE(compiles(kModeWhere, "x IN (" + values + ")"));
  EXPECT_FALSE(compiles(kModeWhere, "x IN (" + values + "7)"));

  // Blanks inside parentheses belong to the operand: 1501 characters, then 1502.
  EXPECT_TRUE(compiles(kModeWhere, "x = (" + std::string(1498, ' ') + "1)"));
  EXPECT_FALSE(compiles(kModeWhere, "x = (" + std::string(1499, ' ') + "1)"));
}

}  // namespace
}  // namespace zent::testing
