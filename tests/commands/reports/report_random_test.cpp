// Damaged and random report definitions: each is refused with a message or printed, never a
// crash, a hang or a read outside a buffer (the sanitizer build runs it), and the settings
// and the report's variables are put back every time.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/message_numbers.h"
#include "tests/commands/reports/report_fixture.h"
#include "values/variables.h"

namespace zent::storage_test {
namespace {

// Feeds the report command 150 variations of one valid definition that uses every band, several
// variable kinds, breaks and page ends. Each round copies this base, deletes, repeats or mutates
// one to four of its lines, stores the result under a new name and runs it. The outcome must be a
// known message or a printed report, with the settings as they were. The seed is constant, so a
// failure can be repeated.
const std::vector<std::string> kBase = {
    "T", "PAGESIZE 4", "FLAG NO NO NO NO YES NO NO NO NO NO NO NO NO NO NO YES YES NO", "VARIABLE",
    "1 S = SUM OF N", "2 A = AVE N", "1 PG = #PAGE", "3 CT = <27 40>", "0 E = N * 2", "3 W = NAME + LONG",
    "BREAK ITEM 1 NAME", "BREAK ITEM 2 E", "LAYOUT", "NAME    2 1 6 1 0", "LONG    3 3 9 0 2", "S       4 1 5 1 0",
    "A       4 8 6 1 0", "PG      1 10 3 1 0", "CT      5 1 1 1 0", "W       6 2 12 2 1", "RESET 2 S A",
    "PAGE HEADING", " page ....", "BREAK HEADING 1", " +", "DETAIL", " ", " >", "BREAK FOOTING 2", " .... ..",
    "PAGE FOOTING", " x", " ", "REPORT FOOTING", " end"};

class RandomReports : public ReportTest {
 protected:
  // The rows cover a group of two, texts that wrap in LONG's nine columns, empty values and a
  // negative number.
  void SetUp() override {
    ReportTest::SetUp();
    make({text_col("NAME", 6), text_col("LONG", 40), integer_col("N")});
    rows({{"a", "one two three four five six", "1"}, {"a", "x", "2"}, {"b", "", ""}, {"c", "abc def", "-7"}});
  }
};

std::string mutate(std::string line, std::mt19937& rng) {
  static const char* const kWords[] = {"PAGESIZE", "VARIABLE", "FLAG", "BREAK ITEM", "LAYOUT", "DETAIL", "RESET",
                                       "PAGE FOOTING", "BREAK HEADING", "0", "-3", "11", "999999999", "=", "+",
                                       "SUM OF", "AVE", "#PAGE", "<", ">", "\"", "NAME", "S", "*", "   "};
  switch (rng() % 6) {
    case 0:
      // An empty line has no character to replace, and rng() % 0 would be undefined. The new
      // character is printable ASCII, from 32 to 126.
      if (!line.empty()) line[rng() % line.size()] = char(32 + rng() % 95);
      break;
    case 1: line.insert(rng() % (line.size() + 1), kWords[rng() % std::size(kWords)]); break;
    case 2: line = kWords[rng() % std::size(kWords)] + std::string(" ") + std::to_string(int(rng() % 40) - 5); break;
    case 3: line += " " + std::to_string(int(rng() % 300) - 20); break;
    // The + 1 allows the full length as well as 0, so the line may stay whole or become empty, and
    // an empty line causes no division by zero. define() stores an empty line as a single space.
    case 4: line = line.substr(0, rng() % (line.size() + 1)); break;
    default: line += "+"; break;
  }
  return line;
}

TEST_F(RandomReports, EachIsRefusedWithAMessageOrPrinted) {
  // Any other message fails the round. A failed selection is allowed here but is not among the
  // refusals below, so no claim is made about variables after it.
  const std::set<int> allowed = {0, kMsgBadReportLine, kMsgNoWorkSpace, kMsgExpressionNotCompiled, kMsgNoSuchTable,
                                 kMsgNoSuchReport, kMsgSelectionFailed, 2178, 2179};
  std::mt19937 rng(1225);
  e().values.fmt.case_sensitive = true;
  // On the screen each page end would wait for a key; a file output has no such prompt.
  select_output(e(), "NUL");
  int printed = 0;
  for (int i = 0; i < 150; ++i) {
    std::vector<std::string> lines = kBase;
    const int changes = 1 + int(rng() % 4);
    for (int c = 0; c < changes; ++c) {
      // Index 0 is left out, so the first line still names table T and most rounds get past the
      // table search. The base has 35 lines and a round removes at most four, so the divisor stays
      // above zero.
      const size_t at = 1 + rng() % (lines.size() - 1);
      switch (rng() % 4) {
        case 0: lines.erase(lines.begin() + long(at)); break;
        // The copied line is an element of the same vector, which insert of a single element must
        // handle even when it reallocates.
        case 1: lines.insert(lines.begin() + long(at), lines[rng() % lines.size()]); break;
        default: lines[at] = mutate(lines[at], rng); break;
      }
    }
    const std::string name = "R" + std::to_string(i);
    define(name, lines);
    run(name);
    const int m = e().vm.pending_error;
    EXPECT_TRUE(allowed.count(m)) << "message " << m << " for definition " << i;
    printed += m == 0;
    EXPECT_TRUE(e().values.fmt.case_sensitive);
    EXPECT_FALSE(e().values.null_as_zero);
    const bool refused = m == kMsgBadReportLine || m == kMsgNoWorkSpace || m == kMsgExpressionNotCompiled ||
                         m == kMsgNoSuchTable || m == kMsgNoSuchReport;
    if (refused) EXPECT_EQ(var_find(e(), "PG"), nullptr) << i;  // nothing of a refused report is left
    // A changed FLAG line can make a printed report leave its variables behind. Clearing them lets
    // the next round start without them, which the PG check depends on.
    for (const char* v : {"S", "A", "PG", "CT", "E", "W"}) var_clear(e(), v);
  }
  // Without this the test would also pass if every definition were refused and no printing code
  // ran.
  EXPECT_GT(printed, 10);
}

}  // namespace
}  // namespace zent::storage_test
