// Report breaks against SQLite's GROUP BY: random rows (nulls among the amounts) printed with
// two break levels, each footing's sum and average compared with the same groups in SQL.
#include <gtest/gtest.h>

#include <random>

#include "tests/commands/reports/report_fixture.h"

#if ZENT_HAVE_SQLITE
#include "tests/support/sqlite_memory.h"
#endif

namespace zent::storage_test {
namespace {

#if ZENT_HAVE_SQLITE

using test_support::Rows;

using test_support::Sql;

// Puts the same random rows into a report table and an in-memory SQL table, then builds the
// expected report text from GROUP BY results and compares it byte for byte. The inner query gives
// the level 2 footings, the outer one the level 1 footings and the ungrouped one the report
// footing. Both sides must come out in DEPT, NAME order for the lines to match.
class ReportsAgainstSqlite : public ReportTest {};

TEST_F(ReportsAgainstSqlite, TwoLevelBreaksGiveTheSumsAndAveragesOfGroupBy) {
  for (const unsigned seed : {7u, 1225u, 20261225u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The framework has already called SetUp once and will call TearDown once at the end, so this
    // pair gives each seed a fresh database and keeps the calls balanced.
    TearDown();
    SetUp();
    make({text_col("DEPT", 4), text_col("NAME", 10), integer_col("AMT")});
    Sql sql;
    sql.exec("CREATE TABLE T (DEPT TEXT, NAME TEXT, AMT INTEGER)");
    std::mt19937 rng(seed);
    const int n = 100 + int(rng() % 200);
    for (int i = 0; i < n; ++i) {
      const std::string d(1, char('A' + rng() % 5)), m = std::string(1, char('P' + rng() % 4)) + "x";
      // About one amount in eight is null: an empty text for the report table, NULL for SQL. The
      // others run from -700 to 1299, so negative sums and averages occur too.
      const bool null = rng() % 8 == 0;
      const std::string v = null ? "" : std::to_string(int(rng() % 2000) - 700);
      rows({{d, m, v}});
      sql.exec("INSERT INTO T VALUES ('" + d + "', '" + m + "', " + (null ? "NULL" : v) + ")");
    }
    // Three pairs of sum and average differ only in when they restart: S2 and A2 at each level 2
    // break, S1 and A1 at level 1, S0 and A0 never. The first number of a layout line counts the
    // lines of all bands in order, so 1 is F2, 2 is F1 and 3 is ALL.
    define("G", {"T", "PAGESIZE 0", "VARIABLE", "1 S2 = SUM OF AMT", "1 A2 = AVE AMT", "1 S1 = SUM OF AMT",
                 "1 A1 = AVE AMT", "1 S0 = SUM OF AMT", "1 A0 = AVE AMT", "BREAK ITEM 1 DEPT", "BREAK ITEM 2 NAME",
                 "LAYOUT", "DEPT    1 4 2 1 0", "NAME    1 7 3 1 0", "S2      1 12 8 1 0", "A2      1 21 8 1 0",
                 "DEPT    2 4 2 1 0", "S1      2 12 8 1 0", "A1      2 21 8 1 0", "S0      3 12 8 1 0",
                 "A0      3 21 8 1 0", "RESET 3 S2 A2", "RESET 2 S1 A1", "BREAK FOOTING 2", " F2", "BREAK FOOTING 1",
                 " F1", "REPORT FOOTING", " ALL"});
    const std::string out = to_file("G");
    ASSERT_EQ(e().vm.pending_error, 0);

    // Averages rounded half away from zero, as the report rounds INTEGER averages.
    const std::string aggregates = "SUM(AMT), CAST(ROUND(AVG(AMT)) AS INTEGER)";
    const Rows inner = sql.query("SELECT DEPT, NAME, " + aggregates + " FROM T GROUP BY DEPT, NAME ORDER BY DEPT, NAME");
    const Rows outer = sql.query("SELECT DEPT, " + aggregates + " FROM T GROUP BY DEPT ORDER BY DEPT");
    const Rows all = sql.query("SELECT " + aggregates + " FROM T");
    // Pads on the left to width w. The min keeps the unsigned subtraction from wrapping when the
    // text is longer than w.
    auto right = [](const std::string& s, size_t w) { return std::string(w - std::min(w, s.size()), ' ') + s; };
    std::vector<std::string> want;
    size_t o = 0;
    for (size_t i = 0; i < inner.size(); ++i) {
      const Rows::value_type& g = inner[i];
      want.push_back(at({{1, "F2"}, {4, g[0]}, {7, g[1]}, {12, right(g[2], 8)}, {21, right(g[3], 8)}}));
      // A department closes when the next inner group has another one or there is no next group.
      // The size test comes first, so inner[i + 1] is not read past the end.
      if (i + 1 == inner.size() || inner[i + 1][0] != g[0]) {
        ASSERT_LT(o, outer.size());
        EXPECT_EQ(outer[o][0], g[0]);
        want.push_back(at({{1, "F1"}, {4, outer[o][0]}, {12, right(outer[o][1], 8)}, {21, right(outer[o][2], 8)}}));
        ++o;
      }
    }
    want.push_back(at({{1, "ALL"}, {12, right(all[0][0], 8)}, {21, right(all[0][1], 8)}}));
    EXPECT_EQ(out, crlf(want) + "\x1A");
  }
}

#else

// Shares its suite name with the fixture above, which is allowed because only one branch of the
// #if is compiled. The skip keeps the absent comparison visible in the results.
TEST(ReportsAgainstSqlite, NeedsSqlite) { GTEST_SKIP() << "built without SQLite's development files"; }

#endif

}  // namespace
}  // namespace zent::storage_test
