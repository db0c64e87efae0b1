// REMOVE, REDEFINE, RENAME, PACK and RELOAD run by the real zent with the project's message
// file: each command's refusals with the text the screen shows, and its completion lines.
#include <gtest/gtest.h>

#include <string>

#include "selection/views/views.h"
#include "tests/support/harness.h"
#include "tests/support/storage_fixture.h"

namespace zent::e2e {
namespace {

std::string lit(const std::string& text) { return "        LIT text \"" + text + "\"\n"; }
std::string num(int n) { return "        LIT integer " + std::to_string(n) + "\n"; }
const std::string kEnd = "        STEND\n";

// Rows of INTEGER values for the first columns of the table (-1: the column left null).
void add_rows(Engine& e, int table, const std::vector<std::vector<int32_t>>& rows) {
  const TableLayout l = table_layout(e, table);
  TableInfo info = table_info_load(e, table);
  AppendStream a;
  open_append(e, a, info);
  for (const std::vector<int32_t>& values : rows) {
    uint8_t row[kMaxRowLength];
    // row_init runs first, so a column that gets no value below stays null; it also gives the
    // length insert_row needs.
    size_t len = row_init(l, row);
    // Values go to columns by position and are written as 32-bit integers, so a TEXT column must
    // be given -1. The list may be shorter than the table: T's rows give three values and leave
    // out TWICE.
    for (size_t i = 0; i < values.size(); ++i)
      if (values[i] >= 0) wr32(row + l.columns[i].offset, uint32_t(values[i]));
    insert_row(e, info, a, row, len);
  }
  // The stream is closed before the table info is stored, since open_append and insert_row both
  // work with that same in-memory info; storing it last lets a later open find the rows.
  close_append(e, a);
  table_info_store(e, info);
}

// DB: T (ID, NAME TEXT 10, N, TWICE = N * 2) with 3 rows, U (ID, N) with 2, W (C) alone,
// Y (D DATE, TWICE), the view V (ID, NAME) of T. EMPTY: a database without tables.
void make_databases(const Scratch& s) {
  using storage_test::integer_col;
  std::unique_ptr<Engine> e = storage_test::make_engine(s.dir());
  // A failed ASSERT in this void helper returns from the helper alone; the calling test still goes
  // on.
  ASSERT_TRUE(e);
  ASSERT_EQ(create_database(*e, "DB"), 0);
  // T carries most of the refusals: TWICE reads N, so N cannot be removed or redefined, and the
  // view below uses NAME, which blocks removing or renaming that column and removing T.
  const int t = create_table(*e, "T",
                             {integer_col("ID"), storage_test::text_col("NAME", 10), integer_col("N"),
                              ColumnSpec{"TWICE", "N * 2", 0, 1, false}},
                             false);
  const int u = create_table(*e, "U", {integer_col("ID"), integer_col("N")}, false);
  ASSERT_GE(create_table(*e, "W", {integer_col("C")}, false), 0);
  // This TWICE is a plain INTEGER column that shares its name with T's computed one, which is what
  // makes renaming N in T a refusal. D has type 4, the DATE of the conversion message.
  ASSERT_GE(create_table(*e, "Y", {storage_test::typed_col("D", 4), integer_col("TWICE")}, false), 0);
  ASSERT_GE(t, 0);
  ASSERT_GE(u, 0);
  // The first row is ID 1, NAME null, N 5. The three rows here and the two of U are the counts the
  // PACK and RELOAD lines show later.
  add_rows(*e, t, {{1, -1, 5}, {2, -1, 6}, {3, -1, 7}});
  add_rows(*e, u, {{1, 10}, {2, 20}});
  ASSERT_EQ(define_view(*e, "V", {"ID", "NAME"}, {"T"}, std::nullopt), 0);
  close_database(*e);
  ASSERT_EQ(create_database(*e, "EMPTY"), 0);
  close_database(*e);
}

// Builds one program from the body, which must end its own statements, then compiles the message
// file into the same directory so that the screen shows message texts. CLOSEDB is added even when
// the body opens no database.
RunResult run(const Scratch& s, const std::string& body) {
  assemble(s, ".module\n" + body + "        CLOSEDB\n" + kEnd + "        RET\n");
  const std::string bin = ZENT_BIN_DIR;
  const RunResult m = run_command({bin + "/zmsg", std::string(ZENT_SOURCE_DIR) + "/messages/zent.msgs", "APP.MSG"},
                                  s.dir());
  // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
  EXPECT_EQ(m.exit_code, 0) << m.err;
  return run_zent(s, "APP", {});
}

// One refusal to provoke. The statement is written without its STEND, which expect_refusals adds,
// and the shown text must run to the end of its screen line, though other text may stand before
// it.
struct Case {
  const char* what;
  std::string statement;
  const char* shown;  // a line of the screen
};

// Each statement runs on fresh databases, its message checked as the screen shows it; the
// refused command leaves every file as it was.
void expect_refusals(const std::string& open, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch s;
    make_databases(s);
    // Joins the contents of the three files of both databases into one string, with a mark between
    // them to keep each file's part apart.
    const auto files = [&] {
      std::string all;
      for (const char* f : {"DB1.qdx", "DB2.qdx", "DB3.qdx", "EMPTY1.qdx", "EMPTY2.qdx", "EMPTY3.qdx"}) all += s.read(f) + "|";
      return all;
    };
    // Taken after make_databases has closed both databases and before the program runs, so opening
    // and closing the database must leave the files unchanged as well, not just the refused
    // command.
    const std::string before = files();
    const RunResult r = run(s, open + c.statement + kEnd);
    // A refusal does not end the program with an error code. If this fails, the remaining cases of
    // the list are skipped.
    ASSERT_EQ(r.exit_code, 0) << r.err << r.screen;
    EXPECT_NE(r.screen.find(std::string(c.shown) + "\n"), std::string::npos) << r.screen;
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not the binary
    // contents of six files.
    EXPECT_TRUE(files() == before) << "the files changed";
  }
}

// Built from kEnd when the program starts, so it must stay below kEnd: strings in one source file
// are initialised in the order they are defined.
const std::string kOpenDb = lit("DB") + "        OPENDB 0\n" + kEnd;

// The operand picks what to remove: 0 a column, 1 a form, 2 a report, 3 a rule by its number, 4 a
// table, 5 a view. For a column the column name is pushed first and the table last.
TEST(MaintenanceE2e, RemoveRefusals) {
  expect_refusals(kOpenDb, {
      {"a column of a view", lit("NAME") + lit("V") + "        REMOVE 0\n", "V is a view; this command needs a table"},
      {"a column a computed column reads", lit("N") + lit("T") + "        REMOVE 0\n",
       "Computed columns use this column; it cannot be removed"},
      {"the only column", lit("C") + lit("W") + "        REMOVE 0\n", "The only column of a table cannot be removed"},
      {"a column a view uses", lit("NAME") + lit("T") + "        REMOVE 0\n",
       "A view uses this column; it cannot be removed"},
      {"a missing column", lit("ZZ") + lit("T") + "        REMOVE 0\n", "The column is not in the table"},
      {"a view as a table", lit("V") + "        REMOVE 4\n", "V is a view, not a table"},
      {"a table a view uses", lit("T") + "        REMOVE 4\n", "A view uses this table; it cannot be removed"},
      {"a missing table", lit("NOPE") + "        REMOVE 4\n", "Table NOPE does not exist"},
      {"a table as a view", lit("T") + "        REMOVE 5\n", "T is a table, not a view"},
      {"a missing view", lit("NOPE") + "        REMOVE 5\n", "Table NOPE does not exist"},
      {"a form without FORMS", lit("F") + "        REMOVE 1\n", "The database has no forms"},
      {"a report without REPORTS", lit("R") + "        REMOVE 2\n", "Table REPORTS does not exist"},
      {"a rule without RULES", num(1) + "        REMOVE 3\n", "Table RULES does not exist"},
  });
  // Needs the EMPTY database, as DB already holds a view.
  expect_refusals(lit("EMPTY") + "        OPENDB 0\n" + kEnd,
                  {{"a view without VIEWS", lit("V") + "        REMOVE 5\n", "Table VIEWS does not exist"}});
  // With no opening statement the command is the program's first one and finds no open database.
  expect_refusals("", {{"no database", lit("T") + "        REMOVE 4\n", "No database is open"}});
}

// The low four bits of the operand are the new type, 6 being CURRENCY. 0x13 is 0x10 + 3, so a
// length is pushed before the column; 0x21 is 0x20 + 1, so the second entry holds a new name. The
// lengths 0 and 1501 lie just outside the two ends of the allowed range, and they use W because no
// other table or view shares its column C.
TEST(MaintenanceE2e, RedefineRefusals) {
  // In push order: the table, the expression entry (empty: none), a length with bit 4, the column.
  expect_refusals(kOpenDb, {
      {"a missing table", lit("NOPE") + lit("") + lit("N") + "        REDEFINE 1\n", "Table NOPE does not exist"},
      {"a missing column", lit("T") + lit("") + lit("ZZ") + "        REDEFINE 1\n", "The column is not in the table"},
      {"a column a computed column reads", lit("T") + lit("") + lit("N") + "        REDEFINE 2\n",
       "Computed columns use this column; it cannot be redefined"},
      {"a name another table shares", lit("U") + lit("") + num(4) + lit("ID") + "        REDEFINE 0x13\n",
       "Column ID is used elsewhere with another type or length"},
      {"a new name with another type", lit("W") + lit("NAME") + lit("C") + "        REDEFINE 0x21\n",
       "Column NAME is used elsewhere with another type or length"},
      {"a length of 0", lit("W") + lit("") + num(0) + lit("C") + "        REDEFINE 0x13\n",
       "A length must lie between 1 and 1500"},
      {"a length of 1501", lit("W") + lit("") + num(1501) + lit("C") + "        REDEFINE 0x13\n",
       "A length must lie between 1 and 1500"},
      {"a type the values cannot take", lit("Y") + lit("") + lit("D") + "        REDEFINE 6\n",
       "Values of type DATE cannot be converted to type CURRENCY"},
  });
}

// Operand 1 renames a column in every table, 2 in one table, 3 a form, 4 a report, 5 a table, 6 a
// view. N of T is refused under form 2 because TWICE reads it and Y has a TWICE too; N of U has no
// such reader, so there the clash with the TEXT column NAME is what is reported.
TEST(MaintenanceE2e, RenameRefusals) {
  // Old name below, new name on top; form 2 takes the table below both.
  expect_refusals(kOpenDb, {
      {"a column no table has", lit("ZZ") + lit("YY") + "        RENAME 1\n", "Column ZZ is not in the table"},
      {"a column a view uses", lit("T") + lit("NAME") + lit("LABEL") + "        RENAME 2\n",
       "The column is used by a view and cannot be renamed"},
      {"a column whose computed reader has a namesake", lit("T") + lit("N") + lit("M") + "        RENAME 2\n",
       "A computed column that uses this column is also used by another table"},
      {"a column the table lacks", lit("U") + lit("ZZ") + lit("YY") + "        RENAME 2\n",
       "The column is not in the table"},
      {"a new name used with another type", lit("U") + lit("N") + lit("NAME") + "        RENAME 2\n",
       "Column NAME is used elsewhere with another type, length or expression"},
      {"in every table, a new name used with another type", lit("N") + lit("NAME") + "        RENAME 1\n",
       "Column NAME is used elsewhere with another type, length or expression"},
      {"a table to a name in use", lit("U") + lit("W") + "        RENAME 5\n", "The name W is already in use"},
      {"a missing table", lit("NOPE") + lit("NEW") + "        RENAME 5\n", "Table NOPE does not exist"},
      {"a view to a name in use", lit("V") + lit("T") + "        RENAME 6\n", "The name T is already in use"},
      {"a form without FORMS", lit("F") + lit("G") + "        RENAME 3\n", "The database has no forms"},
      {"a report without REPORTS", lit("R") + lit("S") + "        RENAME 4\n", "The database has no reports"},
  });
}

// The cases fall into three groups by the state they need: a database without tables, DB opened
// normally, and DB opened after multi-user mode was set. That last SET must stay ahead of kOpenDb,
// and PACK is then refused even for EMPTY, which is not the open database.
TEST(MaintenanceE2e, PackAndReloadRefusals) {
  expect_refusals(lit("EMPTY") + "        OPENDB 0\n" + kEnd, {
      {"PACK without tables", "        PACK 0\n", "The database has no tables"},
      {"RELOAD without tables", lit("COPY") + "        RELOAD\n", "The database has no tables"},
  });
  expect_refusals(kOpenDb, {
      {"RELOAD to the open database", lit("DB") + "        RELOAD\n", "The new database already exists or is the open one"},
      {"RELOAD to an existing database", lit("EMPTY") + "        RELOAD\n",
       "The new database already exists or is the open one"},
      {"RELOAD to a name no database can have", lit("A*B") + "        RELOAD\n", "Invalid database or file name"},
  });
  // Multi-user mode (SET group 2 item 8 on) takes effect at the next open.
  expect_refusals("        SET 80\n" + kEnd + kOpenDb, {
      {"PACK shared", "        PACK 0\n", "PACK cannot run while the database is shared by several users"},
      {"PACK of a named database, shared", lit("EMPTY") + "        PACK 1\n",
       "PACK cannot run while the database is shared by several users"},
  });
}

// The commands done, with their lines, and what a later statement finds.
TEST(MaintenanceE2e, EachCommandCompletesWithItsLines) {
  // The statements form a chain, each using the names the earlier ones left, so their order
  // matters: U loses N, its ID becomes KEY, the table becomes UU, and KEY becomes AMOUNT.
  Scratch s;
  make_databases(s);
  std::string p = kOpenDb;
  // Allowed here although the same column of T is refused, since no computed column of U reads it.
  p += lit("N") + lit("U") + "        REMOVE 0\n" + kEnd;                  // U keeps ID
  // Form 1 accepts ID although the view V has it, and the line expected below counts two tables, T
  // and U.
  p += lit("ID") + lit("KEY") + "        RENAME 1\n" + kEnd;             // in T and U
  p += lit("U") + lit("UU") + "        RENAME 5\n" + kEnd;
  // 0x26 is 0x20 + 6, a new name and type CURRENCY. The new name is needed because T still has an
  // INTEGER column KEY, and a name shared between tables must keep one type.
  p += lit("UU") + lit("AMOUNT") + lit("KEY") + "        REDEFINE 0x26\n" + kEnd;  // CURRENCY
  p += lit("W") + "        REMOVE 4\n" + kEnd;  // no line of its own
  p += "        PACK 0\n" + kEnd;
  p += lit("COPY") + "        RELOAD\n" + kEnd;
  // Sums the converted column, which shows that a later statement finds the table and the column
  // under their new names.
  p += lit("S1") + lit("AMOUNT") + lit("UU") + "        STATS 0xA5, none\n" + kEnd;
  const RunResult r = run(s, p);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.screen;
  // The commands' own lines in their order; PACK and RELOAD also name the system tables.
  const std::string in_order[] = {" REMOVE command complete", "Column ID renamed to KEY in 2 table(s)",
                                  "Table U renamed to UU", " REDEFINE command complete", "Reloading data for T"};
  // Each search starts where the previous line was found, so the lines must come in this order,
  // but others may stand between them.
  size_t at = 0;
  for (const std::string& line : in_order) {
    const size_t found = r.screen.find(line + "\n", at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << r.screen;
    at = found;
  }
  // W must not be expected here, as it was removed before PACK. The view has no rows of its own
  // and shows N/A, and Y was never filled.
  const std::string anywhere[] = {"T        packed,          3 rows", "UU       packed,          2 rows",
                                  "Y        packed,          0 rows", "V        packed,     N/A    rows",
                                  "3 rows reloaded", "Reloading data for UU", "2 rows reloaded"};
  for (const std::string& line : anywhere) EXPECT_NE(r.screen.find(line + "\n"), std::string::npos) << line << "\n" << r.screen;
  // Only the type is compared, the eight letters of CURRENCY, not the amount or its format.
  EXPECT_EQ(var_line(r, "S1").substr(0, 8), "CURRENCY") << r.vars;
  // Covers the steps whose success prints nothing to look for, such as removing W.
  EXPECT_EQ(r.screen.find("Error"), std::string::npos) << r.screen;
}

}  // namespace
}  // namespace zent::e2e
