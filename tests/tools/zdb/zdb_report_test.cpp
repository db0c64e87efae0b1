// zdb report: a stored report as the engine reads it, and the first message the engine
// would give for a report it refuses.
#include "zdb_fixture.h"

namespace zent::zdb_test {
namespace {

// Stores report definitions as rows of a REPORTS table, one row per definition line, then runs zdb
// on them and checks its exit status and output. SetUp makes the data table T that the reports
// print from, and define adds the rows in the order given, which is the order the lines are
// numbered in. Each test closes the database before it starts zdb, which opens it for itself.
class Reports : public ZdbTest {
 protected:
  int reports = -1;
  void SetUp() override {
    ZdbTest::SetUp();
    make_db_with(e(), {text_col("DEPT", 4), integer_col("AMT")}, "T");
    reports = create_table(e(), "REPORTS", {text_col("RNAME", 8), text_col("RDATA", 80)}, false);
    ASSERT_GE(reports, 0);
  }
  void define(const std::string& name, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) put_row(e(), reports, {name, l});
  }
};

TEST_F(Reports, ShowsTheDefinitionAsTheEngineReadsIt) {
  define("SALES", {"T", "PAGESIZE 20", "VARIABLE", "1 S = SUM OF AMT", "0 E = AMT * 2", "BREAK ITEM 1 DEPT",
                   "LAYOUT", "S       1 5 6 1 0", "RESET 2 S", "DETAIL", " tot+", "al"});
  close_database(e());
  // The name is given in small letters and still finds SALES.
  const ZdbRun r = zdb("report", {"sales"});
  EXPECT_EQ(r.status, 0) << said(r);
  for (const char* part :
       {"report sales on table T\n", "  line 10: DETAIL\n", "  line 11:  total\n", "  page size: 20\n",
        "  flags 1-18: 000000000000000100 (no FLAG line)\n", "  variable S type 1: sum of AMT\n",
        "  variable E type 0: expression AMT * 2\n", "  break level 1: DEPT (column)\n",
        "  item S: band line 1, column 5, width 6, lines 1, indent 0\n", "  reset level 2: S\n",
        "  band line 1, detail: total\n", "  break order: DEPT\n"})
    EXPECT_TRUE(contains(r.out, part)) << part << "\n" << r.out;
  EXPECT_FALSE(contains(r.out, "message")) << r.out;
}

TEST_F(Reports, ARefusedReportShowsTheEnginesMessageAndExitsOne) {
  // BAD places an item NOPE that is neither a column of T nor a variable; the expression in NOEXPR
  // ends after its operator. NONE, below, has no rows at all.
  define("BAD", {"T", "LAYOUT", "NOPE    1 1 5 1 0", "DETAIL", " x"});
  define("NOEXPR", {"T", "VARIABLE", "1 X = 1 *", "DETAIL", " x"});
  close_database(e());
  struct Case {
    const char* name;
    const char* says;
  } cases[] = {{"BAD", "message 446"}, {"NOEXPR", "message 2195"}, {"NONE", "message 138"}};
  for (const Case& c : cases) {
    const ZdbRun r = zdb("report", {c.name});
    EXPECT_EQ(r.status, 1) << c.name << said(r);
    EXPECT_TRUE(contains(r.out, c.says)) << c.name << "\n" << r.out;
  }
}

}  // namespace
}  // namespace zent::zdb_test
