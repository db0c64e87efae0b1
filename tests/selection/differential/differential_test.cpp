// Random tables and random conditions and sorts: every selection through the key path, through
// a forced scan, and (where SQLite is at hand) through SQLite with the same meaning written in
// SQL. Row sets must agree, and orders wherever the sort is total.
#include <algorithm>
#include <random>
#include <sstream>

#include "selection/cond_run.h"
#include "selection/selection.h"
#include "tests/selection/select_fixture.h"
#include "values/variables.h"
#ifdef ZENT_TEST_SQLITE
#include <sqlite3.h>
#endif

namespace zent::storage_test {
namespace {

// Columns: K INTEGER (the row's serial, unique), I INTEGER, T TEXT 4, R REAL, N INTEGER.
struct GenRow {
  int k;
  // A set flag overrides the value generated beside it: make_table then gives the engine an empty
  // text and SQLite a NULL.
  bool i_null, t_null, r_null, n_null;
  int i, n;
  std::string t;
  double r;
};

// Both texts must describe the same condition, so whatever extends one has to extend the other in
// the same step.
struct Generated {
  std::string zent, sql;
};

// The seed fixes the whole sequence of draws. Adding, removing or reordering a draw changes every
// table and condition generated after it, although a reported seed still reproduces a failure with
// unchanged code.
class Gen {
 public:
  explicit Gen(uint32_t seed) : rng_(seed) {}
  // The result lies in 0 to n - 1; n must be positive, since a remainder by zero is undefined.
  int below(int n) { return int(rng_() % uint32_t(n)); }
  bool chance(int percent) { return below(100) < percent; }

  std::string text() {
    // Two letters in two cases keep the texts few: ignoring case there are 2 + 4 + 8 = 14, so
    // equal values and case-only differences turn up often.
    static const char letters[] = "abAB";
    std::string s;
    const int n = 1 + below(3);
    for (int i = 0; i < n; ++i) s += letters[below(4)];
    return s;
  }
  std::string pattern() {
    std::string s = text();
    // Half of the patterns get one wildcard in place of a letter, so "aB" may become "*B" or "a?";
    // the rest stay plain texts.
    if (chance(50)) s[size_t(below(int(s.size())))] = chance(50) ? '*' : '?';
    return s;
  }
  static std::string upper(std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
  }

  // One term, its zent text and its SQL with the same two-valued meaning.
  Generated term(int depth) {
    // Inside parentheses the draw stops at 8, which leaves out the default branch. Nesting
    // therefore ends after one level and the recursion between term and condition is bounded.
    const int kind = below(depth > 0 ? 9 : 10);
    static const char* ops[] = {"=", "<>", ">", ">=", "<", "<="};
    const std::string op = ops[below(6)];
    auto cmp = [&](const std::string& col, const std::string& z, const std::string& s) {
      if (op == "<>") return Generated{col + " <> " + z, "(" + col + " IS NULL OR " + col + " <> " + s + ")"};
      return Generated{col + " " + op + " " + z, "(" + col + " IS NOT NULL AND " + col + " " + op + " " + s + ")"};
    };
    switch (kind) {
      case 0: {
        const int c = below(8) - 1;
        return cmp("I", std::to_string(c), std::to_string(c));
      }
      case 1: {
        // Halves are exact in binary, so a decimal text such as 2.5 gives the same number on both
        // sides and equality is dependable.
        const double c = below(10) / 2.0;
        std::ostringstream o;
        o << c;
        return cmp("R", o.str(), o.str());
      }
      case 2: {
        // Only = and <> take patterns. GLOB respects case, so both the column and the pattern are
        // put in capitals; the ordering operators below get plain text instead.
        if (op == "=" || op == "<>") {
          const std::string p = pattern();
          const std::string glob = "upper(T) GLOB '" + upper(p) + "'";
          if (op == "=") return {"T = " + p, "(T IS NOT NULL AND " + glob + ")"};
          return {"T <> " + p, "(T IS NULL OR NOT " + glob + ")"};
        }
        const std::string c = text();
        return {"T " + op + " " + c, "(T IS NOT NULL AND upper(T) " + op + " '" + upper(c) + "')"};
      }
      case 3: {
        // The upper bound is a plus 0 to 3, so the range is never reversed and may be a single
        // value.
        const int a = below(7) - 1, b = a + below(4);
        const std::string col = chance(50) ? "I" : "N";
        return {col + " BETWEEN " + std::to_string(a) + " AND " + std::to_string(b),
                "(" + col + " IS NOT NULL AND " + col + " BETWEEN " + std::to_string(a) + " AND " + std::to_string(b) + ")"};
      }
      case 4: {
        static const char* cols[] = {"I", "T", "R", "N"};
        const std::string col = cols[below(4)];
        if (chance(50)) return {col + " IS NULL", col + " IS NULL"};
        return {col + " EXISTS", col + " IS NOT NULL"};
      }
      case 5: {
        std::string z, s;
        const int n = 1 + below(3);
        for (int i = 0; i < n; ++i) {
          const int v = below(7) - 1;
          z += (i ? ", " : "") + std::to_string(v);
          s += (i ? ", " : "") + std::to_string(v);
        }
        if (chance(50)) return {"I IN (" + z + ")", "(I IS NOT NULL AND I IN (" + s + "))"};
        return {"I NOT IN (" + z + ")", "(I IS NULL OR I NOT IN (" + s + "))"};
      }
      case 6: {
        const std::string a = text(), b = text();
        return {"T IN (" + a + ", " + b + ")", "(T IS NOT NULL AND upper(T) IN ('" + upper(a) + "', '" + upper(b) + "'))"};
      }
      case 7: {
        // A sub-select over the same table; its values hold nulls too.
        const int c = below(6);
        const std::string where = "N > " + std::to_string(c);
        const std::string sub = "SELECT I FROM T WHERE N IS NOT NULL AND N > " + std::to_string(c);
        const std::string in = "((I IS NOT NULL AND I IN (" + sub + " AND I IS NOT NULL)) OR (I IS NULL AND EXISTS (" +
                               sub + " AND I IS NULL)))";
        if (chance(50)) return {"I IN (SELECT I FROM T WHERE " + where + ")", in};
        return {"I NOT IN (SELECT I FROM T WHERE " + where + ")", "NOT " + in};
      }
      case 8: {
        const int c = below(6);
        return cmp("N", std::to_string(c), std::to_string(c));
      }
      default: {
        const Generated inner = condition(depth + 1);
        return {"(" + inner.zent + ")", "(" + inner.sql + ")"};
      }
    }
  }

  // Terms joined left to right with equal precedence.
  Generated condition(int depth = 0) {
    Generated g = term(depth);
    if (chance(15)) g = {"NOT " + g.zent, "(NOT " + g.sql + ")"};
    const int more = below(depth > 0 ? 2 : 4);
    static const char* conns[] = {"AND", "OR", "AND NOT", "OR NOT"};
    for (int i = 0; i < more; ++i) {
      // AND is chosen two times in three; otherwise the index is 1 to 3, one of the other
      // connectives.
      const std::string c = conns[below(3) == 0 ? 1 + below(3) : 0];
      const Generated t = term(depth);
      // The SQL brackets everything so far because its AND binds tighter than OR. For a OR b AND c
      // it gets ((a OR b) AND c), matching the left-to-right reading of the unbracketed text.
      g = {g.zent + " " + c + " " + t.zent, "(" + g.sql + " " + c + " " + t.sql + ")"};
    }
    return g;
  }

 private:
  std::mt19937 rng_;
};

// make_table loads the same rows into the engine and, when built in, SQLite. zent_rows and
// sql_rows then return the K values for one condition, and since K is unique these lists identify
// the rows.
class Differential : public SelectTest {
 protected:
  std::vector<GenRow> rows;
  int databases = 0;
#ifdef ZENT_TEST_SQLITE
  sqlite3* db = nullptr;
  void TearDown() override {
    if (db) sqlite3_close(db);
    SelectTest::TearDown();
  }
  std::vector<int> sql_rows(const std::string& where, const std::string& order) {
    std::vector<int> out;
    // The order text ends the statement, so a caller can append a LIMIT clause to it. Without an
    // order the rows come by K.
    const std::string q = "SELECT K FROM T" + (where.empty() ? "" : " WHERE " + where) + " ORDER BY " +
                          (order.empty() ? "K" : order);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db) << " in " << q;
      return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) out.push_back(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    return out;
  }
#endif

  void make_table(Gen& g, int n) {
    auto col = [&](ColumnSpec c) {
      // Each column passed through here is a key column half the time, so the key path meets
      // different mixtures of keyed and unkeyed columns.
      c.key = g.chance(50);
      return c;
    };
    // A database of its own for each table, so that the table is always T.
    close_database(e());
    ASSERT_EQ(create_database(e(), "DB" + std::to_string(++databases)), 0);
    t = create_table(e(), "T", {integer_col("K"), col(integer_col("I")), col(text_col("T", 4)), col(typed_col("R", 2)),
                                col(integer_col("N"))}, false);
    ASSERT_GE(t, 0);
    rows.clear();
    for (int k = 1; k <= n; ++k) {
      // A braced list is evaluated from left to right, which keeps the draws in a fixed order.
      // Values are drawn even for null columns, so a null does not shift the later draws.
      GenRow r{k, g.chance(15), g.chance(15), g.chance(15), g.chance(15), g.below(7) - 1, g.below(7), g.text(),
               g.below(10) / 2.0};
      std::ostringstream rs;
      rs << r.r;
      append_texts(e(), t, {std::to_string(k), r.i_null ? "" : std::to_string(r.i), r.t_null ? "" : r.t,
                            r.r_null ? "" : rs.str(), r.n_null ? "" : std::to_string(r.n)});
      rows.push_back(r);
    }
#ifdef ZENT_TEST_SQLITE
    if (db) sqlite3_close(db);
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE T (K INTEGER, I INTEGER, T TEXT, R REAL, N INTEGER)", nullptr, nullptr, nullptr);
    for (const GenRow& r : rows) {
      std::ostringstream q;
      q << "INSERT INTO T VALUES (" << r.k << ", " << (r.i_null ? "NULL" : std::to_string(r.i)) << ", "
        << (r.t_null ? "NULL" : "'" + r.t + "'") << ", ";
      if (r.r_null) q << "NULL";
      else q << r.r;
      q << ", " << (r.n_null ? "NULL" : std::to_string(r.n)) << ")";
      sqlite3_exec(db, q.str().c_str(), nullptr, nullptr, nullptr);
    }
#endif
  }

  // K of each selected row, in delivery order; `failed` when the selection failed.
  std::vector<int> zent_rows(const std::string& cond, const SortOrder& order, bool keys, bool* failed,
                             SelectPath* path = nullptr) {
    std::vector<int> out;
    // An error left by an earlier condition must not carry over into this run.
    e().vm.pending_error = 0;
    CondRun run;
    const Where w = where(cond);
    *failed = cond_run_open(e(), run, w.header, w.bytes, t) != 0;
    // No selection has been opened yet at this point, so there is none to close.
    if (*failed) return out;
    Selection s;
    SelectOptions opt;
    opt.use_keys = keys;
    opt.warn_empty = false;
    *failed = open_selection(e(), s, t, &run, &order, opt) != 0;
    if (path) *path = s.path;
    while (!*failed && selection_next(e(), s) == 1) out.push_back(rd32s(s.data));
    *failed = *failed || s.failed;
    close_selection(e(), s);
    return out;
  }
};

TEST_F(Differential, KeyPathScanAndSqlSelectTheSameRows) {
  int gathered = 0, compared = 0, failures = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    Gen g(seed);
    make_table(g, 40 + g.below(160));
    for (int q = 0; q < 40; ++q) {
      const Generated c = g.condition();
      // A sort: up to two columns, then K when it must be total.
      SortOrder order;
      std::string sql_order;
      static const char* sortable[] = {"I", "T", "R", "N"};
      const int nsort = g.below(3);
      for (int i = 0; i < nsort; ++i) {
        const SortBy by{sortable[g.below(4)], g.chance(40)};
        order.push_back(by);
        // The engine's text order ignores case, so SQL has to sort by the capitalised text.
        const std::string col = by.column == "T" ? "upper(T)" : by.column;
        sql_order += (sql_order.empty() ? "" : ", ") + by.column + " IS NULL" + (by.descending ? " DESC" : "") + ", " +
                     col + (by.descending ? " DESC" : "");
      }
      // Ending with the unique K leaves no ties, so the order itself can be compared. With no sort
      // column the result is compared as a set.
      const bool total = nsort > 0 && g.chance(70);
      if (total) {
        order.push_back(SortBy{"K", false});
        sql_order += ", K";
      }
      bool f1 = false, f2 = false;
      SelectPath path = SelectPath::None;
      std::vector<int> keyed = zent_rows(c.zent, order, true, &f1, &path);
      std::vector<int> scanned = zent_rows(c.zent, order, false, &f2);
      // A condition may fail to run, but then it must fail on both paths.
      ASSERT_EQ(f1, f2) << c.zent;
      if (f1) {
        ++failures;
        continue;
      }
      if (path == SelectPath::KeyGather) ++gathered;
      // Tied rows may arrive in any order, so both lists are sorted first; a missing or repeated
      // row still shows.
      if (!total) {
        std::sort(keyed.begin(), keyed.end());
        std::sort(scanned.begin(), scanned.end());
      }
      ASSERT_EQ(keyed, scanned) << c.zent << " (seed " << seed << ")";
#ifdef ZENT_TEST_SQLITE
      std::vector<int> sql = sql_rows(c.sql, total ? sql_order : "");
      if (!total) std::sort(sql.begin(), sql.end());
      ASSERT_EQ(scanned, sql) << c.zent << "\n" << c.sql << " (seed " << seed << ")";
      ++compared;
#endif
    }
  }
  // Twelve seeds with 40 conditions each make 480 queries. This lower bound matters because the
  // two lists would also agree if both runs scanned.
  EXPECT_GT(gathered, 20) << "the key path was hardly ever taken";
  EXPECT_LT(failures, 10) << "conditions that failed to run prove nothing";
#ifdef ZENT_TEST_SQLITE
  EXPECT_GT(compared, 300);
#endif
}

TEST_F(Differential, LimitsTakeTheFirstRowsOfTheChain) {
  Gen g(99);
  make_table(g, 120);
  for (int q = 0; q < 40; ++q) {
    const Generated c = g.condition();
    const int limit = g.below(6);
    bool failed = false;
    // The limit is a term of the condition itself. With no sort and no keys the rows come in the
    // order they were appended, which is ascending K.
    const std::vector<int> limited = zent_rows(c.zent + " AND LIMIT = " + std::to_string(limit), {}, false, &failed);
    if (failed) continue;
    std::vector<int> all = zent_rows(c.zent, {}, false, &failed);
    // A result shorter than the limit stays whole; a limit of 0 expects no rows.
    if (all.size() > size_t(limit)) all.resize(size_t(limit));
    EXPECT_EQ(limited, all) << c.zent;
#ifdef ZENT_TEST_SQLITE
    // The limit travels in the order argument, giving for example "ORDER BY K LIMIT 3".
    std::vector<int> sql = sql_rows(c.sql, "K LIMIT " + std::to_string(limit));
    EXPECT_EQ(limited, sql) << c.zent;
#endif
  }
}

}  // namespace
}  // namespace zent::storage_test
