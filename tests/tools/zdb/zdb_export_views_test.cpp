// zdb export of views (SQL views where SQL repeats them, else their rows through the view
// reader) and export beside other users: it waits for a command holding a table, and leaves
// a database that one user holds alone.
#include <sqlite3.h>

#include <future>

#include "selection/views/views.h"
#include "storage/locks/locks.h"
#include "zdb_fixture.h"

namespace zent::zdb_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every row of a query as texts ("NULL" for a null).
Rows query(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  Rows rows;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << "\n" << sql;
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(st); ++i)
      row.push_back(sqlite3_column_type(st, i) == SQLITE_NULL
                        ? "NULL"
                        : std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

class ExportViews : public ZdbTest {
 protected:
  void make_sales() {
    const int cust = make_db_with(e(), {keyed(integer_col("ID")), text_col("NAME", 10)}, "CUST");
    const int orders = create_table(e(), "ORDERS", {integer_col("NO"), integer_col("ID"), integer_col("AMT")}, false);
    ASSERT_GE(orders, 0);
    for (const auto& r : Rows{{"1", "Ann"}, {"2", "bob"}, {"", "Nil"}, {"5", "Eve"}}) put_row(e(), cust, r);
    for (const auto& r : Rows{{"10", "1", "5"}, {"11", "1", "7"}, {"12", "2", "9"}, {"13", "4", "1"}, {"14", "", "3"}})
      put_row(e(), orders, r);
    const std::vector<std::string> columns{"NAME", "ID", "NO", "AMT"};
    ASSERT_EQ(define_view(e(), "SALES", columns, {"CUST", "ORDERS"}, std::nullopt), 0);
    ASSERT_EQ(define_view(e(), "BIG", columns, {"CUST", "ORDERS"}, std::string_view("AMT > 6")), 0);
    ASSERT_GE(create_table(e(), "NAMES", {text_col("NAME", 10), integer_col("AGE")}, false), 0);
    ASSERT_EQ(define_view(e(), "BYNAME", {"NAME", "AGE", "ID"}, {"NAMES", "CUST"}, std::nullopt), 0);
    put_row(e(), table_index("NAMES"), {"BOB", "40"});
    close_database(e());
  }
  int table_index(const std::string& name) {
    int t = -1;
    find_table(e(), name, &t);
    return t;
  }
};

TEST_F(ExportViews, ViewsBecomeSqlViewsWhereSqlRepeatsThemElseTablesOfTheirRows) {
  make_sales();
  const std::string file = scratch() + "/out.sqlite";
  const ZdbRun r = zdb("export", {"--sqlite", file});
  ASSERT_EQ(r.status, 0) << said(r);
  EXPECT_EQ(query(file, "SELECT name, type FROM sqlite_master WHERE name IN ('SALES', 'BIG', 'BYNAME') ORDER BY name"),
            (Rows{{"BIG", "table"}, {"BYNAME", "table"}, {"SALES", "view"}}));
  // Joined on ID, two nulls equal, as the view reader joins.
  const Rows all{{"Ann", "1", "10", "5"}, {"Ann", "1", "11", "7"}, {"bob", "2", "12", "9"}, {"Nil", "NULL", "14", "3"}};
  EXPECT_EQ(query(file, "SELECT NAME, ID, NO, AMT FROM SALES ORDER BY NO"), all);
  EXPECT_EQ(query(file, "SELECT NAME, ID, NO, AMT FROM BIG ORDER BY NO"), (Rows{all[1], all[2]}));
  // A join on TEXT folds letters: its rows come from the reader.
  EXPECT_EQ(query(file, "SELECT upper(NAME), AGE, ID FROM BYNAME"), (Rows{{"BOB", "40", "2"}}));
  EXPECT_TRUE(contains(r.err, "view BIG written as a table of its rows: its condition")) << said(r);
  EXPECT_TRUE(contains(r.err, "view BYNAME written as a table of its rows: its tables are joined on column NAME"))
      << said(r);

  const ZdbRun csv = zdb("export", {"--csv", scratch() + "/csv"});
  ASSERT_EQ(csv.status, 0) << said(csv);
  EXPECT_EQ(slurp(scratch() + "/csv/SALES.csv"), "NAME,ID,NO,AMT\r\nAnn,1,10,5\r\nAnn,1,11,7\r\nbob,2,12,9\r\nNil,,14,3\r\n");
}

TEST_F(ExportViews, ExportWaitsForACommandThatHoldsATableAndLeavesADatabaseHeldAlone) {
  const int t = make_db_with(e(), {integer_col("N")});
  put_row(e(), t, {"1"});
  close_database(e());
  auto other = storage_test::make_engine(dir);
  other->values.settings.multi_user = true;
  ASSERT_EQ(open_database(*other, "DB", false), 0);
  ASSERT_TRUE(other->storage.multi_user);
  // Another user's APPEND has the table; its row is written only after zdb has started.
  ASSERT_EQ(begin_command(*other, "APPEND", false), 0);
  ASSERT_EQ(lock_table(*other, "APPEND", t), 0);
  end_command(*other);
  const std::string csv = scratch() + "/csv";
  auto run = std::async(std::launch::async, [&] { return zdb("export", {"--csv", csv}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  put_row(*other, t, {"2"});
  release_all(*other);
  const ZdbRun r = run.get();
  ASSERT_EQ(r.status, 0) << said(r);
  EXPECT_EQ(slurp(csv + "/T.csv"), "N\r\n1\r\n2\r\n") << "the export read the table after the command";
  close_database(*other);

  // One user alone: its files are held exclusively and may be mid-write.
  auto alone = storage_test::make_engine(dir);
  ASSERT_EQ(open_database(*alone, "DB", false), 0);
  const ZdbRun busy = zdb("export", {"--csv", scratch() + "/csv2"});
  EXPECT_EQ(busy.status, 1) << said(busy);
  EXPECT_TRUE(contains(busy.err, "another user keeps the database busy")) << said(busy);
  EXPECT_FALSE(std::filesystem::exists(scratch() + "/csv2/T.csv"));
  close_database(*alone);
}

}  // namespace
}  // namespace zent::zdb_test
