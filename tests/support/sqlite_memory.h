// An in-memory SQLite database for differential tests: statements that must succeed, and
// query results as text rows ("-0-" for null, the engine's null text). Include only where
// the test program links sqlite3.
#pragma once
#include <sqlite3.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zent::test_support {

using Rows = std::vector<std::vector<std::string>>;

struct Sql {
  sqlite3* db = nullptr;
  Sql() { sqlite3_open(":memory:", &db); }
  ~Sql() { sqlite3_close(db); }
  Sql(const Sql&) = delete;
  Sql& operator=(const Sql&) = delete;
  void exec(const std::string& s) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, s.c_str(), nullptr, nullptr, &err), SQLITE_OK) << s << ": " << (err ? err : "");
  }
  // Each row's columns as text, "-0-" for null.
  Rows query(const std::string& s) {
    Rows out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, s.c_str(), -1, &st, nullptr), SQLITE_OK) << s << ": " << sqlite3_errmsg(db);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(st); ++i)
        row.push_back(sqlite3_column_type(st, i) == SQLITE_NULL
                          ? "-0-"
                          : reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
      out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
  }
};

}  // namespace zent::test_support
