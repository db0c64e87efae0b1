// The row display: the exact text of representative layouts (fit, narrowed, dropped, a
// wrapped TEXT, totals), the groups modes against a reference count, headings per page
// with the prompt answered from the key script, [ESC], the empty selection and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

#include "selection/views/views.h"
#include "tests/commands/display/display_fixture.h"

namespace zent::storage_test {
namespace {

using Lines = std::vector<std::string>;

class RowDisplay : public DisplayTest {
 protected:
  RowDisplayOperands all(const std::string& table = "T", const std::string& where = "") {
    RowDisplayOperands o;
    o.table = name(table);
    o.where = cond(where);
    return o;
  }
  static DisplayItem item(const std::string& column, int width = 0, int summary = 0, bool total = false) {
    DisplayItem it;
    it.column = name(column);
    it.width = width;
    it.summary = uint8_t(summary);
    it.total = total;
    return it;
  }
  RowDisplayOperands chosen(const std::vector<DisplayItem>& items, const std::string& where = "") {
    RowDisplayOperands o = all("T", where);
    o.all_columns = false;
    o.items = items;
    return o;
  }
  Lines run(const RowDisplayOperands& o) {
    e().vm.pending_error = 0;
    return output_of([&] { op_row_display(e(), o); });
  }
};

TEST_F(RowDisplay, AllColumnsWithHeadingsNumbersRightOthersLeft) {
  t = make_db_with(e(), {integer_col("N"), text_col("NAME", 6), typed_col("DAY", T_DATE)});
  add_row(t, {5, std::nullopt, 2186892}, {"", "ab"});
  add_row(t, {-12345, std::nullopt, std::nullopt}, {"", "abcdef"});
  EXPECT_EQ(run(all()), (Lines{" N          NAME     DAY",
                               " ---------- -------- --------",
                               "          5 ab       07/04/88",
                               "     -12345 abcdef   -0-"}));
  // Headings off: the rows alone; an order descending by N.
  e().values.settings.row_headings = false;
  RowDisplayOperands o = all();
  o.order = {SortKey{"N", true}};
  EXPECT_EQ(run(o), (Lines{"          5 ab       07/04/88", "     -12345 abcdef   -0-"}));
  // Chosen columns with widths; a value too wide for its area in its overflow forms.
  EXPECT_EQ(run(chosen({item("DAY", 5), item("N", 4)})), (Lines{" *****    5", " -0-   *345"}));
}

TEST_F(RowDisplay, TheLineIsFilledNarrowedOrCut) {
  t = make_db_with(e(), {integer_col("A"), integer_col("B"), integer_col("C"), integer_col("D")});
  add_row(t, {1, 2, 3, 4});
  e().values.settings.row_headings = false;
  struct Case {
    int page_width;
    std::string row;
  } cases[] = {
      {79, "          1          2          3          4"},  // all fit
      {44, "          1          2          3          4"},  // D ends at the last position
      {42, "          1          2          3        4"},    // 8 positions left: D narrowed
      {41, "          1          2          3"},             // 7 left: D dropped
      {30, "          1          2          3          4"},  // outside 40..256: the line is 79
  };
  for (const Case& c : cases) {
    e().console.page_width = c.page_width;
    EXPECT_EQ(run(all()), Lines{c.row}) << c.page_width;
  }
}

TEST_F(RowDisplay, ALongTextWrapsAfterBlanksAndTheRowTakesItsLines) {
  t = make_db_with(e(), {integer_col("N"), text_col("T", 50)});
  add_row(t, {7}, {"", "The quick brown fox jumps over the lazy dog again"});
  add_row(t, {8}, {"", "Supercalifragilisticexpialidocious and more"});
  e().values.settings.row_headings = false;
  EXPECT_EQ(run(chosen({item("N", 3), item("T", 20)})), (Lines{"   7 The quick brown fox",
                                                                "     jumps over the lazy",
                                                                "     dog again",
                                                                "   8 Supercalifragilistic",
                                                                "     expialidocious and",
                                                                "     more"}));
}

TEST_F(RowDisplay, TotalsUnderTheNumericColumns) {
  t = make_db_with(e(), {integer_col("N"), text_col("NAME", 8), typed_col("P", T_CURRENCY)});
  add_row(t, {1, std::nullopt, 2.5}, {"", "a"});
  add_row(t, {2}, {"", "b"});
  add_row(t, {std::nullopt, std::nullopt, 0.75}, {"", "c"});
  e().values.settings.row_headings = false;
  RowDisplayOperands o = all();
  o.totals = true;
  EXPECT_EQ(run(o), (Lines{"          1 a                  $2.50", "          2 b                    -0-",
                           "        -0- c                  $0.75", " ----------          ---------------",
                           "          3                    $3.25"}));
  // Chosen columns: a total on a TEXT column is dropped silently.
  EXPECT_EQ(run(chosen({item("NAME", 0, 0, true), item("N", 0, 0, true)})),
            (Lines{" a                 1", " b                 2", " c               -0-", "          ----------",
                   "                   3"}));
}

// Groups by list with COUNT against a count of the values, on data whose TEXT values share
// their first 20 characters: whole values make the groups.
TEST_F(RowDisplay, GroupsByListCountNonNullValuesOfEveryGroup) {
  t = make_db_with(e(), {text_col("G", 24), integer_col("N"), note_col("M")});
  const std::string prefix = "ABCDEFGHIJKLMNOPQRST";
  std::mt19937 rng(3);
  std::map<std::string, std::pair<int, int>> want;  // group: non-null N, non-null M
  std::map<std::string, std::vector<int>> numbers;  // group: its N values
  for (int i = 0; i < 200; ++i) {
    const std::string g = prefix + std::to_string(rng() % 6);
    const bool has_n = rng() % 4 != 0, has_m = rng() % 3 != 0;
    add_row(t, {std::nullopt, has_n ? std::optional<double>(i) : std::nullopt},
            {g, "", has_m ? "note " + std::to_string(i) : ""});
    want[g].first += has_n;
    if (has_n) numbers[g].push_back(i);
    want[g].second += has_m;
  }
  e().values.settings.row_headings = false;
  RowDisplayOperands o = chosen({item("G"), item("N", 0, 1), item("M", 0, 1)});
  o.form = 0x10;
  o.groups_by_list = true;
  o.order = {SortKey{"G", false}};
  Lines expected;
  for (const auto& [g, counts] : want) {
    char line[200];
    std::snprintf(line, sizeof line, " %-24s %10d %10d", g.c_str(), counts.first, counts.second);
    expected.push_back(line);
  }
  EXPECT_EQ(run(o), expected);
  // Groups by all: the shown columns without a summary; MINIMUM, MAXIMUM and SUM (the rows
  // come from sort records carrying the shown columns).
  RowDisplayOperands by_all = chosen({item("G", 22), item("N", 6, 2), item("N", 6, 3), item("N", 6, 5)});
  by_all.form = 1;
  Lines sums;
  for (const auto& [g, v] : numbers) {
    char line[200];
    std::snprintf(line, sizeof line, " %-22s %6d %6d %6d", g.c_str(), *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()), std::accumulate(v.begin(), v.end(), 0));
    sums.push_back(line);
  }
  EXPECT_EQ(run(by_all), sums);
}

TEST_F(RowDisplay, SummariesOfTheRowsModeAndOfEachType) {
  t = make_db_with(e(), {integer_col("N"), typed_col("D", T_DATE), typed_col("X", T_DOUBLE)});
  for (int i = 1; i <= 4; ++i) add_row(t, {i, 2186892.0 + i, i / 4.0});
  add_row(t, {std::nullopt, std::nullopt, std::nullopt});
  e().values.settings.row_headings = false;
  // One summary line at the end: AVERAGE of 1..4 is 3 (2.5 rounded away from zero), of the
  // days the 3rd (2.5 rounded), of X 0.625; COUNT 4.
  EXPECT_EQ(run(chosen({item("N", 4, 4), item("D", 0, 4), item("X", 6, 4), item("N", 0, 1)})),
            Lines{"    3 07/07/88  0.625          4"});
  // Errors: SUM of a DATE, an unknown column.
  run(chosen({item("D", 0, 5)}));
  EXPECT_EQ(e().vm.pending_error, 150);
  run(chosen({item("NOSUCH")}));
  EXPECT_EQ(e().vm.pending_error, -18);
  run(all("NOSUCH"));
  EXPECT_EQ(e().vm.pending_error, 2038);
}

TEST_F(RowDisplay, NoSelectedRowIsSaidOnce) {
  t = make_db_with(e(), {integer_col("N")});
  add_row(t, {1});
  EXPECT_EQ(run(all("T", "N > 1")), Lines{"-WARNING- No rows satisfy the where clause"});
  EXPECT_EQ(e().vm.pending_error, 2059);
}

TEST_F(RowDisplay, HeadingsOnEveryPageThePromptFromTheKeysAndEsc) {
  t = make_db_with(e(), {integer_col("N")});
  for (int i = 1; i <= 6; ++i) add_row(t, {i});
  e().console.page_lines = 4;  // headings and two rows a page
  keys("x[ESC]");
  e().vm.pending_error = 0;
  op_row_display(e(), all());
  const std::string s = screen();
  size_t prompts = 0, headings = 0;
  for (size_t at = s.find("More output follows"); at != std::string::npos; at = s.find("More output follows", at + 1))
    ++prompts;
  for (size_t at = s.find(" ----------"); at != std::string::npos; at = s.find(" ----------", at + 1)) ++headings;
  EXPECT_EQ(prompts, 2u) << s;
  EXPECT_EQ(headings, 2u) << s;
  EXPECT_NE(s.find("          4"), std::string::npos) << s;
  EXPECT_EQ(s.find("          5"), std::string::npos) << "ended by [ESC] at the second prompt\n" << s;
}

TEST_F(RowDisplay, AViewOfTwoTablesIsShownLikeATable) {
  t = make_db_with(e(), {integer_col("ID"), text_col("NAME", 8)});
  add_row(t, {1}, {"", "Ann"});
  add_row(t, {2}, {"", "Bob"});
  ASSERT_GE(create_table(e(), "U", {integer_col("ID"), integer_col("QTY")}, false), 0);
  int u = -1;
  ASSERT_EQ(find_table(e(), "U", &u), kTableFound);
  add_row(u, {2, 30});
  add_row(u, {1, 10});
  add_row(u, {2, 5});
  ASSERT_EQ(define_view(e(), "V", {"ID", "NAME", "QTY"}, {"T", "U"}, std::nullopt), 0) << e().vm.pending_error;
  e().values.settings.row_headings = false;
  RowDisplayOperands o = all("V");
  o.order = {SortKey{"QTY", false}};
  EXPECT_EQ(run(o), (Lines{"          2 Bob               5", "          1 Ann              10",
                           "          2 Bob              30"}));
}

}  // namespace
}  // namespace zent::storage_test
