// Random sequences of APPEND, CHANGE, DELETE ROWS, duplicate deletion and PROJECT over two
// keyed tables, the same statements run on an SQLite mirror: after each batch both tables
// hold the mirror's rows, every key names exactly the live rows, each projection holds what
// the mirror's SELECT gives in its order, and at the end the checker finds the files sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "commands/maintenance.h"
#include "commands/rows.h"
#include "expr/compiler/compiler.h"
#include "tests/commands/rows/rows_fixture.h"
#include "tests/support/harness.h"
#include "values/conversions.h"
#ifdef ZENT_TEST_SQLITE
#include <sqlite3.h>
#endif

namespace zent::storage_test {
namespace {

#ifdef ZENT_TEST_SQLITE

using Rows = std::vector<std::vector<std::string>>;

// Keeps an in-memory SQLite copy of two engine tables and uses it as the reference for random row
// commands. RowsDifferential fills both sides with the same rows, and step draws one command, runs
// it through the engine and runs the matching SQL here. After each batch expect_same compares the
// tables as display texts, without regard to row order. The sequence comes from one seeded
// generator, and a text log of the statements goes with the failure messages.
class Mirror {
 public:
  Mirror() {
    sqlite3_open(":memory:", &db_);
    // rid is the mirror's own insertion order; SQLite fills it in when an INSERT leaves it out.
    // The comparisons never select it, as the engine tables have no such column.
    exec("CREATE TABLE a (rid INTEGER PRIMARY KEY, k INTEGER, i INTEGER, t TEXT, m TEXT)");
    exec("CREATE TABLE b (rid INTEGER PRIMARY KEY, k INTEGER, i INTEGER, t TEXT, m TEXT, x INTEGER)");
  }
  ~Mirror() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "") << "\n" << sql;
    // Freeing a null pointer does nothing, so the success path needs no test.
    sqlite3_free(err);
  }
  // The rows of a query as display texts (NULL: "-0-").
  Rows query(const std::string& sql) {
    Rows out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    // If the prepare failed, st is null: the step does not return a row, the loop is skipped and
    // finalizing null has no effect.
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> r;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const unsigned char* v = sqlite3_column_text(st, c);
        // A NULL has no text pointer to build a string from, so it becomes the engine's display
        // text for null. Other values are copied here, before the next step invalidates SQLite's
        // buffer.
        r.push_back(sqlite3_column_type(st, c) == SQLITE_NULL ? "-0-" : reinterpret_cast<const char*>(v));
      }
      out.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// One statement in both languages.
struct Cond {
  // The same condition as the engine and as SQLite read it; both must select the same rows.
  std::string zent, sql;
};

class RowsDifferential : public RowsTest {
 protected:
  // The fixed seed lets a rerun of the same build repeat a failing sequence. The helpers below all
  // draw from it, so adding or moving a draw changes everything that follows.
  std::mt19937 rng{12345};
  Mirror mirror;
  std::vector<std::vector<uint8_t>> codes;
  int a = -1, b = -1;
  int projections = 0;

  // Gives 0 to n - 1; n must be above zero, as it is the divisor.
  int below(int n) { return int(rng() % uint32_t(n)); }
  std::string text() {
    static const char letters[] = "abAB";
    std::string s;
    // One to three letters out of four, within the six characters of T. The bound 4 keeps the
    // array's closing zero byte out.
    for (int n = 1 + below(3); n > 0; --n) s += letters[below(4)];
    return s;
  }
  std::string note() {
    std::string s;
    // One note in four has 200 to 599 characters, the others 1 to 12, so replacing notes both
    // grows and shrinks rows.
    const int n = below(4) == 0 ? 200 + below(400) : 1 + below(12);
    for (int i = 0; i < n; ++i) s += char('a' + below(26));
    return s;
  }
  // Uses only K and I, which both tables have and which are never null here, so null comparison
  // does not enter into it.
  Cond condition() {
    const int c = below(10);
    switch (below(5)) {
      case 0: return {"I > " + std::to_string(c), "i > " + std::to_string(c)};
      case 1: return {"I <= " + std::to_string(c), "i <= " + std::to_string(c)};
      case 2: return {"I = " + std::to_string(c), "i = " + std::to_string(c)};
      case 3: {
        // hi is never below lo, so the range is not reversed; the widest reach is 59 + 29 = 88.
        // B's first rows, at 101 to 115, fall outside it until rows of A are appended.
        const int lo = below(60), hi = lo + below(30);
        return {"K BETWEEN " + std::to_string(lo) + " AND " + std::to_string(hi),
                "k BETWEEN " + std::to_string(lo) + " AND " + std::to_string(hi)};
      }
      default: return {"K > " + std::to_string(c * 6), "k > " + std::to_string(c * 6)};
    }
  }
  // Does no escaping: text and note produce letters only, so a quote cannot occur inside.
  static std::string quoted(const std::string& s) { return "'" + s + "'"; }

  Operand expr(const std::string& text) {
    std::vector<uint8_t> area(kWorkAreaSize, 0);
    EXPECT_TRUE(expr_compile_value(e(), text, area.data(), area.size())) << text;
    codes.push_back(area);
    Operand o;
    o.is_code = true;
    o.code = expr_code(codes.back().data());
    return o;
  }
  Operand value(const std::string& text) { return Operand{false, make_text(e(), text), {}}; }

  void SetUp() override {
    RowsTest::SetUp();
    a = make_db_with(e(), {ColumnSpec{"K", "", 1, 1, true}, ColumnSpec{"I", "", 1, 1, true},
                           ColumnSpec{"T", "", 3, 6, true}, note_col("M")},
                     "A");
    b = create_table(e(), "B", {ColumnSpec{"K", "", 1, 1, true}, integer_col("I"), text_col("T", 6), note_col("M"),
                                ColumnSpec{"X", "", 1, 1, true}},
                     false);
    ASSERT_GE(b, 0);
    // K runs 1 to 60 in A and 101 to 115 in B, so the tables start with no K in common and no
    // duplicate rows.
    for (int k = 1; k <= 60; ++k) insert("A", k, below(10), text(), note(), std::nullopt);
    for (int k = 1; k <= 15; ++k) insert("B", 100 + k, below(10), text(), note(), below(5));
  }
  // Writes one row to both sides from the same values. x is given for B only, as A has no such
  // column.
  void insert(const char* tab, int k, int i, const std::string& t, const std::string& m, std::optional<int> x) {
    std::vector<std::string> v = {std::to_string(k), std::to_string(i), t, m};
    std::string sql = std::string("INSERT INTO ") + (tab[0] == 'A' ? "a" : "b") + " (k, i, t, m" + (x ? ", x" : "") +
                      ") VALUES (" + v[0] + ", " + v[1] + ", " + quoted(t) + ", " + quoted(m);
    if (x) {
      v.push_back(std::to_string(*x));
      sql += ", " + std::to_string(*x);
    }
    append_texts(e(), tab[0] == 'A' ? a : b, v);
    mirror.exec(sql + ")");
  }

  void step(std::string& log) {
    // Drawn before the command is chosen, even for commands that ignore it.
    const Cond c = condition();
    e().vm.pending_error = 0;
    switch (below(9)) {
      case 0: {  // APPEND A to B, with or without a condition
        const bool with = below(2);
        log += "APPEND A TO B" + (with ? " WHERE " + c.zent : "") + "\n";
        op_append(e(), AppendOperands{name("A"), name("B"), with ? cond(c.zent) : WhereCondition{}});
        // x is left out and becomes NULL, as X does in the engine for want of a source column.
        // ORDER BY rid gives the new rows their rids in source order.
        mirror.exec("INSERT INTO b (k, i, t, m) SELECT k, i, t, m FROM a" + (with ? " WHERE " + c.sql : "") +
                    " ORDER BY rid");
        break;
      }
      case 1: {  // APPEND A to itself, while it stays small
        // An append to itself can double the table, so from 400 rows it reaches 800 at most.
        // Beyond that the step does nothing and logs nothing.
        if (table_info_load(e(), a).row_count > 400) return;
        log += "APPEND A TO A WHERE " + c.zent + "\n";
        op_append(e(), AppendOperands{name("A"), name("A"), cond(c.zent)});
        mirror.exec("INSERT INTO a (k, i, t, m) SELECT k, i, t, m FROM a WHERE " + c.sql + " ORDER BY rid");
        break;
      }
      case 2: {  // APPEND B to A: the columns A has
        log += "APPEND B TO A\n";
        op_append(e(), AppendOperands{name("B"), name("A"), WhereCondition{}});
        mirror.exec("INSERT INTO a (k, i, t, m) SELECT k, i, t, m FROM b ORDER BY rid");
        break;
      }
      case 3: {  // CHANGE of a keyed column by an expression, the condition on the same key
        // From -3 to 3, so values move both ways along the key that the condition may be reading.
        const int d = below(7) - 3;
        log += "CHANGE I = I + " + std::to_string(d) + " IN A WHERE " + c.zent + "\n";
        change("A", {{name("I"), expr("I + " + std::to_string(d))}}, c.zent);
        mirror.exec("UPDATE a SET i = i + " + std::to_string(d) + " WHERE " + c.sql);
        break;
      }
      case 4: {  // CHANGE of a NOTE (growing and shrinking) and a keyed TEXT
        const std::string m = note(), t = text();
        const char* tab = below(2) ? "A" : "B";
        log += std::string("CHANGE M, T IN ") + tab + " WHERE " + c.zent + "\n";
        change(tab, {{name("M"), value(m)}, {name("T"), value(t)}}, c.zent);
        mirror.exec(std::string("UPDATE ") + (tab[0] == 'A' ? "a" : "b") + " SET m = " + quoted(m) + ", t = " + quoted(t) +
                    " WHERE " + c.sql);
        break;
      }
      case 5:
      case 6: {  // DELETE ROWS
        const char* tab = below(2) ? "A" : "B";
        log += std::string("DELETE ROWS FROM ") + tab + " WHERE " + c.zent + "\n";
        op_delete_rows(e(), DeleteRowsOperands{name(tab), cond(c.zent)});
        mirror.exec(std::string("DELETE FROM ") + (tab[0] == 'A' ? "a" : "b") + " WHERE " + c.sql);
        break;
      }
      case 7: {  // duplicates of B
        log += "DELETE DUPLICATES B\n";
        op_delete_duplicates(e(), DeleteDuplicatesOperands{name("B")});
        // Keeps one row of each group of equal rows. GROUP BY treats NULLs as equal, which matters
        // because rows appended from A have no x: appending A twice yields duplicates here.
        mirror.exec("DELETE FROM b WHERE rid NOT IN (SELECT max(rid) FROM b GROUP BY k, i, t, m, x)");
        break;
      }
      default: {  // PROJECT A into a new table, sorted
        // At most 20 projections per run; each makes its own table name, so none meets an existing
        // one.
        if (projections >= 20) return;
        const std::string p = "P" + std::to_string(++projections);
        log += "PROJECT K, T, M FROM A INTO " + p + " WHERE " + c.zent + " SORTED BY K DESC\n";
        ProjectOperands o;
        o.new_table = name(p);
        o.source.table = name("A");
        o.columns = {name("K"), name("T"), name("M")};
        o.order = {{"K", true}};
        o.where = cond(c.zent);
        op_project(e(), o);
        const Rows want = mirror.query("SELECT k, t, m FROM a WHERE " + c.sql + " ORDER BY k DESC");
        int pt = -1;
        // A projection that selects no rows must not leave a table behind.
        if (want.empty()) {
          EXPECT_EQ(find_table(e(), p, &pt), kTableMissing) << log;
          return;
        }
        ASSERT_EQ(find_table(e(), p, &pt), kTableFound) << log;
        const Rows got = scan_all(e(), pt);
        ASSERT_EQ(got.size(), want.size()) << log;
        // Only K is compared in order. Rows with equal K, which A gains by appending to itself,
        // may come in either order, so whole rows are compared sorted below.
        for (size_t r = 0; r < got.size(); ++r) EXPECT_EQ(got[r][0], want[r][0]) << "order, row " << r << "\n" << log;
        EXPECT_EQ(sorted(got), sorted(want)) << log;
        return;
      }
    }
    const int err = e().vm.pending_error;
    // 2059 means that no row met the condition. It is accepted here because expect_same would show
    // a difference if the mirror did find rows.
    EXPECT_TRUE(err == 0 || err == 2059) << "error " << err << "\n" << log;
  }
  void change(const char* tab, std::vector<Assignment> list, const std::string& where) {
    ChangeOperands o;
    o.form = ChangeForm::OneTable;
    o.table = name(tab);
    o.assignments = std::move(list);
    o.where = cond(where);
    op_change(e(), o);
  }
  static Rows sorted(Rows r) {
    std::sort(r.begin(), r.end());
    return r;
  }
  void expect_same(const std::string& log) {
    // Sorted on both sides because a changed row may move in the engine, so physical order is not
    // part of the comparison.
    EXPECT_EQ(sorted(scan_all(e(), a)), sorted(mirror.query("SELECT k, i, t, m FROM a"))) << log;
    EXPECT_EQ(sorted(scan_all(e(), b)), sorted(mirror.query("SELECT k, i, t, m, x FROM b"))) << log;
    EXPECT_EQ(table_info_load(e(), a).row_count, int32_t(scan_all(e(), a).size()));
    EXPECT_EQ(table_info_load(e(), b).row_count, int32_t(scan_all(e(), b).size()));
    expect_keys_exact(a);
    expect_keys_exact(b);
  }
};

TEST_F(RowsDifferential, RandomCommandSequencesMatchTheMirror) {
  std::string log;
  for (int batch = 0; batch < 30; ++batch) {
    for (int i = 0; i < 6; ++i) step(log);
    expect_same(log);
    // An ASSERT inside step leaves only step, so the failure is looked for here. Stopping at once
    // keeps the log ending with the batch that failed.
    if (HasFailure()) break;
  }
  // Closed first, because the checker is another process that reads the files.
  close_database(e());
  const e2e::RunResult check = e2e::run_command({std::string(ZENT_BIN_DIR) + "/zdb", "check", dir + "/DB"});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

#else

// The fixture class exists only in the SQLite branch, so a plain TEST can carry its name and the
// suite shows as skipped instead of vanishing.
TEST(RowsDifferential, NeedsSQLite) { GTEST_SKIP() << "SQLite's development files are not installed"; }

#endif

}  // namespace
}  // namespace zent::storage_test
