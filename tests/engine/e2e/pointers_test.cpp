// Row pointers and variables from a row run by the real zent over a database made here:
// every status the instructions store and the warnings they show.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/harness.h"
#include "tests/support/storage_fixture.h"

namespace zent::e2e {
namespace {

std::string lit(const std::string& text) { return "        LIT text \"" + text + "\"\n"; }
const std::string kEnd = "        STEND\n";

// 8Fh with a status variable: pointer, variable, table, sort entries (w), condition.
std::string set_pointer(const std::string& p, const std::string& status, const std::vector<std::string>& sort,
                        int descending_bits, const std::string& cond) {
  std::string s = lit(p) + lit(status) + lit("T");
  for (const std::string& c : sort) s += lit(c);
  // The low four bits hold the number of sort columns and the bits above them the descending
  // flags, lowest bit for the first column: one descending column gives 1 | (1 << 4) = 17. More
  // than 15 sort columns would run into the flags.
  const int w = int(sort.size()) | (descending_bits << 4);
  return s + "        SETPTR 2, " + std::to_string(w) + ", " + (cond.empty() ? "none" : "where \"" + cond + "\"") +
         "\n" + kEnd;
}
// The dump shows variables as they stand at the end of the program, so each step needs a status
// variable of its own; a reused name would keep just the last status.
std::string step(const std::string& p, const std::string& status) {
  return lit(p) + lit(status) + "        NEXTROW 1\n" + kEnd;
}
// The source may be a row pointer such as #1, read at its current row, or a table name with a
// condition that picks the row, as V6 does.
std::string vars_from(const std::string& source, const std::string& var, const std::string& column,
                      const std::string& cond = "") {
  return lit(var) + lit(column) + lit(source) + "        SETVARS 1, " +
         (cond.empty() ? "none" : "where \"" + cond + "\"") + "\n" + kEnd;
}

void make_shop(const Scratch& s) {
  // The database is made in this process and closed before zent starts, so the program under test
  // works from the files alone.
  std::unique_ptr<Engine> e = storage_test::make_engine(s.dir());
  ASSERT_TRUE(e);
  ASSERT_EQ(create_database(*e, "SHOP"), 0);
  ColumnSpec id{"ID", "", 1, 1, true};
  const int t = create_table(*e, "T", {id, storage_test::text_col("NAME", 10), storage_test::integer_col("N"),
                                       storage_test::note_col("M")}, false);
  ASSERT_GE(t, 0);
  const TableLayout l = table_layout(*e, t);
  TableInfo info = table_info_load(*e, t);
  AppendStream a;
  open_append(*e, a, info);
  const char* names[] = {"Ann  ", "Bob", "Cy"};
  // ID runs 3, 2, 1 while N runs 10, 20, 30, so insertion order and key order are opposites. A
  // walk by ID must begin with Cy (ID 1), the row inserted last, which is what V4 checks.
  for (int i = 0; i < 3; ++i) {
    uint8_t row[kMaxRowLength];
    // The length is carried from call to call: row_init gives the starting length, row_store_chars
    // receives it, and row_with_slack returns the one insert_row must get. Column M is not set
    // here and keeps what row_init left.
    size_t len = row_init(l, row);
    wr32(row + l.columns[0].offset, uint32_t(3 - i));
    row_store_chars(*e, l, 1, row, len, names[i]);
    wr32(row + l.columns[2].offset, uint32_t(10 * (i + 1)));
    len = row_with_slack(l, row, len);
    insert_row(*e, info, a, row, len);
  }
  // The inserts work on the same info, so it is stored once the append stream is closed and before
  // the database is.
  close_append(*e, a);
  table_info_store(*e, info);
  close_database(*e);
}

TEST(RowPointers, StatusesAndWarningsOfSettingSteppingAndReading) {
  Scratch s;
  make_shop(s);
  std::string src = ".module\n" + lit("SHOP") + "        OPENDB 0\n" + kEnd;
  src += set_pointer("#1", "ST1", {"N"}, 1, "N > 10");   // N descending: Cy (30), then Bob (20)
  src += vars_from("#1", "V1", "NAME");
  src += step("#1", "ST2") + vars_from("#1", "V2", "NAME");
  // The pointer has two rows, Cy and Bob, and stands on Bob here. The next step passes the end
  // with 406, a further one gives 406 again, and a read from there assigns a null.
  src += step("#1", "ST3") + step("#1", "ST4") + vars_from("#1", "V3", "NAME");
  // A condition that no row meets is reported at once by SETPTR, as 2059; a pointer that was not
  // set, like #3 on the next line, gives 493 on stepping.
  src += set_pointer("#2", "ST5", {}, 0, "N > 100");
  src += step("#3", "ST6");
  // M is the note column, and sorting by it is refused with -5.
  src += set_pointer("#1", "ST7", {"M"}, 0, "");
  src += set_pointer("#3", "ST8", {"ID"}, 0, "") + vars_from("#3", "V4", "NAME");  // the key walk
  src += vars_from("#3", "V5", "NOSUCH");
  // SETPTR with just the pointer name pushed gives #3 up again: the step after it returns 493, as
  // before #3 was first set.
  src += lit("#3") + "        SETPTR 0, 0, none\n" + kEnd + step("#3", "ST9");
  src += vars_from("T", "V6", "NAME", "N = 10");
  src += step("#7", "ST10");
  // After CLOSEDB a step on #1 gives 493 too, the status of a pointer that is not set.
  src += "        CLOSEDB\n" + kEnd + step("#1", "ST11") + "        RET\n";
  assemble(s, src);
  const RunResult r = run_zent(s, "APP", {});
  ASSERT_EQ(r.exit_code, 0) << r.err << r.screen;
  const std::pair<const char*, const char*> want[] = {
      {"ST1", "INTEGER 0"},     {"V1", "TEXT Cy"},         {"ST2", "INTEGER 0"},   {"V2", "TEXT Bob"},
      {"ST3", "INTEGER 406"},   {"ST4", "INTEGER 406"},    {"ST5", "INTEGER 2059"}, {"ST6", "INTEGER 493"},
      {"ST7", "INTEGER -5"},    {"ST8", "INTEGER 0"},      {"V4", "TEXT Cy"},      {"ST9", "INTEGER 493"},
      {"V6", "TEXT Ann"},       {"ST10", "INTEGER 493"},   {"ST11", "INTEGER 493"},
  };
  for (const auto& [name, value] : want) EXPECT_EQ(var_line(r, name), value) << name << "\n" << r.vars;
  EXPECT_NE(var_line(r, "V3").find("-0-"), std::string::npos) << "after the end: the null of the column's type";
  EXPECT_EQ(var_line(r, "V5"), "") << "a column the table lacks assigns nothing";
  EXPECT_NE(r.screen.find("End-of-data encountered"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("No rows satisfy the WHERE clause"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("(-18)"), std::string::npos) << r.screen;
}

}  // namespace
}  // namespace zent::e2e
