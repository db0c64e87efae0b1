// Conditions run against rows. The selections of a fixture of rows are checked against
// a reference written here in plain C++: each term is 0 or 1 for a row (nulls as the
// comparison rules say), and the terms are combined strictly from left to right.
// These need the comparison instructions and the column fetchers wired to the row.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "expr/expr_state.h"
#include "tests/expr/conditions/cond_fixture.h"
#include "values/variables.h"

namespace zent::testing {
namespace {

// Checks which rows of a small fixture, some with nulls, a condition text selects. The text is
// compiled by view, cond_test_row tests the result against one row, and selected joins the indexes
// of the passing rows into a string such as "014". Expected strings are literals or come from C++
// predicates run over kRows, the data that SetUp copies into rows, so both must keep the same
// order. Pending errors stay in the engine and are cleared before the next evaluation.
struct RowData {
  std::optional<std::string> name;
  std::optional<int> x, y;
  std::optional<double> p;
};

// A row's position is its name in the expected strings, so inserting or reordering rows changes
// the meaning of the literals below. Ten rows are the limit of this notation, since index 10 would
// read as 1 and 0. A name that is present must not be empty, because the J* reference calls
// front() on it.
const std::vector<RowData> kRows = {
    {"Jones", 1, 2, 1.5},  {"jackson", 2, 3, 2.0}, {"Smith", 3, std::nullopt, 3.25},
    {"Anne", std::nullopt, 2, std::nullopt}, {"Brian", 4, 4, 0.5}, {std::nullopt, 5, 1, 2.5},
};

bool icontains(const std::string& s, const std::string& part) {
  auto up = [](std::string t) {
    for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  return up(s).find(up(part)) != std::string::npos;
}

// Pairs a condition text with a predicate that must mean the same. The predicates have to decide
// nulls too, so they test an optional before reading it: in row 3, where x is null, x = 1 is false
// and x <> 3 is true.
struct RefTerm {
  const char* text;
  std::function<bool(const RowData&)> holds;
};

// One null compared with a value is true only for <>; two nulls are equal.
const std::vector<RefTerm> kTerms = {
    {"x = 1", [](const RowData& r) { return r.x && *r.x == 1; }},
    {"y > 2", [](const RowData& r) { return r.y && *r.y > 2; }},
    {"name = J*", [](const RowData& r) { return r.name && (r.name->front() == 'J' || r.name->front() == 'j'); }},
    {"x <> 3", [](const RowData& r) { return !r.x || *r.x != 3; }},
    {"p BETWEEN 1.5 AND 3", [](const RowData& r) { return r.p && *r.p >= 1.5 && *r.p <= 3; }},
    {"name CONTAINS an", [](const RowData& r) { return r.name && icontains(*r.name, "an"); }},
    {"y IS NULL", [](const RowData& r) { return !r.y; }},
    {"x IN (1, 4, 5)", [](const RowData& r) { return r.x && (*r.x == 1 || *r.x == 4 || *r.x == 5); }},
    {"(x = 2 OR y = 2)", [](const RowData& r) { return (r.x && *r.x == 2) || (r.y && *r.y == 2); }},
    {"x EQA y", [](const RowData& r) { return (!r.x && !r.y) || (r.x && r.y && *r.x == *r.y); }},
    {"p < 2", [](const RowData& r) { return r.p && *r.p < 2; }},
};

class CondRunTest : public CondTest {
 protected:
  void SetUp() override {
    CondTest::SetUp();
    e.vm.call_code_depth = 1;  // as inside a statement's guarded invocation
    if (!expr_state(e)) GTEST_SKIP() << "the engine carries no expression state yet";
    for (const RowData& d : kRows) {
      auto row = std::make_unique<TestRow>();
      if (d.name) row->set_text("NAME", *d.name); else row->set_null("NAME", T_TEXT);
      if (d.x) row->set_integer("X", *d.x); else row->set_null("X", T_INTEGER);
      if (d.y) row->set_integer("Y", *d.y); else row->set_null("Y", T_INTEGER);
      if (d.p) row->set_double("P", *d.p); else row->set_null("P", T_DOUBLE);
      rows.push_back(std::move(row));
    }
  }

  // The indexes of the fixture rows that a condition selects, "E<error>" on a failure.
  std::string selected(const std::string& text, int mode = kModeWhere) {
    const CondView v = view(mode, text);
    // No expectation contains this text, so a condition that does not compile shows up as a
    // mismatch and not as an empty selection.
    if (!v.code) return "<no code>";
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i) {
      const CondResult r = cond_test_row(e, v, *rows[i], 1);
      if (r == CondResult::True) out += std::to_string(i);
      if (r == CondResult::Failed || r == CondResult::Analysis) {
        out += "E" + std::to_string(e.vm.pending_error);
        // Cleared so that the code reported for a later row is its own.
        e.vm.pending_error = 0;
      }
    }
    return out;
  }

  std::vector<std::unique_ptr<TestRow>> rows;
};

enum Connector { kAnd, kOr, kAndNot, kOrNot };
const char* const kConnectorText[] = {" AND ", " OR ", " AND NOT ", " OR NOT "};

// One step of a left fold: v is the result so far and t the next term. For true OR false AND false
// the first step gives true and the second false, where C++ precedence would give true.
bool combine(bool v, int c, bool t) {
  switch (c) {
    case kAnd: return v && t;
    case kOr: return v || t;
    case kAndNot: return v && !t;
    default: return v || !t;
  }
}

TEST_F(CondRunTest, SelectionsMatchTheLeftToRightReference) {
  // Indexes into kTerms, with each of the 11 terms used at least once. Eight triples, 4 by 4
  // connectors, with and without a leading NOT, make 8 * 16 * 2 = 256 conditions.
  const int triples[][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 0}, {2, 6, 4}, {8, 9, 3}, {1, 5, 7}, {10, 3, 6}};
  int checked = 0;
  for (const auto& t : triples) {
    for (int c1 = 0; c1 < 4; ++c1) {
      for (int c2 = 0; c2 < 4; ++c2) {
        for (int neg = 0; neg < 2; ++neg) {
          const std::string text = std::string(neg ? "NOT " : "") + kTerms[size_t(t[0])].text + kConnectorText[c1] +
                                   kTerms[size_t(t[1])].text + kConnectorText[c2] + kTerms[size_t(t[2])].text;
          std::string want;
          for (size_t i = 0; i < kRows.size(); ++i) {
            // The comparison flips the first term only, as a leading NOT does: for Jones x = 1
            // holds, so v starts true without NOT and false with it.
            bool v = kTerms[size_t(t[0])].holds(kRows[i]) != (neg == 1);
            v = combine(v, c1, kTerms[size_t(t[1])].holds(kRows[i]));
            v = combine(v, c2, kTerms[size_t(t[2])].holds(kRows[i]));
            if (v) want += std::to_string(i);
          }
          EXPECT_EQ(selected(text), want) << text;
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, 256);
}

// The references spell out the groups in C++ and do not use combine. The third case selects "125":
// rows 0, 3 and 4 drop out with x = 1, a null x and x = 4, while row 2 passes through its null y.
TEST_F(CondRunTest, GroupsNest) {
  struct Case {
    const char* text;
    std::function<bool(const RowData&)> ref;
  } cases[] = {
      {"(x = 1 OR y > 2) AND NOT (name = J* OR p < 2)",
       [](const RowData& r) {
         return ((r.x && *r.x == 1) || (r.y && *r.y > 2)) &&
                !((r.name && (r.name->front() == 'J' || r.name->front() == 'j')) || (r.p && *r.p < 2));
       }},
      {"NOT (x = 1 OR (y = 2 AND p < 2))",
       [](const RowData& r) { return !((r.x && *r.x == 1) || ((r.y && *r.y == 2) && (r.p && *r.p < 2))); }},
      {"x > 1 AND (y IS NULL OR (NOT x = 4 AND p > 1))",
       [](const RowData& r) {
         return (r.x && *r.x > 1) && (!r.y || (!(r.x && *r.x == 4) && (r.p && *r.p > 1)));
       }},
  };
  for (const Case& c : cases) {
    std::string want;
    for (size_t i = 0; i < kRows.size(); ++i)
      if (c.ref(kRows[i])) want += std::to_string(i);
    EXPECT_EQ(selected(c.text), want) << c.text;
  }
}

// In the first case rows 0 and 1 pass the OR and y = 9 then removes both; AND binding tighter
// would leave row 0. For (x + y) > 5 the sums are 3, 5, null, null, 8 and 6, so only rows 4 and 5
// pass.
TEST_F(CondRunTest, EdgeCasesOfTheConditionLanguage) {
  struct Case {
    const char* text;
    const char* rows;
  } cases[] = {
      // A OR B AND C is (A OR B) AND C.
      {"x = 1 OR x = 2 AND y = 9", ""},
      {"x = 1 AND y = 9 OR x = 2", "1"},
      {"name = J*", "01"},            // letter case ignored while CASE is off
      {"name = j?n*", "0"},
      {"name = Smith", "2"},          // a right-hand word is a constant, never a column
      {"name <> Smith", "01345"},     // a null name is <> any value
      {"y = -0-", "2"},               // null = null
      {"y <> 5", "012345"},
      {"y > 5", ""},
      {"y >= -0-", "2"},
      {"x = 1 y = 2", "0"},           // the rest is not read
      {"name CONTAINS an", "34"},
      {"name NOT CONTAINS an", "0125"},
      {"x NOT IN (1, 4, 5)", "123"},
      {"x NOT BETWEEN 2 AND 4", "035"},  // a null is not between: NOT BETWEEN holds
      {"NOT x = 1 AND y = 2", "3"},
      {"p = 2", "1"},
      {"x = \"2\"", "1"},
      {"x = 2.0", "1"},
      {"x = abc", ""},                // not readable as the column's type: false
      {"name > k", "2"},              // ordering ignores case: "Smith" > "k"; "jackson" < "k"
      {"name < ja", "34"},
      {"name EXISTS", "01234"},
      {"p IS NOT NULL AND p < 2", "04"},
      {"x EQA y", "4"},
      {"x NEA y", "01235"},  // one null: only "not equal" holds
      {"(x + y) > 5", "45"},  // 3 + null is null: not > 5
      {"SLEN(name) = 5", "024"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selected(c.text), c.rows) << c.text;
  }
}

TEST_F(CondRunTest, SetCaseAndThePatternCharacters) {
  // The view is built anew on each call of selected, so a changed setting is in force both when
  // the text is compiled and when the rows are tested.
  e.values.fmt.case_sensitive = true;
  EXPECT_EQ(selected("name = J*"), "0");  // "jackson" is lower case
  EXPECT_EQ(selected("name CONTAINS An"), "3");
  e.values.fmt.case_sensitive = false;
  e.values.fmt.single = '_';
  e.values.fmt.many = '%';
  EXPECT_EQ(selected("name = J%"), "01");
  EXPECT_EQ(selected("name = J*"), "");  // "*" is an ordinary character now
  EXPECT_EQ(selected("name = _mith"), "2");
}

TEST_F(CondRunTest, ContainsKeepsThePatternCharacters) {
  TestRow r;
  r.set_text("C", "abc");
  const CondView v = view(kModeWhere, "c CONTAINS ab?");
  EXPECT_EQ(cond_test_row(e, v, r), CondResult::True);
  TestRow r2;
  r2.set_text("C", "xaby");
  EXPECT_EQ(cond_test_row(e, v, r2), CondResult::True);
  TestRow r3;
  r3.set_text("C", "ab");
  EXPECT_EQ(cond_test_row(e, v, r3), CondResult::False);
  TestRow r4;
  r4.set_text("C", "   ");
  const CondView any = view(kModeWhere, "c CONTAINS \"\"");
  EXPECT_EQ(cond_test_row(e, any, r4), CondResult::False);  // an empty column contains nothing
}

TEST_F(CondRunTest, DatesWithWildcardParts) {
  const CondView v = view(kModeWhere, "d = 12/*/88");
  const CondView ne = view(kModeWhere, "d <> 12/*/88");
  auto day = [&](const char* text) {
    uint8_t p[8] = {};
    EXPECT_TRUE(read_as(e, text, T_DATE, p).accepted()) << text;
    return rd32(p);
  };
  struct Case {
    const char* date;
    bool in;
  } cases[] = {{"12/01/88", true}, {"12/31/88", true}, {"11/30/88", false}, {"12/01/89", false}};
  // The pattern covers any day of that month and year: 11/30/88 fails on the month, 12/01/89 on
  // the year. For dates that are not null the two operators give opposite answers.
  for (const Case& c : cases) {
    TestRow r;
    r.set_typed("D", T_DATE, day(c.date));
    EXPECT_EQ(cond_test_row(e, v, r), c.in ? CondResult::True : CondResult::False) << c.date;
    EXPECT_EQ(cond_test_row(e, ne, r), c.in ? CondResult::False : CondResult::True) << c.date;
  }
  TestRow r;
  r.set_typed("D", T_DATE, day("12/15/88"));
  EXPECT_EQ(cond_test_row(e, view(kModeWhere, "d > 12/*/88"), r), CondResult::False);  // patterns: = and <> only
  EXPECT_EQ(cond_test_row(e, view(kModeWhere, "d > 12/01/88"), r), CondResult::True);
  EXPECT_EQ(cond_test_row(e, view(kModeWhere, "d BETWEEN 12/01/88 AND 12/31/88"), r), CondResult::True);
}

TEST_F(CondRunTest, TheSecondSequenceSeesTheRowNumber) {
  const CondView v = view(kModeWhere, "x > 1 AND COUNT = 3");
  TestRow r;
  r.set_integer("X", 2);
  EXPECT_EQ(cond_test_row(e, v, r, 2), CondResult::False);
  EXPECT_EQ(cond_test_row(e, v, r, 3), CondResult::True);
  bool first = false;
  EXPECT_EQ(cond_test_row(e, v, r, 2, nullptr, nullptr, &first), CondResult::False);
  EXPECT_TRUE(first);  // refused by COUNT, but it counts as a passed row
  r.set_integer("X", 0);
  // The flag still holds true from the call above, so the false expected next shows that a refusal
  // by x > 1 writes it too.
  EXPECT_EQ(cond_test_row(e, v, r, 3, nullptr, nullptr, &first), CondResult::False);
  EXPECT_FALSE(first);  // the first sequence decides first
  const CondView between = view(kModeWhere, "COUNT >= 2 AND COUNT < 4");
  std::string passed;
  for (int n = 1; n <= 5; ++n)
    if (cond_test_row(e, between, r, n) == CondResult::True) passed += std::to_string(n);
  EXPECT_EQ(passed, "23");
  // A count that is no integer is message 2044.
  const CondView bad = view(kModeWhere, "COUNT = abc");
  EXPECT_EQ(cond_test_row(e, bad, r, 1), CondResult::Failed);
  EXPECT_EQ(e.vm.pending_error, 2044);
  e.vm.pending_error = 0;
}

// The results fit a running value that starts true and that a LIMIT term leaves as it was,
// whatever its connector or NOT. So x = 1 OR LIMIT = 10 stays at row 0, while a leading LIMIT
// keeps true and OR x = 1 then selects all six rows.
TEST_F(CondRunTest, LimitTermsDoNotChangeTheResult) {
  EXPECT_EQ(selected("x = 1 OR LIMIT = 10"), "0");
  EXPECT_EQ(selected("LIMIT = 10 OR x = 1"), "012345");
  EXPECT_EQ(selected("x = 1 AND LIMIT = 10"), "0");
  EXPECT_EQ(selected("x = 1 AND NOT LIMIT = 10"), "0");
  EXPECT_EQ(selected("x = 1 OR NOT LIMIT = 10"), "0");
}

TEST_F(CondRunTest, ValueListsWithoutPreparation) {
  ASSERT_TRUE(var_set_integer(e, "V", 4));
  EXPECT_EQ(selected("x IN (1, .v)"), "04");
  EXPECT_EQ(selected("name IN (\"anne\", SMITH)"), "23");
  EXPECT_EQ(selected("name IN (J*)"), "");  // no patterns in lists
  EXPECT_EQ(selected("y IN (-0-, 4)"), "24");  // two nulls are equal
  EXPECT_EQ(selected("p IN (2, 0.5)"), "14");
}

// Answers for prepared lists without looking at their written values: a value is in the list whose
// index equals its remainder by 2, so 2 is in list 0 and 1 in list 1. The flag tells about the
// list asked last.
struct FixedLists : InListSource {
  bool contains(Engine&, const CondView& cond, int list, const uint8_t* v) override {
    seen_subselect = cond.lists[size_t(list)].subselect;
    return rd32s(v) % 2 == list;
  }
  bool seen_subselect = false;
};

TEST_F(CondRunTest, SubSelectsNeedTheSelectionsLists) {
  const CondView v = view(kModeWhere, "x IN (SELECT a FROM t WHERE b = 1) OR x IN (7)");
  EXPECT_EQ(cond_test_row(e, v, *rows[0]), CondResult::Failed);  // no prepared lists
  EXPECT_NE(e.vm.pending_error, 0);
  e.vm.pending_error = 0;
  FixedLists lists;
  // List 0 accepts 2 and the OR needs nothing more. Had list 1 been asked as well, seen_subselect
  // would end up false, so the next check also shows that evaluation stopped.
  EXPECT_EQ(cond_test_row(e, v, *rows[1], 1, nullptr, &lists), CondResult::True);  // x = 2: list 0
  EXPECT_TRUE(lists.seen_subselect);
  // List 0 refuses 1, then list 1 accepts it although the text says IN (7): the source decides,
  // not the written constants.
  EXPECT_EQ(cond_test_row(e, v, *rows[0], 1, nullptr, &lists), CondResult::True);  // x = 1: list 1
  EXPECT_FALSE(lists.seen_subselect);
}

// In x EQA name, row 3 has a null x and row 5 a null name, so only the other four rows reach the
// type test and fail. CONTAINS fails on all six, row 3 included, so there the types are tested
// before the null.
TEST_F(CondRunTest, EvaluationFailures) {
  // A left-hand column the row does not have abandons the evaluation.
  EXPECT_EQ(selected("nosuch = 1").substr(0, 1), "E");
  // Column to column: the types must be equal (nulls decide before the types).
  EXPECT_EQ(selected("x EQA name"), "E2179E2179E2179E2179");
  // CONTAINS needs texts.
  EXPECT_EQ(selected("x CONTAINS 1"), "E2179E2179E2179E2179E2179E2179");
  // While name resolutions are recorded, a variable reference is the analysis abort.
  ASSERT_TRUE(var_set_integer(e, "V", 1));
  const CondView v = view(kModeWhere, "x = .v");
  e.vm.cond_mode = 1;
  EXPECT_EQ(cond_test_row(e, v, *rows[0]), CondResult::Analysis);
  e.vm.cond_mode = 0;
  EXPECT_EQ(cond_test_row(e, v, *rows[0]), CondResult::True);
}

// The row has no columns, so price can only come from the variable. The view is compiled once,
// before PRICE changes from 0 to 1, and the second result shows that the value is read at each
// test.
TEST_F(CondRunTest, RuleConditionsReadVariables) {
  ASSERT_TRUE(var_set_integer(e, "PRICE", 0));
  const CondView v = view(kModeRule, "price GT 0");
  TestRow none;
  EXPECT_EQ(cond_test_row(e, v, none), CondResult::False);
  ASSERT_TRUE(var_set_integer(e, "PRICE", 1));
  EXPECT_EQ(cond_test_row(e, v, none), CondResult::True);
}

TEST_F(CondRunTest, ModeTwoNamesReadTheSecondRow) {
  TestRow other;
  other.set_integer("K", 3);
  const CondView v = view(kModeWhereSecond, "x = (k)");
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i)
    if (cond_test_row(e, v, *rows[i], 1, &other) == CondResult::True) out += std::to_string(i);
  EXPECT_EQ(out, "2");
}

// Each scope puts back the row it replaced when its block ends, so scopes must end in the reverse
// order of their start, which the nested blocks ensure. With nothing installed, the row number and
// list queries answer -1.
TEST_F(CondRunTest, ScopesRestoreWhatWasInstalled) {
  ExprState* st = expr_state(e);
  TestRow a, b;
  {
    RowScope outer(e, &a);
    {
      RowScope inner(e, &b);
      EXPECT_EQ(st->row, &b);
    }
    EXPECT_EQ(st->row, &a);
  }
  EXPECT_EQ(st->row, nullptr);
  EXPECT_EQ(cond_row_number(e), -1);
  EXPECT_EQ(cond_in_list(e, 0, nullptr), -1);
}

TEST_F(CondRunTest, LimitsAndVariableConditions) {
  ASSERT_TRUE(var_set_integer(e, "N", 7));
  ASSERT_TRUE(var_set_text(e, "T", "25"));
  struct Case {
    const char* text;
    int want;
  } cases[] = {{"10", 10}, {" -5", 0}, {"12abc", 12}, {"+3", 3}, {".n", 7}, {"&T", 25}, {".missing", 0}, {"x", 0}};
  // Only the leading number counts, so 12abc gives 12. A negative limit becomes 0, as do a missing
  // variable and a text that does not start with a number. A variable may hold the limit as an
  // integer or as text.
  for (const Case& c : cases) EXPECT_EQ(cond_limit_value(e, c.text), c.want) << c.text;
  var_declare(e, "NUL", T_INTEGER);
  EXPECT_EQ(cond_limit_value(e, ".nul"), 0);

  ASSERT_TRUE(var_set_text(e, "C1", "x = 1 OR y > 2"));
  ASSERT_TRUE(var_set_text(e, "C2", "&C1"));
  ASSERT_TRUE(var_set_text(e, "C3", "x ="));
  const CondView holder = view(kModeWhere, "&c1");
  uint8_t area[kSmallWorkAreaSize];
  CondView real;
  // The text of C1 is compiled into area, and real then describes that condition: x = 1 gives row
  // 0, y > 2 rows 1 and 4. The calls further down hand over the same area, after the last test
  // through real.
  ASSERT_TRUE(cond_compile_variable(e, holder, area, sizeof area, real));
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i)
    if (cond_test_row(e, real, *rows[i]) == CondResult::True) out += std::to_string(i);
  EXPECT_EQ(out, "014");
  EXPECT_FALSE(cond_compile_variable(e, view(kModeWhere, "&c2"), area, sizeof area, real));  // again &name
  EXPECT_FALSE(cond_compile_variable(e, view(kModeWhere, "&c3"), area, sizeof area, real));  // does not compile
  EXPECT_FALSE(cond_compile_variable(e, view(kModeWhere, "&none"), area, sizeof area, real));
}

}  // namespace
}  // namespace zent::testing
