// zdb export: every value of a database of every type, nulls and CP437 texts, as SQLite
// reads it back from the --sqlite file and as Python's csv module reads the --csv files.
#include <sqlite3.h>

#include <charconv>

#include "storage/rows/rows.h"
#include "zdb_fixture.h"

namespace zent::zdb_test {
namespace {

// Exports databases with zdb and compares what other readers get with known values. make_emp()
// stores rows that cover the column types, nulls and awkward characters, and expected_rows() gives
// the same rows with a type mark before each value. The SQLite test reads the file through
// query(), which writes the same marks, while the CSV test strips them and lets Python parse the
// files. The other tests cover stored fields out of range and targets that cannot be written. The
// database is closed before zdb runs.
class Export : public ZdbTest {
 protected:
  // EMP with a column of every type, ID and NAME keyed; the last row all null but its ID.
  void make_emp() {
    const int t = make_db_with(e(),
                               {keyed(integer_col("ID")), keyed(text_col("NAME", 10)), typed_col("PAY", 6),
                                typed_col("HIRED", 4), typed_col("AT", 5), typed_col("RATE", 2), typed_col("BIG", 7),
                                note_col("MEMO")},
                               "EMP");
    // The literal is split before the 5 because a hex escape takes every hex digit that follows,
    // so \x9c5 would be one escape. In CP437, 82 is é and 9C is the pound sign; expected_rows()
    // has them as UTF-8 C3 A9 and C2 A3.
    put_row(e(), t, {"3", "Smith", "1234.5", "07/04/88", "13:05:00", "1.5", "2.25", "caf\x82 \x9c" "5, \"q\"\r\nend"});
    put_row(e(), t, {"-7", "jo,nes", "-0.5", "12/31/99", "09:05:00", "0.1", "1000000.125", "tab\there"});
    // build_row() skips empty texts, which leaves those columns null.
    put_row(e(), t, {"2", "", "", "", "", "", "", ""});
    ASSERT_GE(create_table(e(), "EMPTY", {text_col("CODE", 3)}, false), 0);
  }
  // The values every reader must see, row by row: I: integer, R: real, T: text, NULL.
  static std::vector<std::vector<std::string>> expected_rows() {
    return {{"I:3", "T:Smith", "T:1234.50", "T:1988-07-04", "T:13:05:00", "R:1.5", "R:2.25",
             "T:caf\xC3\xA9 \xC2\xA3" "5, \"q\"\r\nend"},
            {"I:-7", "T:jo,nes", "T:-0.50", "T:1999-12-31", "T:09:05:00", "R:0.1", "R:1000000.125", "T:tab\there"},
            {"I:2", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}};
  }
};

std::string real_text(double v) {
  char buf[64];
  // Without a precision, to_chars gives the shortest text that reads back as the same double. So
  // 0.1 gives "0.1", while a 0.1 widened from single precision would give 0.10000000149011612 and
  // not match.
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Every row of a query, each value typed as expected_rows() writes it.
std::vector<std::vector<std::string>> query(sqlite3* db, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt* st = nullptr;
  // A failed prepare leaves st null: the loop is skipped, sqlite3_finalize() accepts the null, and
  // the caller gets no rows. The INDEXED BY query fails here if its index cannot be used.
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      // The type is asked before the value is fetched, since a fetch that converts the value
      // leaves its type undefined.
      switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL: row.push_back("NULL"); break;
        case SQLITE_INTEGER: row.push_back("I:" + std::to_string(sqlite3_column_int64(st, i))); break;
        case SQLITE_FLOAT: row.push_back("R:" + real_text(sqlite3_column_double(st, i))); break;
        default:
          row.push_back("T:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                           size_t(sqlite3_column_bytes(st, i))));
      }
    }
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  return rows;
}

TEST_F(Export, SqliteHoldsEveryValueWithItsTypeAndAnIndexPerKey) {
  make_emp();
  close_database(e());
  const std::string file = scratch() + "/out.sqlite";
  // The temporary stream closes at the end of the statement, so the old text is on disk before zdb
  // starts.
  std::ofstream(file) << "an older export, replaced whole";
  const ZdbRun r = zdb("export", {"--sqlite", file});
  ASSERT_EQ(r.status, 0) << said(r);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  EXPECT_EQ(query(db, "SELECT * FROM EMP ORDER BY rowid"), expected_rows());
  // SQLite derives a column's affinity from its declared type. The word TEXT in CURRENCY TEXT
  // keeps 1234.50 from turning into the number 1234.5. DATE and TIME give numeric affinity, but
  // 1988-07-04 does not read as a number and stays text.
  EXPECT_EQ(query(db, "SELECT name, type FROM pragma_table_info('EMP')"),
            (std::vector<std::vector<std::string>>{{"T:ID", "T:INTEGER"},
                                                   {"T:NAME", "T:TEXT"},
                                                   {"T:PAY", "T:CURRENCY TEXT"},
                                                   {"T:HIRED", "T:DATE"},
                                                   {"T:AT", "T:TIME"},
                                                   {"T:RATE", "T:REAL"},
                                                   {"T:BIG", "T:REAL"},
                                                   {"T:MEMO", "T:TEXT"}}));
  // The list is exact, so an index on a column without a key would fail it.
  EXPECT_EQ(query(db, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' ORDER BY name"),
            (std::vector<std::vector<std::string>>{{"T:EMP.ID", "T:EMP"}, {"T:EMP.NAME", "T:EMP"}}));
  EXPECT_EQ(query(db, "SELECT count(*) FROM EMPTY"), (std::vector<std::vector<std::string>>{{"I:0"}}));
  // The keyed columns are usable as such: a lookup through the index.
  EXPECT_EQ(query(db, "SELECT ID FROM EMP INDEXED BY \"EMP.NAME\" WHERE NAME = 'jo,nes'"),
            (std::vector<std::vector<std::string>>{{"I:-7"}}));
  sqlite3_close(db);
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

TEST_F(Export, CsvFilesReadBackThroughPythonsCsvModule) {
  make_emp();
  close_database(e());
  const std::string dir = scratch() + "/csv";
  const ZdbRun r = zdb("export", {"--csv", dir});
  ASSERT_EQ(r.status, 0) << said(r);
  // Each record as Python's csv module reads it, one JSON array a line.
  const std::string script = scratch() + "/read.py";
  // newline='' hands line ends to the csv module untouched, so the CR LF inside MEMO survives.
  // ensure_ascii=False prints é itself and not an escape.
  std::ofstream(script) << "import csv, json, sys\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                           "    for row in csv.reader(f):\n"
                           "        print(json.dumps(row, ensure_ascii=False))\n";
  const auto read_back = [&](const std::string& table) {
    const std::string out = scratch() + "/" + table + ".json";
    const std::string cmd = "python3 " + script + " " + dir + "/" + table + ".csv > " + out;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // One record is one line here, because json.dumps escapes the line breaks inside values.
    return lines_of(slurp(out));
  };
  // The csv module has no types: a value is its text, a null the empty field.
  std::vector<std::string> want{R"(["ID", "NAME", "PAY", "HIRED", "AT", "RATE", "BIG", "MEMO"])"};
  for (const auto& row : expected_rows()) {
    std::string line = "[";
    for (const std::string& v : row) {
      // substr(2) drops the type mark, so "I:3" becomes "3".
      std::string text = v == "NULL" ? "" : v.substr(2), json;
      for (char ch : text)
        json += ch == '"' ? "\\\"" : ch == '\r' ? "\\r" : ch == '\n' ? "\\n" : ch == '\t' ? "\\t" : std::string(1, ch);
      // At size 1 the line holds only "[", so the first value gets no comma before it.
      line += (line.size() > 1 ? ", \"" : "\"") + json + "\"";
    }
    want.push_back(line + "]");
  }
  EXPECT_EQ(read_back("EMP"), want);
  EXPECT_EQ(read_back("EMPTY"), (std::vector<std::string>{R"(["CODE"])"}));
  // Python reads a quoted empty field and a bare one alike, so the raw bytes are checked: ID 2,
  // then seven commas for the seven nulls.
  EXPECT_TRUE(contains(slurp(dir + "/EMP.csv"), "\r\n2,,,,,,,\r\n")) << slurp(dir + "/EMP.csv");
}

TEST_F(Export, AFieldNoValueOfItsTypeCanBeIsANullAndTheExportSaysSo) {
  const int t = make_db_with(e(), {integer_col("N"), typed_col("D", 4), typed_col("AT", 5)});
  const int32_t pos = put_row(e(), t, {"1", "07/04/88", "13:05:00"});
  put_row(e(), t, {"2", "12/31/99", "09:05:00"});
  const TableLayout l = table_layout(e(), t);
  close_database(e());
  Bytes f2 = read_file("DB2.QDX");
  // Positions count from 1, hence the - 1. The row's header comes before its data, and the column
  // offsets used below count from the data.
  uint8_t* data = f2.data() + pos - 1 + kRowHeaderSize;
  wr32(data + l.columns[1].offset, 0x7FFFFFF0);  // a day after 31 December 9999
  wr32(data + l.columns[2].offset, 90000);       // a time past midnight
  write_file("DB2.QDX", f2);
  const ZdbRun r = zdb("export", {"--csv", scratch() + "/csv"});
  EXPECT_EQ(r.status, 1) << said(r);
  EXPECT_TRUE(contains(r.err, "2 values that no value of their type can be were written as nulls")) << said(r);
  // Only the two bad fields become empty: N of the same row and the whole second row are kept,
  // although the exit status is 1.
  EXPECT_EQ(slurp(scratch() + "/csv/T.csv"), "N,D,AT\r\n1,,\r\n2,1999-12-31,09:05:00\r\n");
}

TEST_F(Export, TargetsThatCannotBeWrittenAreSaidToBeSo) {
  make_emp();
  close_database(e());
  std::filesystem::create_directories(scratch() + "/adir");
  std::ofstream(scratch() + "/afile") << "x";
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--sqlite", scratch() + "/adir"}, "/adir: Is a directory"},
      {{"--csv", scratch() + "/afile"}, "/afile: Not a directory"},
      {{"--sqlite", scratch() + "/nodir/x.sqlite"}, "x.sqlite"},
      {{"--csv", scratch() + "/nodir/csv"}, "/nodir/csv: No such file or directory"},
  };
  for (const auto& c : cases) {
    const ZdbRun r = zdb("export", c.args);
    EXPECT_EQ(r.status, 1) << c.args[1] << "\n" << said(r);
    EXPECT_TRUE(contains(r.err, c.says)) << c.says << "\n" << said(r);
  }
}

}  // namespace
}  // namespace zent::zdb_test
