// Validation rules: their definition into RULES, and the test of new and changed rows.
#include <functional>
#include <random>

#include "tests/security/rules_fixture.h"
#include "storage/rows/rows.h"

namespace zent::security_test {
namespace {

// Column type codes, as col() and keyed_col() take them.
constexpr int kInt = 1, kText = 3;

class Rules : public RulesTest {
 protected:
  int items = -1, orders = -1, customers = -1;
  void SetUp() override {
    RulesTest::SetUp();
    // Test rows list their cells in this column order, so {1, 0} is ID 1 and PRICE 0; columns left
    // out keep what row_init put there.
    items = table("ITEMS", {col("ID", kInt), col("PRICE", kInt), col("A", kInt), col("B", kInt), col("NAME", kText, 10)});
    // CUST has a key here but none in ORDERS, so a rule on ORDERS that refers to this column has a
    // key to search.
    customers = table("CUSTOMER", {keyed_col("CUST", kInt), col("CNAME", kText, 10)});
    orders = table("ORDERS", {col("NO", kInt), col("CUST", kInt)});
  }
  std::string screen() { return screen_text(e().console); }
};

TEST_F(Rules, AValueRule) {
  ASSERT_EQ(rule("Price must be above 0", {value_test(0, "PRICE", "ITEMS", kRuleGt, "0")}), 1);
  EXPECT_FALSE(add_row(items, {1, 0}));
  EXPECT_NE(screen().find("-ERROR- Price must be above 0"), std::string::npos) << screen();
  EXPECT_TRUE(add_row(items, {2, 1}));
  // The count is 1 because the refused row was not inserted; add() asks the rules before it
  // writes.
  EXPECT_EQ(td_row_count(table_def(e().storage, items)), 1);
  // With RULES off every row is accepted.
  ASSERT_TRUE(set_rules_checking(e(), false));
  // Each add_row builds a new Command, which loads the rules again, so a change of the setting
  // counts from the next call.
  EXPECT_TRUE(add_row(items, {3, 0}));
  ASSERT_TRUE(set_rules_checking(e(), true));
  EXPECT_FALSE(add_row(items, {4, -5}));
}

TEST_F(Rules, ConnectorsAndNulls) {
  ASSERT_EQ(rule("a or b", {value_test(0, "A", "ITEMS", kRuleGt, "1"), value_test(kRuleOr, "B", "ITEMS", kRuleGt, "1")}), 1);
  // The cells are ID, PRICE, A and B. Here A is 0 and fails, but B is 2 and passes, so the OR
  // accepts the row.
  EXPECT_TRUE(add_row(items, {1, 1, 0, 2}));
  EXPECT_FALSE(add_row(items, {2, 1, 0, 0}));
  EXPECT_FALSE(add_row(items, {3, 1, Cell::null(), Cell::null()})) << "a null is not greater";
  EXPECT_TRUE(add_row(items, {4, 1, 5, Cell::null()}));
}

TEST_F(Rules, NullComparisonsAndValueTypes) {
  // Two nulls are equal; with one null only NE holds.
  struct Case {
    // In the value text "-0-" stands for null. GE and LE count two nulls as equal and pass; LT and
    // NE do not.
    int test;
    const char* value;
    Cell cell;
    bool pass;
  } cases[] = {
      {kRuleEq, "-0-", Cell::null(), true},  {kRuleGe, "-0-", Cell::null(), true},
      {kRuleLe, "-0-", Cell::null(), true},  {kRuleNe, "-0-", Cell::null(), false},
      {kRuleLt, "-0-", Cell::null(), false}, {kRuleNe, "5", Cell::null(), true},
      {kRuleEq, "5", Cell::null(), false},   {kRuleGe, "5", Cell::null(), false},
      {kRuleEq, "5", 5, true},               {kRuleLe, "5", 6, false},
      {kRuleExists, "", Cell::null(), false}, {kRuleExists, "", 0, true},
      {kRuleFails, "", Cell::null(), true},  {kRuleFails, "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.test) + " " + c.value);
    ASSERT_GT(rule("rule", {value_test(0, "A", "ITEMS", c.test, c.value)}), 0);
    EXPECT_EQ(add_row(items, {1, 1, c.cell}), c.pass);
    ASSERT_TRUE(set_rules_checking(e(), false));
    // The next case's rule alone: RULES is emptied by deleting its rows.
    const int r = index_of("RULES");
    TableInfo t = table_info_load(e(), r);
    // Deleting a row changes which one is first, so the table info is loaded again and the search
    // restarts from the front each time. The loop ends when first_row gives no positive position.
    for (int32_t pos = first_row(e(), t); pos > 0; pos = first_row(e(), t)) {
      delete_row(e(), false, pos, t);
      t = table_info_load(e(), r);
    }
    ASSERT_TRUE(set_rules_checking(e(), true));
  }
}

TEST_F(Rules, TextsWithoutPatterns) {
  ASSERT_EQ(rule("no star", {value_test(0, "NAME", "ITEMS", kRuleNe, "a*")}), 1);
  EXPECT_TRUE(add_row(items, {1, 1, 0, 0, "abc"})) << "* is no pattern in a rule";
  EXPECT_FALSE(add_row(items, {2, 1, 0, 0, "A*"})) << "letters compare without case";
  // Rules add up: from here on a row must pass this one and the one before. "boxer" is not "a*"
  // and contains x, so it passes both.
  ASSERT_EQ(rule("contains", {value_test(0, "NAME", "ITEMS", kRuleContains, "x")}), 2);
  EXPECT_TRUE(add_row(items, {3, 1, 0, 0, "boxer"}));
  EXPECT_FALSE(add_row(items, {4, 1, 0, 0, "boat"}));
  ASSERT_EQ(rule("order", {value_test(0, "NAME", "ITEMS", kRuleLt, "BOY")}), 3);
  EXPECT_TRUE(add_row(items, {5, 1, 0, 0, "box"}));
  // The text contains x, so the second rule accepts it and the order rule alone refuses it: BOY is
  // a prefix of "boy x" and therefore the smaller.
  EXPECT_FALSE(add_row(items, {6, 1, 0, 0, "boy x"})) << "a prefix is the smaller";
}

TEST_F(Rules, ContainsOnANumberRejectsTheRowWithItsError) {
  // The definition is accepted; the error comes when a row is tested. PRICE 11 does have the digit
  // 1, yet the row is refused.
  ASSERT_EQ(rule("odd", {value_test(0, "PRICE", "ITEMS", kRuleContains, "1")}), 1);
  EXPECT_FALSE(add_row(items, {1, 11}));
  EXPECT_EQ(take_error(), 2179);
}

TEST_F(Rules, AnOrderNeedsItsCustomer) {
  ASSERT_EQ(add_rows(customers, {{7, "Ann"}, {9, "Bob"}}), 2);
  ASSERT_EQ(rule("No such customer", {column_test(0, "CUST", "ORDERS", kRuleEqa, "CUST", "CUSTOMER")}), 1);
  // Customer 9 is the second row, so EQA has to look past the first one; 8 matches neither 7 nor
  // 9.
  EXPECT_TRUE(add_row(orders, {1, 9}));
  EXPECT_FALSE(add_row(orders, {2, 8}));
  EXPECT_NE(screen().find("No such customer"), std::string::npos);
}

TEST_F(Rules, AColumnOfTheSameRow) {
  ASSERT_EQ(rule("a below b", {column_test(0, "A", "ITEMS", kRuleLta, "B", "ITEMS")}), 1);
  EXPECT_TRUE(add_row(items, {1, 1, 1, 2}));
  // 2 against 2 fails because LTA is strict.
  EXPECT_FALSE(add_row(items, {2, 1, 2, 2}));
}

// Uniqueness (ID NEA ID of the same table), with and without a key on the column: inside one
// command, across commands, and a changed row that keeps its own value.
TEST_F(Rules, UniquenessWithAndWithoutAKey) {
  // Variant 0 has no key, variant 1 has a key that the command does not hold open, and variant 2
  // holds it open. All three must give the same answers.
  for (int variant = 0; variant < 3; ++variant) {
    const bool keyed = variant > 0, held = variant == 2;
    SCOPED_TRACE(keyed ? (held ? "keyed, keys held" : "keyed") : "scanned");
    // A table of its own for each variant keeps the rules of earlier variants, which stay in
    // RULES, from applying to it.
    const std::string name = "U" + std::to_string(variant);
    const int t = table(name.c_str(), {keyed ? keyed_col("ID", kInt) : col("ID", kInt), col("V", kInt)});
    ASSERT_GT(rule("Duplicate id", {column_test(0, "ID", name.c_str(), kRuleNea, "ID", name.c_str())}), 0);
    {
      // The inner block ends the command: its destructor closes the stream, releases the keys and
      // stores the table info. The add_row calls after it load that info, so they need this done
      // first.
      Command c(*this, t, held);
      ASSERT_TRUE(c.loaded());
      // key_column tells which way the duplicate is looked for: 0 or more with a key, negative
      // when the rows are scanned.
      EXPECT_EQ(c.rules().rules.front().conditions.front().key_column >= 0, keyed);
      EXPECT_TRUE(c.add({1, 0}));
      EXPECT_TRUE(c.add({2, 0}));
      EXPECT_FALSE(c.add({1, 5})) << "a duplicate inside one command";
      // With 1 and 2 already in, IDs 3 to 299 bring the table to 299 rows.
      for (int i = 3; i < 300; ++i) ASSERT_TRUE(c.add({i, 0}));
      EXPECT_FALSE(c.add({150, 0})) << "a duplicate of a row the stream still holds";
    }
    EXPECT_FALSE(add_row(t, {2, 9})) << "across commands";
    EXPECT_TRUE(add_row(t, {300, 9}));
    EXPECT_TRUE(add_row(t, {Cell::null(), 9}));
    EXPECT_FALSE(add_row(t, {Cell::null(), 9})) << "two nulls are equal";
    const TableInfo info = table_info_load(e(), t);
    const int32_t first = first_row(e(), info);
    // The first row holds ID 1. Checked at its own position it may keep that value, while 2
    // belongs to another row and is refused.
    EXPECT_TRUE(change_allowed(t, first, {1, 7})) << "the row under test is skipped";
    EXPECT_FALSE(change_allowed(t, first, {2, 7}));
    // 299 rows from the long command, then 300 and one null, make 301; the refused rows and the
    // two change checks added nothing.
    EXPECT_EQ(table_info_load(e(), t).row_count, 301);
  }
}

TEST_F(Rules, AnEmptyOtherTable) {
  const int empty = table("EMPTY", {col("A", kInt)});
  (void)empty;
  ASSERT_EQ(rule("exists", {column_test(0, "A", "ITEMS", kRuleEqa, "A", "EMPTY")}), 1);
  EXPECT_FALSE(add_row(items, {1, 1, 1})) << "EQA against no rows is false";
  ASSERT_TRUE(set_rules_checking(e(), false));
  ASSERT_TRUE(set_rules_checking(e(), true));
  // The EQA rule has to go first, or it would go on refusing every row of ITEMS and hide the
  // result of the next rule.
  const int r = index_of("RULES");
  TableInfo t = table_info_load(e(), r);
  for (int32_t pos = first_row(e(), t); pos > 0; pos = first_row(e(), t)) {
    delete_row(e(), false, pos, t);
    t = table_info_load(e(), r);
  }
  // The number is 1 again because RULES is empty.
  ASSERT_EQ(rule("greater", {column_test(0, "A", "ITEMS", kRuleGta, "A", "EMPTY")}), 1);
  EXPECT_TRUE(add_row(items, {1, 1, 1})) << "the others are true against no rows";
}

// Random chains of up to ten conditions with nulls, checked against the conditions folded
// strictly from left to right.
TEST_F(Rules, ConnectorChainsEvaluateFromLeftToRight) {
  const int t = table("CHAIN", {col("C0", kInt), col("C1", kInt), col("C2", kInt), col("C3", kInt)});
  // The fixed seed repeats the same chains on each run, so a reported round and row can be
  // reproduced.
  std::mt19937 rng(11);
  const int tests[] = {kRuleEq, kRuleNe, kRuleGt, kRuleGe, kRuleLt, kRuleLe, kRuleExists, kRuleFails};
  for (int round = 0; round < 60; ++round) {
    ASSERT_TRUE(set_rules_checking(e(), false));
    const int r = index_of("RULES");
    // In the first round no rule has been defined yet, so RULES may not exist and its index would
    // be negative.
    if (r >= 0) {
      TableInfo ti = table_info_load(e(), r);
      for (int32_t pos = first_row(e(), ti); pos > 0; pos = first_row(e(), ti)) {
        delete_row(e(), false, pos, ti);
        ti = table_info_load(e(), r);
      }
    }
    ASSERT_TRUE(set_rules_checking(e(), true));
    const size_t n = 1 + rng() % 10;
    std::vector<RuleEntry> conds;
    std::vector<std::string> cols, values;
    for (size_t i = 0; i < n; ++i) {
      const std::string c = "C" + std::to_string(rng() % 4);
      const int test = tests[rng() % 8];
      // One value in four is null and the rest are 0, 1 or 2. So small a range makes equal values
      // and double nulls come up often.
      const std::string v = rng() % 4 == 0 ? "-0-" : std::to_string(int(rng() % 3));
      cols.push_back(c);
      values.push_back(v);
      // The first condition has nothing to its left, so its connector is 0 and the reference below
      // does not read it.
      conds.push_back(RuleEntry{int32_t(i == 0 ? 0 : rng() % 4), c, "CHAIN", test, "", "", v});
    }
    ASSERT_GT(rule("chain", conds), 0);
    for (int row = 0; row < 8; ++row) {
      std::vector<Cell> cells;
      std::vector<std::optional<int>> raw;
      for (int c = 0; c < 4; ++c) {
        if (rng() % 4 == 0) {
          cells.push_back(Cell::null());
          raw.push_back(std::nullopt);
        } else {
          const int v = int(rng() % 3);
          cells.push_back(v);
          raw.push_back(v);
        }
      }
      // The reference: each condition by the null rules, then folded left to right.
      auto holds = [&](size_t i) {
        // The digit in the column name is the index into the raw row: "C2" gives 2.
        const std::optional<int> a = raw[size_t(cols[i][1] - '0')];
        const std::optional<int> b = values[i] == "-0-" ? std::nullopt : std::optional<int>(std::stoi(values[i]));
        const int test = conds[i].boolean;
        if (test == kRuleExists) return a.has_value();
        if (test == kRuleFails) return !a.has_value();
        if (!a || !b) {
          if (!a && !b) return test == kRuleEq || test == kRuleGe || test == kRuleLe;
          return test == kRuleNe;
        }
        switch (test) {
          case kRuleEq: return *a == *b;
          case kRuleNe: return *a != *b;
          case kRuleGt: return *a > *b;
          case kRuleGe: return *a >= *b;
          case kRuleLt: return *a < *b;
          default: return *a <= *b;
        }
      };
      // No connector binds tighter than another. True OR false AND false gives (true OR false) AND
      // false, which is false; with AND binding first it would be true.
      bool want = holds(0);
      for (size_t i = 1; i < n; ++i) {
        const bool v = holds(i);
        switch (conds[i].connector) {
          case kRuleAnd: want = want && v; break;
          case kRuleOr: want = want || v; break;
          case kRuleAndNot: want = want && !v; break;
          default: want = want || !v; break;
        }
      }
      // Accepted rows stay in CHAIN, which does no harm: these conditions compare a row with
      // constants, not with other rows.
      ASSERT_EQ(add_row(t, cells), want) << "round " << round << " row " << row;
    }
  }
}

TEST_F(Rules, BadDefinitionsLeaveRulesUnchanged) {
  ASSERT_EQ(rule("first", {value_test(0, "PRICE", "ITEMS", kRuleGt, "0")}), 1);
  const int32_t before = rules_rows();
  // One more than the ten conditions that the chains above use at most.
  const std::vector<RuleEntry> eleven(11, value_test(0, "PRICE", "ITEMS", kRuleGt, "0"));
  struct Case {
    const char* what;
    std::vector<RuleEntry> conditions;
    int error;
  } cases[] = {
      {"eleven conditions", eleven, 99},
      {"no such table", {value_test(0, "PRICE", "NOPE", kRuleGt, "0")}, 2038},
      {"no such column", {value_test(0, "COST", "ITEMS", kRuleGt, "0")}, -18},
      {"no such column anywhere", {value_test(0, "COST", "", kRuleGt, "0")}, -18},
      {"a value of another type", {value_test(0, "PRICE", "ITEMS", kRuleGt, "cheap")}, 96},
      {"no other column", {column_test(0, "PRICE", "ITEMS", kRuleEqa, "", "ITEMS")}, 98},
      {"another type", {column_test(0, "PRICE", "ITEMS", kRuleEqa, "CNAME", "CUSTOMER")}, 95},
      {"another first table",
       {value_test(0, "PRICE", "ITEMS", kRuleGt, "0"), value_test(0, "CUST", "ORDERS", kRuleGt, "0")},
       91},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rule("bad", c.conditions), -1);
    EXPECT_EQ(take_error(), c.error);
    // The row count shows that a refused definition left no part of itself in RULES.
    EXPECT_EQ(rules_rows(), before);
  }
  const int kept = table("KEPT", {col("K", kText, 12)});
  (void)kept;
  // NAME is 10 long and K is 12. Both are TEXT, but the length counts as part of the type, hence
  // the same error as for an INTEGER against a TEXT.
  EXPECT_EQ(rule("len", {column_test(0, "NAME", "ITEMS", kRuleEqa, "K", "KEPT")}), -1);
  EXPECT_EQ(take_error(), 95) << "TEXT columns of other lengths";
  EXPECT_EQ(rules_rows(), before);
}

TEST_F(Rules, ARuleWithoutATableAppliesToEveryTableWithItsColumns) {
  const int other = table("OTHER", {col("X", kInt), col("PRICE", kInt)});
  ASSERT_EQ(rule("positive", {value_test(0, "PRICE", "", kRuleGt, "0")}), 1);
  EXPECT_EQ(rules_rows(), 3) << "the condition, and a message row for ITEMS and for OTHER";
  EXPECT_FALSE(add_row(items, {1, -1}));
  EXPECT_FALSE(add_row(other, {1, -1}));
  // ORDERS has no PRICE, so no message row ties the rule to it, and the -1 lands in CUST.
  EXPECT_TRUE(add_row(orders, {1, -1}));
}

TEST_F(Rules, RulesAreTheOwners) {
  owner_password("boss");
  user("clerk");
  EXPECT_EQ(rule("x", {value_test(0, "PRICE", "ITEMS", kRuleGt, "0")}), -1);
  EXPECT_EQ(take_error(), 186);
  EXPECT_FALSE(set_rules_checking(e(), false));
  EXPECT_EQ(take_error(), 186);
  // The line still says ON, so the refused call did not change the setting.
  EXPECT_EQ(rules_setting_line(e()), "(RULES    ) ON  Check data validation RULES");
  user("boss");
  EXPECT_TRUE(set_rules_checking(e(), false));
  EXPECT_EQ(rules_setting_line(e()), "(RULES    ) OFF Does not check data validation RULES");
}

TEST_F(Rules, TurningRulesOnDuringALoad) {
  const int t = table("UK", {keyed_col("ID", kInt)});
  ASSERT_EQ(rule("Duplicate id", {column_test(0, "ID", "UK", kRuleNea, "ID", "UK")}), 1);
  ASSERT_TRUE(set_rules_checking(e(), false));
  // Both name the same table, whose rule compares ID with itself. The flag alone decides: true
  // lets RULES be turned on, false refuses it.
  const LoadInProgress keeps{t, true}, loses{t, false};
  EXPECT_TRUE(set_rules_checking(e(), true, &keeps));
  ASSERT_TRUE(set_rules_checking(e(), false));
  EXPECT_FALSE(set_rules_checking(e(), true, &loses));
  EXPECT_FALSE(e().values.settings.rules_check);
  const std::string s = screen();
  EXPECT_NE(s.find("-ERROR- The table has a rule like:"), std::string::npos) << s;
  EXPECT_NE(s.find("  colname1 IN tblname1 NEA colname1 IN tblname1"), std::string::npos) << s;
  EXPECT_NE(s.find("  So you cannot set rules on in the middle of the data loading"), std::string::npos) << s;
}

// Damaged RULES rows end the command with a clear error instead of passing rows.
TEST_F(Rules, DamagedRulesFailClosed) {
  ASSERT_EQ(rule("positive", {value_test(0, "PRICE", "ITEMS", kRuleGt, "0")}), 1);
  const int r = index_of("RULES");
  const TableLayout l = table_layout(e(), r);
  const TableInfo info = table_info_load(e(), r);
  // Row positions count from 1, so 1 is taken off to get the file offset, and the row header is
  // skipped to reach the columns. The first row is the rule's condition; the last is its message
  // row.
  const uint32_t row_at = uint32_t(info.first_row - 1 + kRowHeaderSize);
  struct Case {
    const char* what;
    size_t column;
    uint32_t value;
  } cases[] = {{"unknown test", 4, 12}, {"unknown connector", 1, 7}, {"no message row", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t old[4], now[4];
    const uint32_t at = c.what == std::string("no message row") ? uint32_t(info.last_row - 1 + kRowHeaderSize)
                                                                 : row_at;
    // The four old bytes are kept so that each case damages one value and puts it back before the
    // next.
    ASSERT_EQ(e().storage.files[1].read_at(at + l.columns[c.column].offset, old, 4), 4);
    wr32(now, c.value);
    ASSERT_TRUE(e().storage.files[1].write_at(at + l.columns[c.column].offset, now, 4));
    TableRules rules;
    EXPECT_FALSE(load_rules(e(), items, rules));
    EXPECT_TRUE(e().vm.text_error);
    take_error();
    ASSERT_TRUE(e().storage.files[1].write_at(at + l.columns[c.column].offset, old, 4));
  }
  TableRules rules;
  // With the bytes restored the same rules load again, so the failures came from the damaged
  // values.
  EXPECT_TRUE(load_rules(e(), items, rules));
}

}  // namespace
}  // namespace zent::security_test
