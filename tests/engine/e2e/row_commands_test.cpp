// The row-changing commands and PROJECT as compiled programs run them, on a database made
// here: their messages, their errors, and the rows they leave.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/harness.h"
#include "tests/support/storage_fixture.h"

namespace zent::e2e {
namespace {

std::string lit(const std::string& text) { return "        LIT text \"" + text + "\"\n"; }
std::string op(const std::string& line) { return "        " + line + "\n        STEND\n"; }
// The condition becomes a quoted string in the assembler source, so a quote inside it needs a
// backslash: NAME = "Cy" turns into where "NAME = \"Cy\"". Other characters pass unchanged.
std::string where(const std::string& cond) {
  std::string escaped;
  for (char c : cond) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
  return "where \"" + escaped + "\"";
}

// T: ID (keyed), NAME, N; U: ID, NAME, X.
void make_shop(const Scratch& s) {
  std::unique_ptr<Engine> e = storage_test::make_engine(s.dir());
  ASSERT_TRUE(e);
  ASSERT_EQ(create_database(*e, "SHOP"), 0);
  const int t = create_table(*e, "T", {ColumnSpec{"ID", "", 1, 1, true}, storage_test::text_col("NAME", 8),
                                       storage_test::integer_col("N")}, false);
  ASSERT_GE(t, 0);
  ASSERT_GE(create_table(*e, "U", {storage_test::integer_col("ID"), storage_test::text_col("NAME", 8),
                                   storage_test::integer_col("X")}, false), 0);
  // W shares no column name with T, which the refused APPEND from T to W in the error test depends
  // on.
  ASSERT_GE(create_table(*e, "W", {storage_test::integer_col("Q")}, false), 0);
  const TableLayout l = table_layout(*e, t);
  TableInfo info = table_info_load(*e, t);
  AppendStream a;
  open_append(*e, a, info);
  const char* names[] = {"Ann", "Bob", "Cy", "Di", "Ed", "Bob"};
  // IDs run 1 to 6 and N repeats 10, 20, 30, so N > 10 picks IDs 2, 3, 5 and 6, and N = 30 picks 3
  // and 6. Bob occurs twice, with different IDs and different N.
  for (int i = 0; i < 6; ++i) {
    uint8_t row[kMaxRowLength];
    size_t len = row_init(l, row);
    wr32(row + l.columns[0].offset, uint32_t(i + 1));
    row_store_chars(*e, l, 1, row, len, names[i]);
    wr32(row + l.columns[2].offset, uint32_t(10 * (i % 3 + 1)));
    insert_row(*e, info, a, row, len);
  }
  close_append(*e, a);
  table_info_store(*e, info);
  close_database(*e);
}

// The rows of a table as "v1/v2/..." in chain order.
std::vector<std::string> rows_of(const Scratch& s, const char* table) {
  // A fresh engine opens the database after zent has ended, so the rows compared are those that
  // reached the files.
  std::unique_ptr<Engine> e = storage_test::make_engine(s.dir());
  EXPECT_EQ(open_database(*e, "SHOP", false), 0);
  int t = -1;
  std::vector<std::string> out;
  // A table that does not exist gives the one entry "(none)", while a table without rows gives an
  // empty list; the error test needs to tell the two apart.
  if (find_table(*e, table, &t) != kTableFound) return {"(none)"};
  RowCursor c;
  scan_open(*e, c, table_info_load(*e, t));
  const TableLayout l = table_layout(*e, t);
  while (scan_next(*e, c) == 1) {
    std::string r;
    for (size_t i = 0; i < l.columns.size(); ++i) {
      // The column data begin after the row header, so the header size is added to the record
      // before a column is looked up.
      const ColumnData d = row_column(l, i, c.record + kRowHeaderSize, c.length);
      // A null becomes "-", a text (type 3) is taken at the full column length and then loses its
      // trailing blanks, and other types are read as signed 32-bit numbers. Tables passed here may
      // therefore hold just text and integer columns.
      std::string v;
      if (d.null) v = "-";
      else if (l.columns[i].type == 3) v = std::string(reinterpret_cast<const char*>(d.data), size_t(l.columns[i].length));
      else v = std::to_string(rd32s(d.data));
      while (!v.empty() && v.back() == ' ') v.pop_back();
      r += (i ? "/" : "") + v;
    }
    out.push_back(r);
  }
  close_database(*e);
  return out;
}

TEST(RowCommands, ProgramsChangeRowsAndReport) {
  Scratch s;
  make_shop(s);
  std::string src = ".module\n" + lit("SHOP") + op("OPENDB 0");
  src += lit("T") + lit("U") + op("APPEND " + where("N > 10"));  // Bob, Cy, Ed, Bob
  // PUSHREL hands CHANGE the piece at plus instead of a ready value, and it is computed for each
  // row from that row's own columns: ID 1 gets 10 * 10 + 1 = 101, ID 2 gets 20 * 10 + 2 = 202.
  src += lit("N") + "        PUSHREL plus\n" + lit("T") + op("CHANGE 0x0201, " + where("ID <= 2"));
  // This relies on the CHANGE before it having left IDs 3 and 6 alone, so that their N is still
  // 30.
  src += lit("T") + op("DELROWS " + where("N = 30"));        // Cy and the second Bob
  src += lit("U") + op("DELETE 1");                           // duplicates by every column: none (IDs differ)
  // P is the new table and T the source, followed by two columns and the sort column N. "#1"
  // yields the first column of T, its ID. 0x11 is one sort column with its descending flag, packed
  // as for SETPTR: 1 | (1 << 4).
  src += lit("P") + lit("T") + lit("NAME") + lit("#1") + lit("N") + op("PROJECT 2, 0x11, " + where("ID > 1"));
  src += "        CLOSEDB\n        STEND\n        RET\nplus:   .expr \"N * 10 + ID\"\n";
  assemble(s, src);
  const RunResult r = run_zent(s, "APP", {});
  ASSERT_EQ(r.exit_code, 0) << r.err << r.screen;
  for (const char* line : {"Successful append operation, 4 rows added", " Columns have been updated in 2 row(s) in T",
                           "2 row(s) have been deleted from T", "0 row(s) have been deleted from U",
                           " Successful PROJECT operation, 3 row(s) generated"})
    EXPECT_NE(r.screen.find(line), std::string::npos) << line << "\n" << r.screen;
  EXPECT_EQ(rows_of(s, "T"), (std::vector<std::string>{"1/Ann/101", "2/Bob/202", "4/Di/10", "5/Ed/20"}));
  // APPEND matches columns by name: ID and NAME come over from T, and X, which T lacks, is null
  // and shows as "-". N has no place in U and is dropped. The old IDs show that the rows were
  // copied before CHANGE and DELROWS touched T.
  EXPECT_EQ(rows_of(s, "U"), (std::vector<std::string>{"2/Bob/-", "3/Cy/-", "5/Ed/-", "6/Bob/-"}));
  // Sorted by N descending: the rows with ID > 1 of T as the CHANGE and DELETE ROWS left them.
  EXPECT_EQ(rows_of(s, "P"), (std::vector<std::string>{"Bob/2", "Ed/5", "Di/4"}));
}

TEST(RowCommands, ErrorsOfProgramsAreReportedAndChangeNothing) {
  Scratch s;
  make_shop(s);
  // The cases in turn: a source table that does not exist, a target without a common column,
  // CHANGE without a condition, CHANGE of an unknown column, PROJECT of an unknown column, and
  // PROJECT whose new table has the name of the existing T.
  struct Case {
    std::string code;
    const char* shown;
  } cases[] = {
      {lit("NOPE") + lit("U") + op("APPEND none"), "(2038)"},
      {lit("T") + lit("W") + op("APPEND none"), "(112)"},
      {lit("N") + "        LIT integer 1\n" + lit("T") + op("CHANGE 0x0201, none"), "(247)"},
      {lit("Z") + "        LIT integer 1\n" + lit("T") + op("CHANGE 0x0201, " + where("ID = 1")), "(94)"},
      {lit("P") + lit("T") + lit("ZZ") + op("PROJECT 1, 0, none"), "(-18)"},
      {lit("T") + lit("U") + op("PROJECT 0, 0, none"), "(55)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // The cases share one database and each replaces the program APP, so the row checks below also
    // catch a change left behind by an earlier case.
    assemble(s, ".module\n" + lit("SHOP") + op("OPENDB 0") + c.code + "        RET\n");
    const RunResult r = run_zent(s, "APP", {});
    // A refused command is no fatal error: the program goes on to its RET and ends with 0, and the
    // number on the screen is the sign of the refusal.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.screen.find(c.shown), std::string::npos) << r.screen;
    EXPECT_EQ(rows_of(s, "U"), std::vector<std::string>{});
    EXPECT_EQ(rows_of(s, "T").size(), 6u);
    EXPECT_EQ(rows_of(s, "P"), std::vector<std::string>{"(none)"});
  }
  // No database open.
  assemble(s, ".module\n" + lit("T") + op("DELROWS none") + "        RET\n");
  // This program runs no OPENDB, so DELROWS is refused with 93, although SHOP lies in the same
  // directory.
  const RunResult r = run_zent(s, "APP", {});
  EXPECT_NE(r.screen.find("(93)"), std::string::npos) << r.screen;
}

}  // namespace
}  // namespace zent::e2e
