// zdb catalog, rows and key on databases made by the storage layer, and its answers to names
// that do not lead to a database.
#include <sys/stat.h>

#include "tests/tools/zdb/zdb_fixture.h"
#include "values/settings.h"

namespace zent::zdb_test {
namespace {

// Runs zdb on small databases and compares its listings with known text. The engine writes and
// closes a database, then zdb reads the files as a separate process. Listings go to stdout and
// complaints to stderr, and the exit status tells damaged or unreachable files (1) from requests
// that cannot be met as given (2). make_emp() supplies the rows for several tests; others build
// their own table, and one patches the data file on disk.
class Listing : public ZdbTest {
 protected:
  // EMP with a column of every type, ID and NAME keyed; three rows, the last all null.
  void make_emp() {
    const int t = make_db_with(e(),
                               {keyed(integer_col("ID")), keyed(text_col("NAME", 10)), typed_col("PAY", 6),
                                typed_col("HIRED", 4), typed_col("AT", 5), typed_col("RATE", 2), typed_col("BIG", 7),
                                note_col("MEMO")},
                               "EMP");
    put_row(e(), t, {"3", "Smith", "1234.5", "07/04/88", "13:05:00", "1.5", "2.25", "hello world"});
    put_row(e(), t, {"1", "jones", "-0.5", "12/31/99", "09:05:00", "0", "1000000", "tab\there"});
    put_row(e(), t, {"2", "", "", "", "", "", "", ""});
  }
};

TEST_F(Listing, CatalogShowsTablesColumnsKeysCountsAndSettings) {
  make_emp();
  ASSERT_GE(create_table(e(), "DEPT", {text_col("CODE", 3), keyed(typed_col("SINCE", 4))}, false), 0);
  close_database(e());
  const ZdbRun r = zdb("catalog");
  ASSERT_EQ(r.status, 0) << said(r);
  EXPECT_EQ(r.err, "");
  // The numbers hang together. Offsets count two-byte words, so the 10 bytes of NAME at 3 put PAY
  // at 8, and TEXT 3 takes 4 bytes. The three keys have roots 1, 3 and 5 in a file of 6 blocks,
  // and 6 * 512 is the key end of 3072.
  for (const char* line :
       {"  file 1: DB1.QDX, ", "data end 222, key end 3072 (6 blocks)", "2 tables, 10 columns, owner password none",
        "table EMP: 3 rows, row size 2049 (1 NOTE column, rows of varying length), first row 1, last row 153",
        "  1    ID        INTEGER                 4      1  root 1",
        "  2    NAME      TEXT 10                10      3  root 3",
        "  3    PAY       CURRENCY                8      8  -",
        "  8    MEMO      NOTE                    4     22  -",
        "table DEPT: 0 rows, row size 4 words (8 bytes), first row 0, last row 0",
        "  1    CODE      TEXT 3                  4      1  -",
        "  2    SINCE     DATE                    4      3  root 5",
        "  DATE FORMAT \"MM/DD/YY\", DATE SEQUENCE MDY", "  CURRENCY \"$\" PREFIX 2 decimals, punctuation B"})
    EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;
}

TEST_F(Listing, RowsAreShownInTheDisplayFormatsOneLineEach) {
  make_emp();
  close_database(e());
  const ZdbRun r = zdb("rows", {"emp"});
  ASSERT_EQ(r.status, 0) << said(r);
  // The tab inside MEMO is printed as a backslash and a t, since a real one would split the field.
  // Unlike in the export, the time 09:05:00 shows a blank for its leading zero.
  EXPECT_EQ(lines_of(r.out),
            (std::vector<std::string>{
                "# table EMP: 3 live rows (row count 3)",
                "POSITION\tID\tNAME\tPAY\tHIRED\tAT\tRATE\tBIG\tMEMO",
                "1\t3\tSmith\t$1,234.50\t07/04/88\t13:05:00\t1.5\t2.25\thello world",
                "79\t1\tjones\t-$0.50\t12/31/99\t 9:05:00\t0\t1000000\ttab\\there",
                "153\t2\t-0-\t-0-\t-0-\t-0-\t-0-\t-0-\t-0-",
            }));
}

TEST_F(Listing, RowsFollowTheSettingsStoredInTheDatabase) {
  make_emp();
  e().values.fmt.date_picture = "DD.MM.YYYY";
  set_null_text(e(), "nil");
  // zdb is another process and can learn these settings only from the database. The bits mark the
  // two as changed before the close.
  e().values.settings.changed |= kStoredDateFormat | kStoredNull;
  close_database(e());
  const ZdbRun r = zdb("rows", {"EMP"});
  ASSERT_EQ(r.status, 0) << said(r);
  const auto lines = lines_of(r.out);
  // Two heading lines and three rows. This is an ASSERT because the lines are indexed below.
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_TRUE(contains(lines[2], "\t04.07.1988\t")) << lines[2];
  EXPECT_EQ(lines[4], "153\t2\tnil\tnil\tnil\tnil\tnil\tnil\tnil");
}

TEST_F(Listing, KeyIsWalkedInKeyOrderWithChainsInInsertionOrder) {
  const int t = make_db_with(e(), {keyed(integer_col("N")), text_col("S", 4)});
  const int32_t a = put_row(e(), t, {"20", "a"});
  const int32_t b = put_row(e(), t, {"-5", "b"});
  const int32_t c = put_row(e(), t, {"20", "c"});
  const int32_t d = put_row(e(), t, {"7", "d"});
  const int32_t f = put_row(e(), t, {"20", "f"});
  drop_row(e(), t, c);  // leaves the chain of 20 with a deleted record
  close_database(e());
  const ZdbRun r = zdb("key", {"t", "#1"});
  ASSERT_EQ(r.status, 0) << said(r);
  // KEY shows the stored bytes, low byte first: -5 is FFFFFFFB and prints as FBFFFFFF, 20 is 14 in
  // hex. The order is that of signed values, so -5 comes before 7. Of the three rows with 20, the
  // deleted one is left out and the other two keep the order they were added in.
  EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{
                                 "# key of N in T: root 1, 0 inner levels, 1 node, 4 rows",
                                 "KEY\tPOSITION\tN",
                                 "FBFFFFFF\t" + std::to_string(b) + "\t-5",
                                 "07000000\t" + std::to_string(d) + "\t7",
                                 "14000000\t" + std::to_string(a) + "\t20",
                                 "14000000\t" + std::to_string(f) + "\t20",
                             }));
}

TEST_F(Listing, ADamagedChainListsTheRowsBeforeTheDamageAndExitsOne) {
  const int t = make_db_with(e(), {integer_col("N")});
  const int32_t a = put_row(e(), t, {"1"});
  const int32_t b = put_row(e(), t, {"2"});
  put_row(e(), t, {"3"});
  close_database(e());
  Bytes f2 = read_file("DB2.QDX");
  // Positions count from 1, so the record of the second row starts at b - 1. Its first four bytes
  // link to the next row, and 0 ends the chain there. The stored row count remains 3, so the
  // listing shows 2 live rows against it.
  wr32(f2.data() + b - 1, 0);  // the chain ends at the second row
  write_file("DB2.QDX", f2);
  const ZdbRun r = zdb("rows", {"T"});
  EXPECT_EQ(r.status, 1) << said(r);
  EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{"# table T: 2 live rows (row count 3)", "POSITION\tN",
                                                       std::to_string(a) + "\t1", std::to_string(b) + "\t2"}));
  EXPECT_TRUE(contains(r.err, "zdb: damage: table T: the chain ends at " + std::to_string(b))) << said(r);
}

TEST_F(Listing, TheDatabaseIsNamedByItsStemOrItsFirstFileInAnyCase) {
  make_db_with(e(), {integer_col("N")});
  close_database(e());
  for (const std::string& name : {path("DB"), path("db"), path("Db1.qdx"), path("DB1.QDX")}) {
    // run_zdb() is called directly because zdb() always passes path("db") as the name.
    const ZdbRun r = run_zdb({"check", name}, scratch());
    EXPECT_EQ(r.status, 0) << name << "\n" << said(r);
    EXPECT_TRUE(contains(r.out, "sound")) << name << "\n" << said(r);
  }
}

TEST_F(Listing, NamesThatLeadNowhereAreToldApart) {
  make_emp();
  close_database(e());
  struct Case {
    std::vector<std::string> args;
    // 1 when the database itself cannot be reached, 2 when the command, its arguments, the table
    // or the column is wrong.
    int status;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"check", path("nodb")}, 1, "there is no file nodb1.qdx"},
      {{"check", dir + "/missing/db"}, 1, "no directory"},
      {{"rows", path("db"), "NOSUCH"}, 2, "no table NOSUCH"},
      {{"key", path("db"), "EMP", "PAY"}, 2, "has no key"},
      {{"key", path("db"), "EMP", "#9"}, 2, "has no column #9"},
      {{"frobnicate", path("db")}, 2, "unknown command frobnicate (zdb --help shows the usage)"},
      {{"rows", path("db")}, 2, "wrong number of arguments for rows (zdb --help"},
      {{"export", path("db"), "--json", "x"}, 2, "export needs --sqlite FILE or --csv DIR"},
  };
  for (const Case& c : cases) {
    const ZdbRun r = run_zdb(c.args, scratch());
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << "\n" << said(r);
    EXPECT_TRUE(contains(r.err, c.says)) << c.says << "\n" << said(r);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Listing, AnUnreadableFileIsSaidToBeSo) {
  // Root passes permission checks, so a mode of 0 would not keep zdb from reading the file.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  make_db_with(e(), {integer_col("N")});
  close_database(e());
  ASSERT_EQ(chmod(path("DB2.QDX").c_str(), 0), 0);
  const ZdbRun r = zdb("check");
  // The mode is put back right after the run, so the file is readable again whatever the checks
  // below find.
  chmod(path("DB2.QDX").c_str(), 0644);
  EXPECT_EQ(r.status, 1) << said(r);
  EXPECT_TRUE(contains(r.err, "DB2.QDX: Permission denied")) << said(r);
}

}  // namespace
}  // namespace zent::zdb_test
