// Views against SQLite: random joins of 2 to 5 tables (nulls and duplicates in the join
// columns, keys on some of them) under random stored and command conditions, compared as
// multisets of rows with the same join written in SQL: read by the view reader, appended
// from the view into a table, and stepped through by a row pointer, unsorted and sorted.
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "commands/rows.h"
#include "expr/compiler/compiler.h"
#include "selection/row_pointers.h"
#include "selection/views/view_read.h"
#include "selection/views/views.h"
#include "storage/keys/keys.h"
#include "storage/views/view_catalog.h"
#include "tests/selection/select_fixture.h"

#if ZENT_HAVE_SQLITE
#include "tests/support/sqlite_memory.h"
#endif

namespace zent::storage_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

#if ZENT_HAVE_SQLITE

using test_support::Sql;

// One random case: its tables, view columns and conditions in both languages.
struct Case {
  int tables = 0;
  std::vector<std::vector<std::string>> columns;  // per table, in table order
  std::vector<std::string> view_columns;
  std::string stored, stored_sql, command, command_sql;
  int limit = -1;
};

const char* const kJoin[] = {"J1", "J2", "J3"};

// A term and its two-valued SQL form (zent's comparisons are never unknown).
std::pair<std::string, std::string> term(std::mt19937& rng, const std::vector<std::string>& columns,
                                         const std::string& sql_column_prefix, const std::map<std::string, std::string>& sql_of) {
  const std::string& c = columns[rng() % columns.size()];
  const std::string s = sql_of.at(c);
  const int v = int(rng() % 4);
  (void)sql_column_prefix;
  switch (rng() % 5) {
    case 0: return {c + " = " + std::to_string(v), "(" + s + " IS NOT NULL AND " + s + " = " + std::to_string(v) + ")"};
    case 1: return {c + " <> " + std::to_string(v), "(" + s + " IS NULL OR " + s + " <> " + std::to_string(v) + ")"};
    case 2: return {c + " > " + std::to_string(v), "(" + s + " IS NOT NULL AND " + s + " > " + std::to_string(v) + ")"};
    case 3: return {c + " IS NULL", "(" + s + " IS NULL)"};
    default: return {c + " EXISTS", "(" + s + " IS NOT NULL)"};
  }
}

// Terms joined left to right, as conditions are evaluated.
std::pair<std::string, std::string> condition(std::mt19937& rng, const std::vector<std::string>& columns,
                                              const std::map<std::string, std::string>& sql_of) {
  const int n = 1 + int(rng() % 3);
  auto [text, sql] = term(rng, columns, "", sql_of);
  if (rng() % 4 == 0) {
    text = "NOT " + text;
    sql = "(NOT " + sql + ")";
  }
  for (int i = 1; i < n; ++i) {
    auto [t, q] = term(rng, columns, "", sql_of);
    // Groups: the terms so far, or the next term with one more (AND or OR inside).
    if (rng() % 4 == 0) text = "(" + text + ")";
    if (rng() % 4 == 0) {
      const auto [t2, q2] = term(rng, columns, "", sql_of);
      const bool any = rng() % 2 == 0;
      t = "(" + t + (any ? " OR " : " AND ") + t2 + ")";
      q = "(" + q + (any ? " OR " : " AND ") + q2 + ")";
    }
    switch (rng() % 4) {
      case 0: text += " OR " + t; sql = "(" + sql + " OR " + q + ")"; break;
      case 1: text += " AND NOT " + t; sql = "(" + sql + " AND NOT " + q + ")"; break;
      default: text += " AND " + t; sql = "(" + sql + " AND " + q + ")"; break;
    }
  }
  return {text, sql};
}

class ViewsAgainstSqlite : public SelectTest {
 protected:
  // The rows as the engine gives them, against SQL's: equal multisets, or with LIMIT (and no
  // command condition) that many of them.
  void expect_rows(Rows got, const Rows& want, int limit, bool command, const char* path) {
    SCOPED_TRACE(path);
    std::sort(got.begin(), got.end());
    if (limit < 0) {
      EXPECT_EQ(got, want);
    } else if (!command) {
      EXPECT_EQ(got.size(), std::min(want.size(), size_t(limit)));
      EXPECT_TRUE(std::includes(want.begin(), want.end(), got.begin(), got.end()));
    }
  }

  // The rows a row pointer on the view steps through.
  Rows pointer_rows(int view, const SortOrder& order, const Where& w) {
    Rows out;
    e().vm.pending_error = 0;
    set_row_pointer(e(), 1, "V", order, w.header, w.bytes);
    if (e().vm.pending_error != 0) return out;  // no row: 2059
    RowPointer* p = row_pointer(e(), 1);
    while (p && p->sel.current != 0 && out.size() < 100000) {
      out.push_back(row_texts(e(), view, p->sel.data, p->sel.length));
      step_row_pointer(e(), 1);
      if (e().vm.pending_error != 0) break;  // 406 at the end
    }
    release_row_pointer(e(), 1);
    return out;
  }
};

// Whether a column of rows is in order: the non-null values ascending (descending) and the
// nulls together at one end.
bool in_order(const Rows& rows, size_t col, bool descending) {
  std::vector<int> values;
  size_t nulls = 0, first_null = rows.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i][col] == "-0-") {
      if (nulls++ == 0) first_null = i;
      continue;
    }
    values.push_back(std::stoi(rows[i][col]));
  }
  if (descending) std::reverse(values.begin(), values.end());
  const bool together = nulls == 0 || first_null == 0 || first_null + nulls == rows.size();
  return together && std::is_sorted(values.begin(), values.end());
}

TEST_F(ViewsAgainstSqlite, RandomJoinsSelectTheSameRows) {
  std::mt19937 rng(20261225);
  size_t compared = 0, keyed_levels = 0;
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TearDown();
    SetUp();
    ASSERT_EQ(create_database(e(), "DB"), 0);
    Sql sql;
    Case c;
    c.tables = 2 + int(rng() % 4);
    std::set<std::string> used;
    std::map<std::string, std::string> sql_of;  // view column -> the SQL that supplies it
    std::string where;                           // the join in SQL
    std::map<std::string, int> first_with;       // join column -> first table that has it
    for (int t = 0; t < c.tables; ++t) {
      std::vector<std::string> cols;
      const int joins = 1 + int(rng() % 2);
      while (int(cols.size()) < joins) {
        std::string j = kJoin[rng() % 3];
        // Linked: a table after the first has a join column an earlier one has.
        if (t > 0 && cols.empty() && !used.count(j)) j = *std::next(used.begin(), long(rng() % used.size()));
        if (std::find(cols.begin(), cols.end(), j) == cols.end()) cols.push_back(j);
      }
      cols.push_back("P" + std::to_string(t));
      c.columns.push_back(cols);
      const std::string name = "T" + std::to_string(t);
      std::vector<ColumnSpec> specs;
      std::string create = "CREATE TABLE " + name + " (";
      for (size_t i = 0; i < cols.size(); ++i) {
        specs.push_back(integer_col(cols[i].c_str()));
        create += (i ? ", " : "") + cols[i] + " INTEGER";
        if (cols[i][0] == 'J') {
          if (first_with.count(cols[i])) {
            where += std::string(where.empty() ? "" : " AND ") + "T" + std::to_string(first_with[cols[i]]) + "." +
                     cols[i] + " IS " + name + "." + cols[i];
          } else {
            first_with[cols[i]] = t;
            sql_of[cols[i]] = name + "." + cols[i];
          }
          used.insert(cols[i]);
        } else {
          sql_of[cols[i]] = name + "." + cols[i];
        }
      }
      sql.exec(create + ")");
      ASSERT_EQ(create_table(e(), name, specs, false), t);
      const int rows = 3 + int(rng() % 8);
      for (int r = 0; r < rows; ++r) {
        std::vector<std::string> values;
        std::string insert = "INSERT INTO " + name + " VALUES (";
        for (size_t i = 0; i < cols.size(); ++i) {
          const int v = int(rng() % 4);
          const bool null = cols[i][0] == 'J' && v == 3;
          values.push_back(null ? "" : std::to_string(cols[i][0] == 'J' ? v : int(rng() % 10)));
          insert += (i ? ", " : "") + (null ? std::string("NULL") : values.back());
        }
        append_texts(e(), t, values);
        sql.exec(insert + ")");
      }
      for (size_t i = 0; i < cols.size(); ++i) {
        int col = -1;
        if (cols[i][0] == 'J' && rng() % 3 == 0 && find_column(e(), cols[i], t, &col) == 1) build_key(e(), t, col);
      }
    }
    for (const std::string& j : used) c.view_columns.push_back(j);
    for (int t = 0; t < c.tables; ++t) c.view_columns.push_back("P" + std::to_string(t));
    std::shuffle(c.view_columns.begin(), c.view_columns.end(), rng);

    std::optional<std::string_view> stored;
    if (rng() % 2) {
      std::tie(c.stored, c.stored_sql) = condition(rng, c.view_columns, sql_of);
      if (rng() % 4 == 0) {
        c.limit = int(rng() % 4);
        c.stored += " AND LIMIT = " + std::to_string(c.limit);
      }
      stored = c.stored;
    }
    if (rng() % 2) std::tie(c.command, c.command_sql) = condition(rng, c.view_columns, sql_of);
    std::vector<std::string> names;
    for (int t = 0; t < c.tables; ++t) names.push_back("T" + std::to_string(t));
    SCOPED_TRACE("stored: " + c.stored + "; command: " + c.command);
    ASSERT_EQ(define_view(e(), "V", c.view_columns, names, stored), 0) << e().vm.pending_error;

    std::string select = "SELECT ";
    for (size_t i = 0; i < c.view_columns.size(); ++i) select += (i ? ", " : "") + sql_of[c.view_columns[i]];
    select += " FROM ";
    for (int t = 0; t < c.tables; ++t) select += (t ? ", " : "") + names[size_t(t)];
    std::vector<std::string> filters;
    if (!where.empty()) filters.push_back(where);
    if (!c.stored_sql.empty()) filters.push_back(c.stored_sql);
    if (!c.command_sql.empty()) filters.push_back(c.command_sql);
    for (size_t i = 0; i < filters.size(); ++i) select += (i ? " AND " : " WHERE ") + filters[i];
    Rows want = sql.query(select);

    int v = -1;
    ASSERT_EQ(find_table(e(), "V", &v), kTableView);
    std::vector<uint8_t> area(kWorkAreaSize);
    CondView cond;
    const CondView* command = nullptr;
    if (!c.command.empty()) {
      CompileInfo info;
      ASSERT_TRUE(expr_compile(e(), kModeWhere, c.command, area.data(), area.size(), &info));
      ASSERT_TRUE(cond_read(area.data(), info.size, cond));
      command = &cond;
    }
    ViewRead r;
    ASSERT_EQ(open_view(e(), r, table_info_load(e(), v), command), c.tables);
    for (const ViewLevel& l : r.levels) keyed_levels += l.access != ViewAccess::Chain;
    Rows got;
    TableRow source(e(), v);
    while (view_next(e(), r) == 1) {
      source.set_row(r.row.data(), r.row_len);
      if (command && cond_test_row(e(), cond, source) != CondResult::True) continue;
      got.push_back(row_texts(e(), v, r.row.data(), r.row_len));
    }
    EXPECT_EQ(e().vm.pending_error, 0);
    close_view(e(), r);
    std::sort(want.begin(), want.end());
    compared += want.size();
    // LIMIT: that many of the rows, whichever the plan reached first.
    expect_rows(got, want, c.limit, command != nullptr, "view reader");

    // APPEND from the view (its condition on the source) into a table of the view's columns.
    const Where w = SelectTest::where(c.command);
    std::vector<ColumnSpec> specs;
    for (const std::string& col : c.view_columns) specs.push_back(integer_col(col.c_str()));
    const int x = create_table(e(), "X", specs, false);
    ASSERT_GE(x, 0);
    e().vm.pending_error = 0;
    op_append(e(), AppendOperands{Name{"V", false}, Name{"X", false}, WhereCondition{w.header, w.bytes}});
    expect_rows(scan_all(e(), x), want, c.limit, command != nullptr, "APPEND");

    // A row pointer, unsorted and sorted by a view column.
    expect_rows(pointer_rows(v, {}, w), want, c.limit, command != nullptr, "row pointer");
    const size_t by = rng() % c.view_columns.size();
    const bool descending = rng() % 2 == 0;
    const Rows sorted = pointer_rows(v, SortOrder{SortBy{c.view_columns[by], descending}}, w);
    EXPECT_TRUE(in_order(sorted, by, descending)) << c.view_columns[by];
    expect_rows(sorted, want, c.limit, command != nullptr, "sorted row pointer");
  }
  // The cases must reach rows and keys, or they prove nothing.
  EXPECT_GT(compared, 1000u);
  EXPECT_GT(keyed_levels, 10u);
}

#else

TEST(ViewsAgainstSqlite, NeedsSqlite) { GTEST_SKIP() << "built without SQLite's development files"; }

#endif

}  // namespace
}  // namespace zent::storage_test
