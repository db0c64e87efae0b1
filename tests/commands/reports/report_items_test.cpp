// Reports: items of every kind on their band lines, control bytes, the flags, the screen's
// page prompt, the refusals that print nothing and the settings put back on every way out.
#include <gtest/gtest.h>

#include "core/message_numbers.h"
#include "selection/views/views.h"
#include "tests/commands/reports/report_fixture.h"
#include "values/settings.h"
#include "values/variables.h"

namespace zent::storage_test {
namespace {

// Exercises report definitions piece by piece on one table with text, integer, real, currency and
// date columns. A test adds rows to T, stores a definition as lines in REPORTS, prints it and
// compares the exact bytes, the pending error and often the settings or variables left behind.
// Since define() appends lines, a report name must be used once per test, or the two definitions
// would run together. A file captured by to_file ends with the byte 1A, even when nothing was
// printed.
class Items : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    make({text_col("NAME", 10), text_col("LONG", 40), integer_col("N"), typed_col("R", T_REAL),
          typed_col("C", T_CURRENCY), typed_col("D", T_DATE)});
  }
};

// LONG is 17 characters in a field 10 wide. "AAAAA BBBBB" needs 11, so each word gets its own
// line. A line count of 0 prints all three; the second LONG item has a count of 2, so CCCCC is
// dropped there.
TEST_F(Items, FormsFillsDecimalsBreaksAndControlBytes) {
  rows({{"x", "AAAAA BBBBB CCCCC", "123456", "3.14159", "12.5", "07/04/88"}});
  // The digits 999.99 in the band text lie under R, at column 20, and give it two decimals. The
  // second band line leaves the place of C and D empty, so their fill characters come from the
  // items alone.
  define("I", {"T", "PAGESIZE 0", "VARIABLE", "3 ESC = <27 69>", "LAYOUT", "LONG    1 2 10 0 0",
               "N       1 14 4 1 0", "R       1 20 6 1 0", "C       2 14 10 1 0 1", "D       2 26 6 1 0",
               "ESC     3 1 1 1 0", "LONG    4 6 10 2 0", "DETAIL", " |" + std::string(18, ' ') + "999.99", " >", " ",
               " end"});
  // 123456 in four places prints as *456, a star and the last digits, while a date too wide for
  // six places becomes all stars. The two bytes of ESC take up no column, so CCCCC still stands in
  // column 2. The literal is split after \x1B because E is a hex digit and would be read as part
  // of the escape.
  EXPECT_EQ(to_file("I"), crlf({at({{1, "|AAAAA"}, {14, "*456"}, {20, "  3.14"}}),
                                at({{1, ">BBBBB"}, {14, "****$12.50"}, {26, "******"}}), "\x1B" "E CCCCC",
                                "end  AAAAA", "     BBBBB"}) +
                              "\x1A");
  EXPECT_EQ(e().vm.pending_error, 0);
}

TEST_F(Items, FlagsPlaceFormFeedsAndRemoveOnlyTheReportsVariables) {
  rows({{"a", "", "1"}, {"b", "", "2"}});
  // KEPT exists before the report runs and MADE does not, which is the difference the checks at
  // the end rely on.
  var_set_integer(e(), "KEPT", 7);
  define("F", {"T", "PAGESIZE 0",
               "FLAG YES YES YES YES YES NO NO NO NO NO NO NO NO NO NO YES YES NO", "VARIABLE", "1 KEPT = N",
               "1 MADE = N + 1", "BREAK ITEM 1 NAME", "LAYOUT", "MADE    4 3 2 1 0", "REPORT HEADING", " RH",
               "PAGE HEADING", " PH", "BREAK HEADING 1", " BH", "DETAIL", " d", "REPORT FOOTING", " RF"});
  // PAGESIZE 0 makes no page ends by line count, so the five form feeds come from the flags. MADE
  // is N + 1, hence 2 and 3 for the rows 1 and 2.
  EXPECT_EQ(to_file("F"), "\x0C" + crlf({"RH"}) + "\x0C" + crlf({"PH", "BH", "d  2"}) + "\x0C" +
                              crlf({"PH", "BH", "d  3"}) + "\x0C" + crlf({"RF"}) + "\x0C\x1A");
  EXPECT_EQ(var_find(e(), "MADE"), nullptr);  // created by the report: removed
  ASSERT_NE(var_find(e(), "KEPT"), nullptr);  // there before: kept, with the last row's value
  EXPECT_EQ(rd32s(var_find(e(), "KEPT")), 2);
}

TEST_F(Items, WithoutFlagSixteenAReportStartsWithACarriageReturn) {
  rows({{"a"}});
  std::string flags = "FLAG";
  // All 18 flags are NO. The reports here that have no FLAG line start without the carriage
  // return, so leaving the line out is not the same as this.
  for (int i = 0; i < 18; ++i) flags += " NO";
  define("CR", {"T", flags, "PAGESIZE 0", "DETAIL", " d"});
  EXPECT_EQ(to_file("CR"), "\r" + crlf({"d"}) + "\x1A");
}

TEST_F(Items, TheScreenAsksAtEachPageEndAndEscEndsTheReport) {
  rows({{"aa1"}, {"bb2"}, {"cc3"}});
  // With two lines a page, the heading takes the first and one row the second, so three rows make
  // three pages.
  define("S", {"T", "PAGESIZE 2", "LAYOUT", "NAME    2 1 4 1 0", "PAGE HEADING", " head", "DETAIL", " "});
  // Set before the run so that the checks at the end can tell whether the report put back the
  // caller's values.
  e().values.fmt.case_sensitive = true;
  e().values.null_as_zero = false;
  // The first key answers the prompt after aa1 and lets page two appear; Esc answers the prompt
  // after bb2. The keys are queued before run(), which does not return until the report has ended.
  keys("x[Esc]");
  run("S");
  EXPECT_EQ(e().vm.pending_error, 0);
  EXPECT_FALSE(e().vm.quit_request);  // Esc ends the report only
  EXPECT_TRUE(screen_has("Press [ESC] to abort, anything else to continue")) << screen();
  EXPECT_TRUE(screen_has("bb2")) << screen();   // the second page was shown
  EXPECT_FALSE(screen_has("cc3")) << screen();  // the third never
  EXPECT_TRUE(e().values.fmt.case_sensitive);   // both settings put back
  EXPECT_FALSE(e().values.null_as_zero);
}

TEST_F(Items, RefusedReportsPrintNothing) {
  rows({{"a"}});
  define("BAD446", {"T", "LAYOUT", "NOPE    1 1 1 1 0", "DETAIL", " d"});
  define("BAD2195", {"T", "VARIABLE", "1 X = 1 *", "DETAIL", " d"});
  // Type 0 takes the variable's type from its expression, as the lookup tests show for a text and
  // an integer. A comparison is refused.
  define("NOTYPE", {"T", "VARIABLE", "0 X = N > 1", "DETAIL", " d"});
  define("NOTABLE", {"NOPE", "DETAIL", " d"});
  std::vector<std::string> many = {"T", "VARIABLE"};
  for (int i = 0; i < 201; ++i) many.push_back("1 V" + std::to_string(i) + " = 1");
  // The DETAIL band completes the definition, so the 201 variables are its only reason to be
  // refused.
  many.insert(many.end(), {"DETAIL", " d"});
  define("MANY", many);
  struct Case {
    const char* name;
    int message;
  } cases[] = {{"BAD446", kMsgBadReportLine}, {"BAD2195", kMsgExpressionNotCompiled},
               {"NOTYPE", kMsgExpressionNotCompiled}, {"NOTABLE", kMsgNoSuchTable},
               {"MANY", kMsgNoWorkSpace}, {"ABSENT", kMsgNoSuchReport}};
  e().values.fmt.case_sensitive = true;
  for (const Case& c : cases) {
    // The lone 1A comes from closing the output file. to_file() saves pending_error before that
    // close and puts it back, so the next check sees the report's own error.
    EXPECT_EQ(to_file(c.name), "\x1A") << c.name;
    EXPECT_EQ(e().vm.pending_error, c.message) << c.name;
    EXPECT_TRUE(e().values.fmt.case_sensitive) << c.name;
    EXPECT_FALSE(e().values.null_as_zero) << c.name;
  }
  // Two of the refused definitions, BAD2195 and NOTYPE, declare X.
  EXPECT_EQ(var_find(e(), "X"), nullptr);  // nothing of a refused report is left
}

TEST_F(Items, AWhereConditionAndAGivenOrderChooseTheRows) {
  rows({{"c", "", "3"}, {"a", "", "1"}, {"b", "", "2"}, {"d", "", "4"}});
  define("O", {"T", "PAGESIZE 0", "LAYOUT", "NAME    1 1 4 1 0", "DETAIL", " "});
  // The condition drops the row with 1, and the true in SortKey sorts downwards, which gives d, c,
  // b.
  EXPECT_EQ(to_file("O", "N > 1", {SortKey{"NAME", true}}), crlf({"d", "c", "b"}) + "\x1A");
  // An empty selection: the warning only.
  EXPECT_EQ(to_file("O", "N > 9"), "-WARNING- No rows satisfy the WHERE clause\r\n\x1A");
}

TEST_F(Items, ANameHoldingTheQuoteCharacterFindsOnlyItsOwnRows) {
  rows({{"a"}});
  define("OTHER", {"T", "PAGESIZE 0", "DETAIL", " other"});
  // Placed between quotes in a condition as it stands, this name would close the quote and add an
  // OR. The lower-case spelling used for printing also shows that case does not matter in the
  // search.
  define("A\" OR \"", {"T", "PAGESIZE 0", "DETAIL", " mine"});
  EXPECT_EQ(to_file("a\" or \""), crlf({"mine"}) + "\x1A");
}

TEST_F(Items, AViewOfOneTablePrintsItsRows) {
  rows({{"b", "", "2"}, {"a", "", "1"}});
  // The view lists N before NAME and the rows were stored as b, a. The output still has NAME
  // first, by the layout, and a first, by the break item's order.
  ASSERT_EQ(define_view(e(), "V", {"N", "NAME"}, {"T"}, std::nullopt), 0);
  define("OV", {"V", "PAGESIZE 0", "BREAK ITEM 1 NAME", "LAYOUT", "NAME    1 1 4 1 0", "N       1 5 3 1 0", "DETAIL",
                " "});
  EXPECT_EQ(to_file("OV"), crlf({"a     1", "b     2"}) + "\x1A");
}

TEST_F(Items, FlagFifteenResetsOnlyTheBreaksOwnLevel) {
  rows({{"a", "x", "1"}, {"a", "y", "2"}, {"b", "y", "4"}});
  for (const char* f15 : {"NO", "YES"}) {
    std::string flags = "FLAG";
    // Only flag 15 differs between the two reports. Flag 16 is YES in both, so no carriage return
    // precedes the first line.
    for (int i = 1; i <= 18; ++i) flags += i == 15 ? std::string(" ") + f15 : i == 16 ? " YES" : " NO";
    define(std::string("R") + f15, {"T", flags, "PAGESIZE 0", "VARIABLE", "1 INNER = SUM OF N", "BREAK ITEM 1 NAME",
                                    "BREAK ITEM 2 LONG", "LAYOUT", "INNER   1 3 3 1 0", "RESET 3 INNER", "DETAIL", " d"});
  }
  // A break of level 1 resets the list of level 2 only with flag 15; the list of level 3 then
  // waits for a break of level 2.
  EXPECT_EQ(to_file("RNO"), crlf({"d   1", "d   2", "d   4"}) + "\x1A");
  // INNER restarts when LONG breaks. Row 2 changes LONG, so the sum restarts at 2. Row 3 changes
  // only NAME: without flag 15 that restarts INNER too and gives 4, with it the sum goes on to 2 +
  // 4 = 6.
  EXPECT_EQ(to_file("RYES"), crlf({"d   1", "d   2", "d   6"}) + "\x1A");
}

TEST_F(Items, LookupsReadTheFirstMatchingRowOfAnotherTable) {
  const int cust = create_table(e(), "CUST", {integer_col("ID"), text_col("CITY", 8)}, false);
  ASSERT_GE(cust, 0);
  append_texts(e(), cust, {"1", "Oslo"});
  append_texts(e(), cust, {"2", "Rome"});
  rows({{"a", "", "2"}, {"b", "", "1"}, {"c", "", "9"}});
  // The two lookups differ in letter case, spacing and declared type but must read the same value.
  define("L", {"T", "PAGESIZE 0", "VARIABLE", "0 TOWN = CITY IN CUST WHERE ID = (N)",
               "3 AGAIN = city in cust   where ID = (N)", "LAYOUT", "NAME    1 1 2 1 0", "TOWN    1 3 8 1 0",
               "AGAIN   1 12 8 1 0", "DETAIL", " "});
  // N is taken from the row being printed: a has 2 and finds Rome, b has 1 and finds Oslo, c has 9
  // and finds no row, so both fields print the null text -0-.
  EXPECT_EQ(to_file("L", "", {SortKey{"NAME", false}}), crlf({"a Rome     Rome", "b Oslo     Oslo", "c -0-      -0-"}) + "\x1A");
  EXPECT_EQ(e().vm.pending_error, 0);
  define("LBAD", {"T", "VARIABLE", "1 X = CITY IN NOPE WHERE ID = (N)", "DETAIL", " "});
  EXPECT_EQ(to_file("LBAD"), "\x1A");
  EXPECT_EQ(e().vm.pending_error, kMsgNoSuchTable);
}

// A row lookup ("table WHERE condition") gives 1 when a row is found and 0 when none; a later
// identical value lookup reads the row it found.
TEST_F(Items, ARowLookupSaysWhetherARowIsFound) {
  const int cust = create_table(e(), "CUST", {integer_col("ID"), text_col("CITY", 8)}, false);
  ASSERT_GE(cust, 0);
  append_texts(e(), cust, {"1", "Oslo"});
  rows({{"a", "", "1"}, {"b", "", "9"}});
  define("R", {"T", "PAGESIZE 0", "VARIABLE", "0 HAS = CUST WHERE ID = (N)", "0 TOWN = CITY IN CUST WHERE id = (N)",
               "LAYOUT", "NAME    1 1 2 1 0", "HAS     1 3 2 1 0", "TOWN    1 6 8 1 0", "DETAIL", " "});
  // Row b finds nothing, so HAS is 0 and TOWN must be null; Oslo there would be a value left over
  // from row a.
  EXPECT_EQ(to_file("R", "", {SortKey{"NAME", false}}), crlf({"a  1 Oslo", "b  0 -0-"}) + "\x1A");
  EXPECT_EQ(e().vm.pending_error, 0);
  ASSERT_EQ(define_view(e(), "CV", {"ID", "CITY"}, {"CUST"}, std::nullopt), 0);
  const std::pair<const char*, int> refused[] = {{"1 X = NOPE WHERE ID = (N)", kMsgNoSuchTable},
                                                 {"1 X = CV WHERE ID = (N)", kMsgViewNotTable}};
  for (const auto& [line, error] : refused) {
    // The error number makes each name distinct, also from the report R above, whose lines would
    // otherwise be joined by these.
    const std::string report = "R" + std::to_string(error);
    define(report, {"T", "VARIABLE", line, "DETAIL", " "});
    EXPECT_EQ(to_file(report), "\x1A") << line;
    EXPECT_EQ(e().vm.pending_error, error) << line;
  }
}

// Adds no SetUp of its own, so make() is not called and the database has no REPORTS table.
class NoReports : public ReportTest {};

TEST_F(NoReports, WithoutTheTableTheReportIsRefused) {
  t = make_db_with(e(), {integer_col("N")}, "T");
  EXPECT_EQ(to_file("ANY"), "\x1A");
  EXPECT_EQ(e().vm.pending_error, kMsgNoReports);
}

}  // namespace
}  // namespace zent::storage_test
