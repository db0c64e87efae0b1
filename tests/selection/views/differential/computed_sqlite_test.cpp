// Computed columns against SQLite's stored generated columns: random chains of INTEGER,
// REAL (DOUBLE results stored as REAL) and TEXT expressions, some naming a variable or a
// computed column later in the list, filled by APPEND from another table and kept current
// by CHANGE; the rows compared column by column.
#include <algorithm>
#include <cmath>
#include <random>

#include "commands/rows.h"
#include "tests/commands/rows/rows_fixture.h"
#include "storage/rows/rows_format.h"
#include "values/conversions.h"
#include "values/temp_area.h"
#include "values/variables.h"

#if ZENT_HAVE_SQLITE
#include "tests/support/sqlite_memory.h"
#endif

namespace zent::storage_test {
namespace {

#if ZENT_HAVE_SQLITE

using test_support::Rows;

using test_support::Sql;

enum Kind { kInt, kReal, kText };

struct Computed {
  std::string name;
  Kind kind = kInt;
  int rank = 0;  // a column names only columns of a lower rank
  std::string expr, sql;
};

// A number: equal within the precision of a REAL; anything else: equal texts.
bool same_value(const std::string& a, const std::string& b) {
  if (a == b) return true;
  char* end_a = nullptr;
  char* end_b = nullptr;
  const double x = std::strtod(a.c_str(), &end_a), y = std::strtod(b.c_str(), &end_b);
  if (a.empty() || b.empty() || *end_a || *end_b) return false;
  return std::fabs(x - y) <= 1e-5 * std::max({1.0, std::fabs(x), std::fabs(y)});
}

class ComputedAgainstSqlite : public RowsTest {
 protected:
  std::vector<std::vector<uint8_t>> codes;

  Operand expr(const std::string& text) {
    std::vector<uint8_t> area(kWorkAreaSize, 0);
    EXPECT_TRUE(expr_compile_value(e(), text, area.data(), area.size())) << text;
    codes.push_back(area);
    Operand o;
    o.is_code = true;
    o.code = expr_code(codes.back().data());
    return o;
  }

  // Every live row's values in their display texts ("-0-" for null).
  Rows display_rows(int table) {
    const TableLayout l = table_layout(e(), table);
    Rows out;
    RowCursor c;
    scan_open(e(), c, table_info_load(e(), table));
    while (scan_next(e(), c) == 1) {
      const TempMark mark = temp_mark(e());
      std::vector<std::string> row;
      for (size_t i = 0; i < l.columns.size(); ++i) {
        const ValueRef v = row_value(e(), l, i, c.record + kRowHeaderSize, c.length);
        std::string text = is_null(v) ? "-0-" : value_to_text(e(), v);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        row.push_back(text);
      }
      temp_reset(e(), mark);
      out.push_back(row);
    }
    return out;
  }

  void expect_same(const Rows& got, const Rows& want, const char* after) {
    SCOPED_TRACE(after);
    ASSERT_EQ(got.size(), want.size());
    for (size_t r = 0; r < got.size(); ++r) {
      ASSERT_EQ(got[r].size(), want[r].size());
      for (size_t c = 0; c < got[r].size(); ++c)
        EXPECT_TRUE(same_value(got[r][c], want[r][c]))
            << "row " << got[r][0] << " column " << c << ": " << got[r][c] << " against " << want[r][c];
    }
  }
};

// The expressions of a chain: each computed column names base columns, the variable K, and
// computed columns of a lower rank (which may stand later in the table).
std::vector<Computed> random_chain(std::mt19937& rng, int k_value) {
  std::vector<Computed> cols(3 + rng() % 2);
  std::vector<int> ranks(cols.size());
  for (size_t i = 0; i < ranks.size(); ++i) ranks[i] = int(i);
  std::shuffle(ranks.begin(), ranks.end(), rng);
  for (size_t i = 0; i < cols.size(); ++i) {
    cols[i].name = "C" + std::to_string(i);
    cols[i].rank = ranks[i];
    cols[i].kind = Kind(rng() % 3);
  }
  for (Computed& c : cols) {
    // Operands: a base column or a lower computed column of a fitting kind.
    std::vector<std::pair<std::string, std::string>> ints = {{"A", "A"}, {"B", "B"}}, numbers;
    for (const Computed& o : cols)
      if (o.rank < c.rank && o.kind == kInt) ints.push_back({o.name, o.name});
    numbers = ints;
    for (const Computed& o : cols)
      if (o.rank < c.rank && o.kind == kReal) numbers.push_back({o.name, o.name});
    auto pick = [&](const auto& v) { return v[rng() % v.size()]; };
    switch (c.kind) {
      case kInt: {
        const auto [x, xs] = pick(ints);
        const auto [y, ys] = pick(ints);
        switch (rng() % 4) {
          case 0: c.expr = x + " + " + y; c.sql = xs + " + " + ys; break;
          case 1: c.expr = x + " - " + y; c.sql = xs + " - " + ys; break;
          case 2: {
            const std::string f = std::to_string(2 + rng() % 3);
            c.expr = x + " * " + f;
            c.sql = xs + " * " + f;
            break;
          }
          default:
            c.expr = x + " + .K";
            c.sql = xs + " + " + std::to_string(k_value);
        }
        break;
      }
      case kReal: {
        const auto [x, xs] = pick(numbers);
        if (rng() % 2) {
          c.expr = x + " * 1.5";
          c.sql = xs + " * 1.5";
        } else {
          c.expr = x + " / 4.0";
          c.sql = xs + " / 4.0";
        }
        break;
      }
      case kText:
        // A null text counts as empty in a concatenation.
        c.expr = "\"x\" + W";
        c.sql = "'x' || COALESCE(W, '')";
        break;
    }
  }
  return cols;
}

TEST_F(ComputedAgainstSqlite, RandomChainsAfterAppendAndChange) {
  std::mt19937 rng(14);
  size_t values = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TearDown();
    SetUp();
    codes.clear();
    const int k_value = int(rng() % 20) - 5;
    ASSERT_TRUE(var_set_integer(e(), "K", k_value));
    const std::vector<Computed> chain = random_chain(rng, k_value);
    std::string described;
    for (const Computed& c : chain) described += c.name + " = " + c.expr + "; ";
    SCOPED_TRACE(described);

    // The source S (ID, A, B, W) and the target T (ID, A, B, W and the chain).
    const int s = make_db_with(e(), {integer_col("ID"), integer_col("A"), integer_col("B"), text_col("W", 6)}, "S");
    std::vector<ColumnSpec> specs = {integer_col("ID"), integer_col("A"), integer_col("B"), text_col("W", 6)};
    std::string create = "CREATE TABLE T (ID INTEGER, A INTEGER, B INTEGER, W TEXT";
    for (const Computed& c : chain) {
      specs.push_back(ColumnSpec{c.name, c.expr, 0, 1, false});
      create += ", " + c.name + " GENERATED ALWAYS AS (" + c.sql + ") STORED";
    }
    const int tt = create_table(e(), "T", specs, false);
    ASSERT_GE(tt, 0) << e().vm.pending_error;
    Sql sql;
    sql.exec("CREATE TABLE S (ID INTEGER, A INTEGER, B INTEGER, W TEXT)");
    sql.exec(create + ")");
    const int rows = 5 + int(rng() % 20);
    const char* const words[] = {"ab", "c", "delta", "ef g"};
    for (int i = 1; i <= rows; ++i) {
      auto number = [&] { return rng() % 5 == 0 ? std::string() : std::to_string(int(rng() % 101) - 50); };
      const std::string a = number(), b = number(), w = rng() % 4 == 0 ? std::string() : words[rng() % 4];
      append_texts(e(), s, {std::to_string(i), a, b, w});
      auto sql_of = [](const std::string& v) { return v.empty() ? std::string("NULL") : v; };
      sql.exec("INSERT INTO S VALUES (" + std::to_string(i) + ", " + sql_of(a) + ", " + sql_of(b) + ", " +
               (w.empty() ? std::string("NULL") : "'" + w + "'") + ")");
    }

    // APPEND, with or without a condition on the source.
    const bool filtered = rng() % 2;
    op_append(e(), AppendOperands{name("S"), name("T"), cond(filtered ? "A > 0" : "")});
    ASSERT_TRUE(e().vm.pending_error == 0 || e().vm.pending_error == 2059) << e().vm.pending_error;  // 2059: none
    sql.exec(std::string("INSERT INTO T (ID, A, B, W) SELECT ID, A, B, W FROM S") +
             (filtered ? " WHERE A IS NOT NULL AND A > 0" : ""));
    auto zent_rows = [&] {
      Rows r = display_rows(tt);
      std::sort(r.begin(), r.end(), [](const auto& x, const auto& y) { return std::stoi(x[0]) < std::stoi(y[0]); });
      return r;
    };
    const Rows appended = zent_rows();
    expect_same(appended, sql.query("SELECT * FROM T ORDER BY ID"), "APPEND");
    values += appended.size() * chain.size();

    // CHANGE of a base column in some rows: the computed columns that depend on it follow.
    const char* const changes[][3] = {{"A", "A + 7", "B > 0"}, {"B", "A - B", "ID < 10"}, {"W", "\"qq\"", "A < 0"}};
    const auto& ch = changes[rng() % 3];
    const std::string sql_value = std::string(ch[1]) == "\"qq\"" ? "'qq'" : ch[1];
    const std::string column = ch[2];
    const std::string where_sql = column.substr(0, 2) == "ID" ? column
                                                              : "(" + column.substr(0, 1) + " IS NOT NULL AND " + column + ")";
    ChangeOperands o;
    o.form = ChangeForm::OneTable;
    o.table = name("T");
    o.assignments = {{name(ch[0]), expr(ch[1])}};
    o.where = cond(ch[2]);
    e().vm.pending_error = 0;
    op_change(e(), o);
    const int changed = e().vm.pending_error;
    EXPECT_TRUE(changed == 0 || changed == 2059) << changed;  // 2059: no row selected
    sql.exec("UPDATE T SET " + std::string(ch[0]) + " = " + sql_value + " WHERE " + where_sql);
    expect_same(zent_rows(), sql.query("SELECT * FROM T ORDER BY ID"), ch[1]);
  }
  EXPECT_GT(values, 500u) << "the rounds must reach computed values";
}

#else

TEST(ComputedAgainstSqlite, NeedsSqlite) { GTEST_SKIP() << "built without SQLite's development files"; }

#endif

}  // namespace
}  // namespace zent::storage_test
