// Reports printed through the command: bands in their order, breaks with sums and averages,
// pages, items, output bytes on each channel, the refusals, and the settings put back.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/message_numbers.h"
#include "tests/commands/reports/report_fixture.h"
#include "values/settings.h"
#include "values/variables.h"

namespace zent::storage_test {
namespace {

// Amounts by department, two-level breaks.
class Report : public ReportTest {
 protected:
  // Texts given to rows() follow this column order: department, name, amount. Each test starts
  // with an empty T and an empty REPORTS.
  void SetUp() override {
    ReportTest::SetUp();
    make({text_col("DEPT", 4), text_col("NAME", 10), integer_col("AMT")});
  }
  // Builds an ascending order, since false in SortKey means not descending. The first column is
  // the main key.
  static SortList by(std::vector<std::string> cols) {
    SortList l;
    for (auto& c : cols) l.push_back(SortKey{c, false});
    return l;
  }
};

TEST_F(Report, BreaksSumsAndAveragesToTheOutputFile) {
  // The rows are stored out of order and Bix has no amount, so the test depends on the given sort
  // order and on how nulls are counted.
  rows({{"B", "Bob", "5"}, {"A", "Ann", "10"}, {"C", "Cy", "1"}, {"A", "Al", "20"}, {"B", "Bea", "7"}, {"B", "Bix", ""}});
  define("AMOUNTS", {"T", "PAGESIZE 0", "VARIABLE", "1 TOTAL = SUM OF AMT", "1 AVG = AVE AMT", "1 GRAND = SUM OF AMT",
                     "BREAK ITEM 1 DEPT", "LAYOUT", "DEPT    2 7 4 1 0", "NAME    3 3 10 1 0", "AMT     3 14 5 1 0",
                     "TOTAL   4 14 5 1 0", "AVG     4 20 5 1 0", "GRAND   5 14 5 1 0", "RESET 2 TOTAL AVG",
                     "REPORT HEADING", " LIST OF AMOUNTS", "BREAK HEADING 1", " Dept:", "DETAIL", " ", "BREAK FOOTING 1",
                     " Total:", "REPORT FOOTING", " Grand:"});
  const std::string out = to_file("amounts", "", by({"DEPT", "NAME"}));
  EXPECT_EQ(e().vm.pending_error, 0);
  // For B the total is 7 + 5 = 12 and the average 12 / 2 = 6: the null row prints -0- but is not
  // counted. TOTAL and AVG restart at each department through RESET 2; GRAND is not in that list
  // and reaches 30 + 12 + 1 = 43.
  EXPECT_EQ(out, crlf({"LIST OF AMOUNTS", "Dept: A", at({{3, "Al"}, {14, "   20"}}), at({{3, "Ann"}, {14, "   10"}}),
                       at({{1, "Total:"}, {14, "   30"}, {20, "   15"}}), "Dept: B", at({{3, "Bea"}, {14, "    7"}}),
                       at({{3, "Bix"}, {14, "  -0-"}}), at({{3, "Bob"}, {14, "    5"}}),
                       at({{1, "Total:"}, {14, "   12"}, {20, "    6"}}), "Dept: C", at({{3, "Cy"}, {14, "    1"}}),
                       at({{1, "Total:"}, {14, "    1"}, {20, "    1"}}), at({{1, "Grand:"}, {14, "   43"}})}) +
                     "\x1A");
}

// Two levels on random data: each footing's sum and average against the groups computed here.
TEST_F(Report, TwoLevelBreaksMatchTheGroupsOnRandomData) {
  std::mt19937 rng(7);
  // Both maps iterate in key order, which is the order the report prints its groups in, so the
  // expected lines need no sorting.
  std::map<std::pair<std::string, std::string>, std::vector<int>> groups;
  std::map<std::string, std::vector<int>> outer;
  for (int i = 0; i < 300; ++i) {
    const std::string d(1, char('A' + rng() % 4)), n(1, char('p' + rng() % 3));
    const int v = int(rng() % 1000) - 300;
    rows({{d, n, std::to_string(v)}});
    groups[{d, n}].push_back(v);
    outer[d].push_back(v);
  }
  define("G", {"T", "PAGESIZE 0", "VARIABLE", "1 S2 = SUM OF AMT", "1 A2 = AVE AMT", "1 S1 = SUM OF AMT",
               "1 A1 = AVE AMT", "BREAK ITEM 1 DEPT", "BREAK ITEM 2 NAME", "LAYOUT", "DEPT    1 4 2 1 0",
               "NAME    1 7 2 1 0", "S2      1 12 8 1 0", "A2      1 21 8 1 0", "DEPT    2 4 2 1 0",
               "S1      2 12 8 1 0", "A1      2 21 8 1 0", "RESET 3 S2 A2", "RESET 2 S1 A1", "BREAK FOOTING 2",
               " F2", "BREAK FOOTING 1", " F1"});
  const std::string out = to_file("G");  // ordered by the break items
  std::vector<std::string> want;
  // Rounds half away from zero. Integer division truncates towards zero and leaves a remainder
  // with the sign of s: for -7 over 2 values q is -3 and r is -1, and since 1 * 2 >= 2 the result
  // is -4. Groups exist only after a push_back, so the size is not zero.
  auto avg = [](const std::vector<int>& v) {
    long s = 0;
    for (int x : v) s += x;
    const long q = s / long(v.size()), r = s % long(v.size());
    return std::labs(r) * 2 >= long(v.size()) ? (s < 0 ? q - 1 : q + 1) : q;
  };
  auto sum = [](const std::vector<int>& v) { long s = 0; for (int x : v) s += x; return s; };
  // The subtraction is unsigned and must not go below zero. 300 values between -300 and 699 sum to
  // at most six characters, which fits the width of 8.
  auto num = [](long v, size_t w) { std::string s = std::to_string(v); return std::string(w - s.size(), ' ') + s; };
  std::string last;
  for (const auto& [k, v] : groups) {
    // A new department first closes the one before it, so F1 follows the last F2 of its group. On
    // the first pass last is empty and there is nothing to close.
    if (!last.empty() && k.first != last)
      want.push_back(at({{1, "F1"}, {4, last}, {12, num(sum(outer[last]), 8)}, {21, num(avg(outer[last]), 8)}}));
    want.push_back(at({{1, "F2"}, {4, k.first}, {7, k.second}, {12, num(sum(v), 8)}, {21, num(avg(v), 8)}}));
    last = k.first;
  }
  // No later group follows the last department to close it, so its footing is added after the
  // loop.
  want.push_back(at({{1, "F1"}, {4, last}, {12, num(sum(outer[last]), 8)}, {21, num(avg(outer[last]), 8)}}));
  EXPECT_EQ(out, crlf(want) + "\x1A");
}

TEST_F(Report, PagesOnThePrinterWithFootingsAtTheBottom) {
  rows({{"A", "a1", "1"}, {"A", "a2", "2"}, {"A", "a3", "3"}, {"A", "a4", "4"}, {"A", "a5", "5"}});
  // RESET 1 restarts PS at each page end, so the second footing shows 5 and not the running 15.
  define("P", {"T", "PAGESIZE 6", "FLAG NO NO NO NO NO NO NO NO NO NO NO NO NO NO NO YES NO NO", "VARIABLE",
               "1 PG = #PAGE", "1 PS = SUM OF AMT", "RESET 1 PS", "LAYOUT", "PG      1 7 2 1 0", "NAME    2 2 4 1 0",
               "PS      3 7 3 1 0", "PAGE HEADING", " Page", "DETAIL", " ", "PAGE FOOTING", " sum"});
  const std::string out = to_printer("P");
  // Six lines a page: the heading, four rows at most before the footing's line.
  const std::string page1 = crlf({"Page   1", " a1", " a2", " a3", " a4", "sum    10"});
  const std::string page2 = crlf({"Page   2", " a5", "", "", "", "sum     5"});
  EXPECT_EQ(out, page1 + "\x0C" + page2);
}

TEST_F(Report, ABandTallerThanThePageIsPlacedOnAPageOfItsOwn) {
  rows({{"A", "x", "1"}, {"A", "y", "2"}});
  define("TALL", {"T", "PAGESIZE 3", "LAYOUT", "NAME    3 1 4 1 0", "PAGE HEADING", " H", "DETAIL", " 1", " ", " 3", " 4"});
  const std::string out = to_file("TALL");
  // The band is not split: each one runs past the page size under its own heading, and the next
  // begins after a form feed.
  EXPECT_EQ(out, crlf({"H", "1", "x", "3", "4"}) + "\x0C" + crlf({"H", "1", "y", "3", "4"}) + "\x1A");
}

TEST_F(Report, PageSizeZeroHasNoPageEndsAndOneFootingAtTheEnd) {
  for (int i = 0; i < 150; ++i) rows({{"A", "n" + std::to_string(i), "1"}});
  define("Z", {"T", "PAGESIZE 0", "VARIABLE", "1 C = SUM OF AMT", "LAYOUT", "C       3 5 5 1 0", "PAGE HEADING", " head",
               "DETAIL", " d", "PAGE FOOTING", " foot"});
  const std::string out = to_file("Z");
  EXPECT_EQ(out.find('\x0C'), std::string::npos);
  // The footing follows the last row directly, with no blank lines before it, and its sum of 150
  // ones shows that no page end came in between.
  EXPECT_EQ(out, "head\r\n" + [] { std::string s; for (int i = 0; i < 150; ++i) s += "d\r\n"; return s; }() +
                     "foot  150\r\n\x1A");
}

}  // namespace
}  // namespace zent::storage_test
