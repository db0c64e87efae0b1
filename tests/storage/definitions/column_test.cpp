// Column statements: the checks of a declaration, redeclarations and the text area of the
// expressions.
#include "tests/storage/definitions/definitions_fixture.h"

namespace zent::definitions_test {
namespace {

// Tries column statements inside an open block and looks at their effect from two sides: the
// engine's pending list, and the catalog record that a table made from the entry receives. SetUp
// defines USED and puts it in the table OLD, so each test starts with one pending entry that is
// also an existing column. Column names therefore get checked against both places, and counts of
// pending entries include USED.
class ColumnStatements : public DefinitionTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first because it creates the engine that e() refers to.
    DefinitionTest::SetUp();
    ASSERT_EQ(define_begin(e(), "DB"), 0);
    ASSERT_EQ(define_column(e(), column("USED", kInteger)), 0);
    ASSERT_EQ(define_table(e(), "OLD", {"USED"}), 0);
    take_error();
  }
  // The table made from `names` shows what the pending list holds.
  const uint8_t* made(const std::string& table, const std::string& name) {
    // The result is the new table's index, which depends on the tables made before, so any value
    // from 0 up is a success. Each call needs a table name not yet in use, and callers test the
    // pointer since a failure gives nullptr.
    EXPECT_GE(define_table(e(), table, {name}), 0) << e().vm.pending_error;
    return column_of(table, name);
  }
  // A run of the digit 1 makes an expression of exactly the wanted length. Size 0 gives an empty
  // text, which still needs room for its end in the text area.
  static ColumnStatement with_expression(const std::string& name, size_t size) {
    ColumnStatement c = column(name, kInteger);
    c.expression = std::string(size, '1');
    return c;
  }
};

TEST_F(ColumnStatements, RefusedDeclarations) {
  // The name itself has 8 characters and would fit; the flag set below is what tells the statement
  // that more was written.
  ColumnStatement too_long = column("ABCDEFGH", kInteger);
  too_long.name_too_long = true;
  struct Case {
    const char* what;
    ColumnStatement c;
    int error;  // 0: the statement's own error text
  } cases[] = {
      {"empty name", column("", kInteger), 2056},
      {"blank name", column("   ", kInteger), 2056},
      {"name over 8 characters", too_long, 2056},
      {"name of an existing column", column("used", kText, 4), 193},
      {"TEXT above 1500", column("T", kText, 1501), 196},
      {"length of an INTEGER", column("I", kInteger, 4), 197},
      {"length of a NOTE", column("N", kNote, 10), 197},
      {"expression of 161 characters", with_expression("X", 161), 2180},
      {"keyed NOTE", keyed("N", kNote), 10},
      {"type code 9", column("T9", 9), 0},
      {"no type and no expression", column("T0", 0), 0},
  };
  // USED is pending as well as existing, yet "used" is answered with 193: a column that a table
  // already has cannot be redeclared, even within the block that declared it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(define_column(e(), c.c), -1);
    if (c.error) {
      EXPECT_EQ(take_error(), c.error);
    } else {
      EXPECT_TRUE(take_text_error());
    }
  }
  EXPECT_EQ(e().definitions.pending.size(), 1u) << "only USED is pending";
}

// For TEXT, a length of 0, a negative one and none at all become 8, while 1 and 1500 are kept as
// the two ends of the range. An INTEGER without a length is stored with 1.
TEST_F(ColumnStatements, LengthsOfTextAndOtherTypes) {
  struct Case {
    const char* name;
    int type;
    std::optional<int32_t> length;
    int stored;
  } cases[] = {
      {"T0", kText, 0, 8},        {"TNEG", kText, -5, 8}, {"TNONE", kText, std::nullopt, 8},
      {"T1500", kText, 1500, 1500}, {"T1", kText, 1, 1},  {"I", kInteger, std::nullopt, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(define_column(e(), column(c.name, c.type, c.length)), 0);
    // Numbered table names L0, L1 and so on, because a second table of the same name would be
    // refused.
    const uint8_t* cd = made("L" + std::to_string(n++), c.name);
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd_length(cd), c.stored);
  }
}

TEST_F(ColumnStatements, ARedeclarationReplacesTheEntryAndARefusedOneKeepsIt) {
  ASSERT_EQ(define_column(e(), column("A", kInteger)), 0);
  // The lower-case name meets the pending A and replaces its entry, so the list does not grow. The
  // message repeats the name as this statement spelled it.
  ASSERT_EQ(define_column(e(), column("a", kText, 12)), 0);
  EXPECT_NE(screen().find("Column a is redefined"), std::string::npos) << screen();
  EXPECT_EQ(e().definitions.pending.size(), 2u) << "USED and A";

  // Refused redeclarations: the TEXT 12 entry stays, and nothing says it was redefined.
  const std::string before = screen();
  EXPECT_EQ(define_column(e(), column("A", kText, 2000)), -1);
  EXPECT_EQ(take_error(), 196);
  EXPECT_EQ(define_column(e(), column("A", kInteger, 3)), -1);
  EXPECT_EQ(take_error(), 197);
  EXPECT_EQ(screen(), before);

  // The table shows which declaration won: TEXT 12, neither the first INTEGER nor one of the
  // refused ones.
  const uint8_t* cd = made("T", "A");
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(cd_type(cd), kText);
  EXPECT_EQ(cd_length(cd), 12);
}

TEST_F(ColumnStatements, TheTextAreaHoldsTheExpressionsUpToItsEnd) {
  // 49 texts of 160 characters and their ends take 7889 bytes; a 50th would pass 7999.
  for (int i = 0; i < 49; ++i)
    ASSERT_EQ(define_column(e(), with_expression("X" + std::to_string(i), 160)), 0) << i;
  // Each text takes 160 + 1 bytes, so 49 of them take 7889, and 7889 + 160 = 8049 lies past 7999.
  EXPECT_EQ(define_column(e(), with_expression("LAST", 160)), -1);
  EXPECT_EQ(take_error(), -13);
  // A redeclaration that would need room is refused and keeps its entry.
  EXPECT_EQ(define_column(e(), with_expression("X0", 160)), -1);
  // The old text of X0 is not given back for the new one, so the redeclaration needs the same free
  // room as a new column.
  EXPECT_EQ(take_error(), -13);
  ASSERT_EQ(e().definitions.pending.size(), 50u) << "USED and the 49";
  // X0 follows USED in the list, so it is entry 1, and its text was the first in the area, at
  // offset 0.
  EXPECT_EQ(e().definitions.pending[1].expression, 0);
  // Up to the last byte that fits: 7889 + 110 = 7999.
  EXPECT_EQ(define_column(e(), with_expression("FITS", 110)), 0);
  // The 110 characters and their end fill offsets 7889 to 7999. Even an empty expression needs a
  // byte for its end, and none is left.
  EXPECT_EQ(define_column(e(), with_expression("NOROOM", 0)), -1);
  EXPECT_EQ(take_error(), -13);
  EXPECT_TRUE(e().definitions.has_expression);
}

TEST_F(ColumnStatements, AComputedColumnWithoutATypeTakesItsExpressionsType) {
  ColumnStatement c = column("DOUBLED", 0);
  c.expression = "PLAIN * 2";
  // DOUBLED is accepted before PLAIN is declared, so its expression is not resolved until the
  // table statement, when both are pending.
  ASSERT_EQ(define_column(e(), c), 0);
  ASSERT_EQ(define_column(e(), column("PLAIN", kInteger)), 0);
  ASSERT_GE(define_table(e(), "C", {"PLAIN", "DOUBLED"}), 0) << e().vm.pending_error;
  // A computed column is stored with its type negated: kInteger is 1, so -1 is expected.
  EXPECT_EQ(cd_type(column_of("C", "DOUBLED")), -kInteger);
  EXPECT_EQ(find_table(e(), "COMPCOLS", nullptr), kTableCompcols);
}

}  // namespace
}  // namespace zent::definitions_test
