// Lookups: their syntax, identity, the found row and its sharing, the read right.
#include "screens/lookups.h"

#include <gtest/gtest.h>

#include "storage/rows/rows_source.h"
#include "tests/screens/screens_fixture.h"
#include "values/conversions.h"

namespace zent::storage_test {
namespace {

// The kind decides which form is expected: a value lookup needs "column IN" before the table, a
// row lookup starts with the table. Keywords are found in either case and after tabs or several
// blanks; names keep their spelling, and the condition loses its outer blanks only.
TEST(LookupText, Forms) {
  struct Case {
    const char* text;
    int kind;
    bool ok;
    const char* column;
    const char* table;
    const char* condition;
  } cases[] = {
      {"NAME IN CUST WHERE CNO = (CNO)", kLookupValue, true, "NAME", "CUST", "CNO = (CNO)"},
      {"  name  in\tcust where  CNO = CNO AND X > 1 ", kLookupValue, true, "name", "cust", "CNO = CNO AND X > 1"},
      {"CUST WHERE CNO = CNO", kLookupRow, true, "", "CUST", "CNO = CNO"},
      {"NAME CUST WHERE CNO = 1", kLookupValue, false, "", "", ""},   // IN missing
      {"NAME IN CUST", kLookupValue, false, "", "", ""},              // no condition
      {"NAME IN CUST WHERE   ", kLookupValue, false, "", "", ""},
      {"CUST CNO = 1", kLookupRow, false, "", "", ""},
      {"CUST WHERE CNO = 1", 1, false, "", "", ""},
  };
  for (const Case& c : cases) {
    LookupText t;
    EXPECT_EQ(parse_lookup(c.text, c.kind, t), c.ok) << c.text;
    // A refused text promises nothing about the parts, so they are compared for the good ones
    // only.
    if (!c.ok) continue;
    EXPECT_EQ(t.column, c.column);
    EXPECT_EQ(t.table, c.table);
    EXPECT_EQ(t.condition, c.condition);
  }
}

// a and b read different columns but find the same row, and that is what counts for sharing. d
// shows that the table name must match in full, since CUSTOMER begins with CUST.
TEST(LookupText, IdentityIgnoresCaseAndBlankRunsNotTheColumn) {
  LookupText a{"NAME", "CUST", "CNO = CNO"}, b{"CITY", "cust", "cno  =   cno"}, c{"NAME", "CUST", "CNO = ONO"},
      d{"NAME", "CUSTOMER", "CNO = CNO"};
  EXPECT_TRUE(lookups_identical(a, b));
  EXPECT_FALSE(lookups_identical(a, c));
  EXPECT_FALSE(lookups_identical(a, d));
}

// Lookups run against a current row of ORDERS that is built in memory and never appended to the
// table; they search CUST.
class LookupsTest : public ScreensTest {
 protected:
  int cust = -1, orders = -1;
  std::vector<uint8_t> order_row;
  TableRow current;
  void SetUp() override {
    ScreensTest::SetUp();
    cust = make_db_with(e(), {integer_col("CNO"), text_col("NAME", 10), text_col("CITY", 10)}, "CUST");
    orders = create_table(e(), "ORDERS", {integer_col("ONO"), integer_col("CNO")}, false);
    ASSERT_GE(orders, 0);
    for (int i = 1; i <= 5; ++i) append_texts(e(), cust, {std::to_string(i), "Name" + std::to_string(i), "Town"});
    // A second row with CNO 3, placed after the first, so a test can tell which of two matches a
    // lookup takes.
    append_texts(e(), cust, {"3", "Second3", "Later"});
    set_order(100, 3);
  }
  // Makes an ORDERS row with the given values the current one. The buffer is a member, so the
  // bytes handed to current outlive this call, and it is zeroed at full row length first, so
  // nothing of the previous order remains.
  void set_order(int ono, int cno) {
    const TableLayout l = table_layout(e(), orders);
    order_row.assign(kMaxRowLength, 0);
    size_t len = row_init(l, order_row.data());
    ASSERT_TRUE(row_store_value(e(), l, 0, order_row.data(), len, make_integer(e(), ono)));
    ASSERT_TRUE(row_store_value(e(), l, 1, order_row.data(), len, make_integer(e(), cno)));
    current.set_table(e(), orders);
    current.set_row(order_row.data(), len);
  }
  std::string value_of(const Lookup& l) {
    // Trailing blanks are cut, so the expected texts need not repeat any padding to the column's
    // length.
    std::string s = value_to_text(e(), lookup_value(e(), l));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

TEST_F(LookupsTest, FirstMatchingRowAgainstTheCurrentRow) {
  Lookup l;
  // A name in parentheses is taken from the current row, a bare one from the table searched:
  // CUST's CNO is compared with the order's CNO, here 3.
  ASSERT_EQ(prepare_lookup(e(), l, "NAME IN CUST WHERE CNO = (CNO)", kLookupValue), kLookupReady);
  EXPECT_EQ(l.result_type, 3);
  EXPECT_EQ(run_lookup(e(), l, &current), 1);
  EXPECT_EQ(value_of(l), "Name3");  // the first of the two rows with CNO 3
  // No customer has CNO 9. The lookup returns 0, and its value becomes null instead of staying at
  // Name3 from the run before.
  set_order(101, 9);
  EXPECT_EQ(run_lookup(e(), l, &current), 0);
  EXPECT_FALSE(l.found);
  EXPECT_TRUE(is_null(lookup_value(e(), l)));
  // Constants and other columns of the current row in the condition.
  ASSERT_EQ(prepare_lookup(e(), l, "CITY IN CUST WHERE NAME = \"Second3\" AND CNO < (ONO)", kLookupValue), kLookupReady);
  // The current order is now 101, so the row Second3 passes with 3 < 101. The CNO 9 of the order
  // plays no part in this condition.
  EXPECT_EQ(run_lookup(e(), l, &current), 1);
  EXPECT_EQ(value_of(l), "Later");
  // A row lookup yields the row.
  ASSERT_EQ(prepare_lookup(e(), l, "CUST WHERE CNO = 5", kLookupRow), kLookupReady);
  EXPECT_EQ(run_lookup(e(), l, &current), 1);
  EXPECT_EQ(row_texts(e(), cust, l.row.data(), l.row.size()), (std::vector<std::string>{"5", "Name5", "Town"}));
}

// A lookup in the set that matches an earlier one keeps the earlier one's index in reuses, or -1
// when it has to search itself. The row found is good for one round; new_round makes the lookups
// search again.
TEST_F(LookupsTest, IdenticalLookupsShareTheFoundRow) {
  LookupSet set;
  const int name = set.add(e(), "NAME IN CUST WHERE CNO = (CNO)", kLookupValue);
  const int city = set.add(e(), "CITY IN cust WHERE cno  = (CNO)", kLookupValue);
  const int other = set.add(e(), "CITY IN CUST WHERE CNO = 1", kLookupValue);
  ASSERT_EQ(name, 0);
  EXPECT_EQ(set.at(1).reuses, 0);
  EXPECT_EQ(set.at(2).reuses, -1);
  // The sharing lookup runs its first one when that has not run in this round, and takes its
  // row afterwards without reading again.
  EXPECT_EQ(set.run(e(), city, &current), 1);
  EXPECT_TRUE(set.at(0).ran);
  EXPECT_EQ(value_of(set.at(1)), "Town");
  // The order changes within the round, and the shared row is kept although it belongs to CNO 3.
  // Whoever changes the current row must call new_round to get matching results.
  set_order(101, 4);
  EXPECT_EQ(set.run(e(), city, &current), 1);
  EXPECT_EQ(value_of(set.at(0)), "Name3");  // still the earlier row: same round
  set.new_round();
  EXPECT_EQ(set.run(e(), name, &current), 1);
  EXPECT_EQ(set.run(e(), city, &current), 1);
  // Equal positions show that both lookups stand on the same row, now the one for CNO 4.
  EXPECT_EQ(set.at(1).position, set.at(0).position);
  EXPECT_EQ(value_of(set.at(0)), "Name4");
  EXPECT_EQ(set.run(e(), other, &current), 1);
  // A value lookup identical to an earlier row lookup reads that lookup's row.
  const int row = set.add(e(), "CUST WHERE CNO = 2", kLookupRow);
  const int town = set.add(e(), "CITY IN CUST WHERE cno = 2", kLookupValue);
  // The kinds may differ, because a row lookup holds the whole row and CITY can be taken from it.
  // The index is 3, after the three lookups added above.
  EXPECT_EQ(set.at(size_t(town)).reuses, row);
  EXPECT_EQ(set.run(e(), town, &current), 1);
  EXPECT_EQ(set.at(size_t(town)).position, set.at(size_t(row)).position);
}

// add tells two failures apart: -1 leaves an error pending, such as an unknown table or column,
// while -2 means the text is no valid lookup and leaves the message to the caller. Neither adds an
// entry.
TEST_F(LookupsTest, RefusalsAndBadTexts) {
  struct Case {
    const char* text;
    int kind;
    int want;   // add's result
    int error;  // pending afterwards
  } cases[] = {
      {"NAME IN NOPE WHERE CNO = 1", kLookupValue, -1, 2038},
      {"NOPE IN CUST WHERE CNO = 1", kLookupValue, -1, 94},
      {"NAME IN CUST WHERE CNO = (", kLookupValue, -2, 0},
      {"NAME CUST", kLookupValue, -2, 0},
  };
  for (const Case& c : cases) {
    LookupSet set;
    EXPECT_EQ(set.add(e(), c.text, c.kind), c.want) << c.text;
    EXPECT_EQ(take_error(), c.error) << c.text;
    EXPECT_EQ(set.size(), 0u);
  }
  // The read right on the lookup's table.
  owner_password("BOSS");
  table_passwords(cust, "SECRET", "NONE");
  // GUEST is neither the owner nor the holder of CUST's read password, so adding the lookup
  // already fails, before it is ever run.
  user("GUEST");
  LookupSet set;
  EXPECT_EQ(set.add(e(), "NAME IN CUST WHERE CNO = (CNO)", kLookupValue), -1);
  EXPECT_EQ(take_error(), 41);
  user("SECRET");
  // The same set is used again, and the index 0 shows that the refused attempt took no place in
  // it.
  EXPECT_EQ(set.add(e(), "NAME IN CUST WHERE CNO = (CNO)", kLookupValue), 0);
}

}  // namespace
}  // namespace zent::storage_test
