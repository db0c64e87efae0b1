// Statistics and the row display run by the real zent: columns and compiled expressions,
// results stored into variables, names pushed as code-relative literals, totals, and the
// errors as the screen shows them.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/harness.h"
#include "tests/support/storage_fixture.h"

namespace zent::e2e {
namespace {

std::string lit(const std::string& text) { return "        LIT text \"" + text + "\"\n"; }
const std::string kEnd = "        STEND\n";

// DB with T (N INTEGER, NAME TEXT 10): (1, "b"), (2, "A"), (null, "c"), (6, null).
void make_db(const Scratch& s) {
  std::unique_ptr<Engine> e = storage_test::make_engine(s.dir());
  ASSERT_TRUE(e);
  ASSERT_EQ(create_database(*e, "DB"), 0);
  const int t = create_table(*e, "T", {storage_test::integer_col("N"), storage_test::text_col("NAME", 10)}, false);
  ASSERT_GE(t, 0);
  const TableLayout l = table_layout(*e, t);
  TableInfo info = table_info_load(*e, t);
  AppendStream a;
  open_append(*e, a, info);
  const int32_t numbers[] = {1, 2, kNullInteger, 6};
  const char* names[] = {"b", "A", "c", nullptr};
  for (int i = 0; i < 4; ++i) {
    uint8_t row[kMaxRowLength];
    size_t len = row_init(l, row);
    wr32(row + l.columns[0].offset, uint32_t(numbers[i]));
    if (names[i]) row_store_chars(*e, l, 1, row, len, names[i]);
    insert_row(*e, info, a, row, len);
  }
  close_append(*e, a);
  table_info_store(*e, info);
  close_database(*e);
}

TEST(StatisticsE2e, ColumnsExpressionsVariablesAndErrors) {
  Scratch s;
  make_db(s);
  std::string src = ".module\n" + lit("DB") + "        OPENDB 0\n" + kEnd;
  // A column, stored: SUM of N = 9; MINIMUM of NAME = "A".
  src += lit("S1") + lit("N") + lit("T") + "        STATS 0xA5, none\n" + kEnd;
  src += lit("S2") + lit("NAME") + lit("T") + "        STATS 0xA2, where \"N < 6\"\n" + kEnd;
  // An expression: AVERAGE of N * 2 over 1, 2, 6 = 6; COUNT of it = 3.
  src += lit("S3") + "        PUSHREL twice\n" + lit("T") + "        STATS 0x84, none\n" + kEnd;
  src += lit("S4") + "        PUSHREL twice\n" + lit("T") + "        STATS 0x81, none\n" + kEnd;
  // Names pushed as code-relative literals (the address of the payload, after the type word):
  // the variable, the column and the table.
  src += "        PUSHABS vname + 2\n        PUSHABS cname + 2\n        PUSHABS tname + 2\n        STATS 0xA3, none\n" + kEnd;
  // The row count; shown on the screen.
  src += lit("S6") + lit("T") + "        STATS 0xC8, none\n" + kEnd;
  src += lit("T") + "        STATS 0x48, none\n" + kEnd;
  // Errors: an expression giving TEXT, an unknown column, SUM of TEXT.
  src += lit("S7") + "        PUSHREL text\n" + lit("T") + "        STATS 0x82, none\n" + kEnd;
  src += lit("S8") + lit("NOSUCH") + lit("T") + "        STATS 0xA5, none\n" + kEnd;
  src += lit("S9") + lit("NAME") + lit("T") + "        STATS 0xA5, none\n" + kEnd;
  src += "        CLOSEDB\n" + kEnd + "        RET\n";
  src += "twice:  .expr \"N * 2\"\n";
  src += "text:   .expr \"NAME\"\n";
  src += "vname:  .word 3, 2\n        .text \"S5\"\n";
  src += "cname:  .word 3, 1\n        .text \"N\"\n        .byte 0\n";
  src += "tname:  .word 3, 1\n        .text \"T\"\n        .byte 0\n";
  assemble(s, src);
  const RunResult r = run_zent(s, "APP", {});
  ASSERT_EQ(r.exit_code, 0) << r.err << r.screen;
  const std::pair<const char*, const char*> want[] = {
      {"S1", "INTEGER 9"}, {"S3", "INTEGER 6"}, {"S4", "INTEGER 3"}, {"S5", "INTEGER 6"},
      {"S6", "INTEGER 4"}, {"S7", ""},          {"S8", ""},          {"S9", ""},
  };
  for (const auto& [name, value] : want) EXPECT_EQ(var_line(r, name), value) << name << "\n" << r.vars;
  EXPECT_EQ(var_line(r, "S2").substr(0, 6), "TEXT A") << r.vars;
  EXPECT_NE(r.screen.find("         Rows =              4"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("(61)"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("(-18)"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("(150)"), std::string::npos) << r.screen;
}

TEST(RowDisplayE2e, ChosenColumnsWithAnExpressionAndTotals) {
  Scratch s;
  make_db(s);
  std::string src = ".module\n" + lit("DB") + "        OPENDB 0\n" + kEnd;
  // NAME in 6, N * 10 (an expression) in 8; w bit 15: totals; the rows with N > 0.
  src += lit("NAME") + "        LIT integer 6\n        PUSHREL tenfold\n        LIT integer 8\n" + lit("T") +
         "        SHOWCOLS 0, [0, 1], 0x8000, where \"N > 0\"\n" + kEnd;
  src += "        CLOSEDB\n" + kEnd + "        RET\n";
  src += "tenfold: .expr \"N * 10\"\n";
  assemble(s, src);
  const RunResult r = run_zent(s, "APP", {});
  ASSERT_EQ(r.exit_code, 0) << r.err << r.screen;
  const char* want[] = {" NAME   COMPUTED", " ------ --------", " b            10", " A            20",
                        " -0-          60", "        --------", "              90"};
  size_t at = 0;
  for (const char* line : want) {
    const size_t found = r.screen.find(std::string(line) + "\n", at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << r.screen;
    at = found;
  }
}

// An expression whose every value is null still has the type of its values: the MAXIMUM of a
// TEXT expression over rows where it is null is a TEXT null, at the left of its area.
TEST(RowDisplayE2e, AnExpressionThatIsAlwaysNullKeepsItsType) {
  Scratch s;
  make_db(s);
  std::string src = ".module\n" + lit("DB") + "        OPENDB 0\n" + kEnd;
  src += "        PUSHREL name\n        LIT integer 8\n" + lit("T") + "        SHOWCOLS 0, [13], 0, where \"N = 6\"\n" +
         kEnd;
  src += "        CLOSEDB\n" + kEnd + "        RET\n";
  src += "name:   .expr \"NAME\"\n";
  assemble(s, src);
  const RunResult r = run_zent(s, "APP", {});
  ASSERT_EQ(r.exit_code, 0) << r.err << r.screen;
  EXPECT_NE(r.screen.find(" --------\n -0-\n"), std::string::npos) << r.screen;
}

// The refusals of statistics and the row display as the screen shows them with the message
// file, one program per case.
TEST(DisplayE2e, RefusalsAsTheScreenShowsThem) {
  const std::string open = lit("DB") + "        OPENDB 0\n" + kEnd;
  const std::pair<std::string, const char*> cases[] = {
      {open + lit("S") + lit("N") + lit("NOPE") + "        STATS 0xA5, none\n", "Table NOPE does not exist"},
      {open + lit("S") + lit("ZZ") + lit("T") + "        STATS 0xA5, none\n", "Column ZZ is not in the table"},
      {open + lit("S") + lit("NAME") + lit("T") + "        STATS 0xA5, none\n",
       "This statistic cannot be computed for values of this type"},
      {open + lit("S") + "        PUSHREL text\n" + lit("T") + "        STATS 0x82, none\n",
       "The expression must not give a TEXT value"},
      {open + lit("S") + lit("N") + lit("T") + "        STATS 0xA5, where \"N > 100\"\n",
       "-WARNING- No rows satisfy the WHERE clause"},
      {lit("S") + lit("N") + lit("T") + "        STATS 0xA5, none\n", "No database is open"},
      {open + lit("NOPE") + "        SHOWROWS 0, 0, none\n", "Table NOPE does not exist"},
      {open + lit("T") + "        SHOWROWS 0, 0, where \"N > 100\"\n", "-WARNING- No rows satisfy the where clause"},
      {open + lit("ZZ") + "        LIT integer 8\n" + lit("T") + "        SHOWCOLS 0, [0], 0, none\n",
       "Column ZZ is not in the table"},
      {open + lit("NAME") + "        LIT integer 8\n" + lit("T") + "        SHOWCOLS 0, [20], 0, none\n",
       "This statistic cannot be computed for values of this type"},
  };
  for (const auto& [program, shown] : cases) {
    SCOPED_TRACE(shown);
    Scratch s;
    make_db(s);
    assemble(s, ".module\n" + program + kEnd + "        RET\ntext:   .expr \"NAME\"\n");
    const RunResult m = run_command(
        {std::string(ZENT_BIN_DIR) + "/zmsg", std::string(ZENT_SOURCE_DIR) + "/messages/zent.msgs", "APP.MSG"}, s.dir());
    ASSERT_EQ(m.exit_code, 0) << m.err;
    const RunResult r = run_zent(s, "APP", {});
    ASSERT_EQ(r.exit_code, 0) << r.err << r.screen;
    EXPECT_NE(r.screen.find(std::string(shown) + "\n"), std::string::npos) << r.screen;
  }
}

}  // namespace
}  // namespace zent::e2e
