// Reading views: the planner's choices and costs, the rows of joins, the conditions, the
// rows noted at the start, re-reading, and reads that fail.
#include <algorithm>

#include "expr/compiler/compiler.h"
#include "platform/bytes.h"
#include "selection/views/view_plan.h"
#include "selection/views/view_read.h"
#include "selection/views/views.h"
#include "storage/keys/keys.h"
#include "values/variables.h"
#include "storage/views/view_catalog.h"
#include "storage/views/view_where.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

// ---- the planner -------------------------------------------------------------------------

ViewPlanTable table_of(int32_t rows, std::vector<int> columns, std::vector<bool> keyed) {
  // The columns are view column numbers, and keyed tells at the same index whether this table has
  // a key on that column. Two tables holding the same number are joined on it.
  return ViewPlanTable{rows, std::move(columns), std::move(keyed)};
}

TEST(ViewPlan, AKeyedJoinColumnPutsTheOtherTableOutside) {
  // B then A, 1000 rows each, joined on view column 0, which has a key in B only.
  const ViewPlan p = plan_view({table_of(1000, {0, 1}, {true, false}), table_of(1000, {0, 2}, {false, false})}, {});
  ASSERT_EQ(p.steps.size(), 2u);
  EXPECT_EQ(p.steps[0].table, 1);
  EXPECT_EQ(p.steps[0].access, ViewAccess::Chain);
  EXPECT_EQ(p.steps[1].table, 0);
  EXPECT_EQ(p.steps[1].access, ViewAccess::KeyJoin);
  EXPECT_EQ(p.steps[1].key_column, 0);
  // The chain of A costs 1000, and each of its rows then costs 20 for a key lookup in B, 21000 in
  // all. Starting with B would cost 1001000, because A has no key to look up.
  EXPECT_DOUBLE_EQ(p.cost, 1000 + 20 * 1000);
  // Without the key the listed order wins at 1000 + 1000 x 1000; the reverse only ties.
  const ViewPlan q = plan_view({table_of(1000, {0, 1}, {false, false}), table_of(1000, {0, 2}, {false, false})}, {});
  EXPECT_EQ(q.steps[0].table, 0);
  EXPECT_EQ(q.steps[1].table, 1);
  EXPECT_DOUBLE_EQ(q.cost, 1000 + 1000.0 * 1000);
}

// The estimates behind these cases can be read from the costs: an equality keeps 1 row in 50 (2000
// become 40), a text test 3 in 10 (2000 become 600) and a range half (500 become 250).
TEST(ViewPlan, TermsAtTheirEarliestLevelAndKeysFromTerms) {
  // A (col 0 keyed, col 1) and B (col 1, col 2 keyed), joined on col 1.
  const std::vector<ViewPlanTable> tables = {table_of(500, {0, 1}, {true, false}),
                                             table_of(2000, {1, 2}, {false, true})};
  struct Case {
    const char* what;
    // A term gives its operator, the view columns it needs, the column it compares, and whether
    // its value can be looked up through a key.
    std::vector<ViewPlanTerm> terms;
    std::vector<int> order;
    std::vector<ViewAccess> access;
    // A term is tested at the first step where all its columns are present. With A first, a term
    // over columns 2 and 0 has to wait for B, which is level 1.
    std::vector<int> level;  // per term
  } cases[] = {
      {"a constant equality on A's key", {{kTermEq, {0}, 0, true}}, {0, 1},
       {ViewAccess::KeyTermConstant, ViewAccess::Chain}, {0}},
      {"an equality on B's key", {{kTermEq, {2}, 2, true}}, {1, 0},
       {ViewAccess::KeyTermConstant, ViewAccess::Chain}, {0}},
      // B first: 2000 + 40 x 500 against 500 + 500 x 2000.
      {"a value that cannot be looked up", {{kTermEq, {2}, 2, false}}, {1, 0},
       {ViewAccess::Chain, ViewAccess::Chain}, {0}},
      {"a term over both tables, looked up per row", {{kTermEq, {2, 0}, 2, true}}, {0, 1},
       {ViewAccess::Chain, ViewAccess::KeyTermPerRow}, {1}},
      // B first: 2000 + 600 x 500 against 500 + 250 x 2000.
      {"a range on A, a text test on B", {{kTermGt, {0}, 0, true}, {kTermContains, {1, 2}, 1, false}}, {1, 0},
       {ViewAccess::Chain, ViewAccess::Chain}, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In the last case B first costs 2000 + 300000 = 302000 and A first 500 + 500000 = 500500, so
    // the larger table goes outside and the range on A waits until level 1.
    const ViewPlan p = plan_view(tables, c.terms);
    ASSERT_EQ(p.steps.size(), 2u);
    std::vector<int> order;
    std::vector<ViewAccess> access;
    for (const ViewPlanStep& s : p.steps) {
      order.push_back(s.table);
      access.push_back(s.access);
    }
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(access, c.access);
    EXPECT_EQ(p.term_level, c.level);
  }
  // The per-row lookup costs: A's chain 500, then B by key: 40 rows examined for each of
  // 500 expected rows.
  const ViewPlan p = plan_view(tables, {{kTermEq, {2, 0}, 2, true}});
  EXPECT_DOUBLE_EQ(p.cost, 500 + 40 * 500);
}

TEST(ViewPlan, FiveTablesVisitAtMost325PartialOrders) {
  std::vector<ViewPlanTable> tables;
  // All five tables share column 0, so each one can be joined to any other and no order is ruled
  // out. That gives 5 + 20 + 60 + 120 + 120 = 325 orders of one to five tables.
  for (int i = 0; i < 5; ++i) tables.push_back(table_of(100, {0, i + 1}, {false, false}));
  const ViewPlan p = plan_view(tables, {});
  EXPECT_EQ(p.steps.size(), 5u);
  EXPECT_LE(p.partial_orders, 325);
}

// ---- reading -----------------------------------------------------------------------------

class ViewRead_ : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    ASSERT_EQ(create_database(e(), "DB"), 0);
  }
  // The index is returned for views too, which lets read() pass a view name through the same
  // helper.
  int table(const std::string& name) {
    int t = -1;
    return find_table(e(), name, &t) == kTableMissing ? -1 : t;
  }
  // Every row of a view as texts (view column order), under a command condition.
  std::vector<std::vector<std::string>> read(const std::string& view, const char* where = nullptr,
                                             int expect_tables = -2) {
    // The command condition is used twice: open_view gets it for its plan, and each delivered row
    // is then tested against it in full. The result therefore does not depend on how much of the
    // condition the plan already applied.
    std::vector<std::vector<std::string>> rows;
    std::vector<uint8_t> area(kWorkAreaSize);
    CondView cond;
    // Null means no condition. cond is declared outside the branch because this pointer to it is
    // used until the read ends.
    const CondView* c = nullptr;
    if (where) {
      CompileInfo info;
      EXPECT_TRUE(expr_compile(e(), kModeWhere, where, area.data(), area.size(), &info)) << where;
      EXPECT_TRUE(cond_read(area.data(), info.size, cond));
      c = &cond;
    }
    ViewRead r;
    const int n = open_view(e(), r, table_info_load(e(), table(view)), c);
    // -2 stands for "do not check", as -1 is what open_view itself returns on failure.
    if (expect_tables != -2) {
      EXPECT_EQ(n, expect_tables);
    }
    // A failed open returns no rows and skips close_view; a caller that wants the reason takes it
    // from pending_error.
    if (n < 0) return rows;
    while (view_next(e(), r) == 1) {
      if (c) {
        // The joined row has the layout of the view, so it is tested under the index of the view
        // and not that of a source table.
        TableRow source(e(), table(view));
        source.set_row(r.row.data(), r.row_len);
        if (cond_test_row(e(), cond, source) != CondResult::True) continue;
      }
      rows.push_back(row_texts(e(), table(view), r.row.data(), r.row_len));
    }
    close_view(e(), r);
    return rows;
  }
  // The order of joined rows depends on which table the plan reads outermost, so joins are
  // compared as sorted lists.
  static std::vector<std::vector<std::string>> sorted(std::vector<std::vector<std::string>> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  int take_error() {
    const int n = e().vm.pending_error;
    e().vm.pending_error = 0;
    return n;
  }
};

TEST_F(ViewRead_, AOneTableViewReadsItsTableInViewOrder) {
  const int t = create_table(e(), "T", {integer_col("A"), text_col("B", 6), integer_col("C")}, false);
  append_texts(e(), t, {"1", "one", "10"});
  append_texts(e(), t, {"2", "two", "20"});
  ASSERT_EQ(define_view(e(), "V", {"C", "A"}, {"T"}, std::nullopt), 0);
  // This is a copy, not a reference, so the comparison after the read can notice a change in the
  // catalog.
  const auto places = e().storage.columns;
  // The view lists C before A and leaves out B, so the values must come out in view order although
  // the rows are stored as A, B, C.
  EXPECT_EQ(read("V", nullptr, 1), (std::vector<std::vector<std::string>>{{"10", "1"}, {"20", "2"}}));
  EXPECT_EQ(e().storage.columns, places) << "the catalog's places are the table's during and after";
  EXPECT_EQ(read("V", "A = 2"), (std::vector<std::vector<std::string>>{{"20", "2"}}));
}

TEST_F(ViewRead_, JoinsPairRowsWhoseJoinColumnsAreEqualNullsIncluded) {
  const int c = create_table(e(), "CUST", {integer_col("ID"), text_col("NAME", 8)}, false);
  const int o = create_table(e(), "ORDERS", {integer_col("NO"), integer_col("ID")}, false);
  append_texts(e(), c, {"1", "Ann"});
  append_texts(e(), c, {"2", "Bob"});
  // An empty text appends a null, which row_texts later shows as -0-.
  append_texts(e(), c, {"", "Nobody"});
  append_texts(e(), o, {"10", "1"});
  append_texts(e(), o, {"11", "1"});
  append_texts(e(), o, {"12", "3"});
  append_texts(e(), o, {"13", ""});
  ASSERT_EQ(define_view(e(), "CO", {"NAME", "NO", "ID"}, {"CUST", "ORDERS"}, std::nullopt), 0);
  // Bob has no order and order 12 names customer 3, who does not exist, so neither appears. The
  // customer without an ID is paired with order 13, because two nulls count as equal here.
  const std::vector<std::vector<std::string>> want = {
      {"Ann", "10", "1"}, {"Ann", "11", "1"}, {"Nobody", "13", "-0-"}};
  EXPECT_EQ(sorted(read("CO", nullptr, 2)), want);
  // With a key on the join column of either table the rows are the same.
  for (const char* keyed : {"CUST", "ORDERS"}) {
    SCOPED_TRACE(keyed);
    int col = -1;
    ASSERT_EQ(find_column(e(), "ID", table(keyed), &col), 1);
    // The key on CUST stays when the loop goes on to ORDERS. The second pass therefore reads with
    // both tables keyed, which the plan checks below depend on.
    ASSERT_EQ(build_key(e(), table(keyed), col), 1);
    EXPECT_EQ(sorted(read("CO")), want);
    EXPECT_EQ(sorted(read("CO", "ID = 1")), sorted({want[0], want[1]}));
    EXPECT_EQ(sorted(read("CO", "ID IS NULL")), (std::vector<std::vector<std::string>>{want[2]}));
  }
  // Both keyed: a constant equality is looked up in the outer table, the other joined by key.
  for (const char* where : {"ID = 1", "ID = .WANTED", "ID IS NULL"}) {
    SCOPED_TRACE(where);
    // The variable has a value before the condition is compiled and the view opened, so the plan
    // can treat it like a constant.
    ASSERT_TRUE(var_set_integer(e(), "WANTED", 1));
    std::vector<uint8_t> area(kWorkAreaSize);
    CompileInfo info;
    CondView cond;
    ASSERT_TRUE(expr_compile(e(), kModeWhere, where, area.data(), area.size(), &info));
    ASSERT_TRUE(cond_read(area.data(), info.size, cond));
    ViewRead r;
    ASSERT_EQ(open_view(e(), r, table_info_load(e(), table("CO")), &cond), 2);
    // open_view leaves the chosen plan in r.levels, outermost table first, so the access can be
    // checked without reading a row.
    EXPECT_EQ(r.levels[0].access, ViewAccess::KeyTermConstant);
    EXPECT_EQ(r.levels[1].access, ViewAccess::KeyJoin);
    close_view(e(), r);
  }
}

TEST_F(ViewRead_, TheViewsConditionAndItsLimit) {
  const int a = create_table(e(), "A", {integer_col("K"), integer_col("X")}, false);
  const int b = create_table(e(), "B", {integer_col("K"), text_col("Y", 4)}, false);
  // X is ten times K, and Y tells whether K is odd, so the expected rows can be worked out from K
  // alone.
  for (int i = 1; i <= 6; ++i) {
    append_texts(e(), a, {std::to_string(i), std::to_string(i * 10)});
    append_texts(e(), b, {std::to_string(i), i % 2 ? "odd" : "even"});
  }
  ASSERT_EQ(define_view(e(), "V", {"K", "X", "Y"}, {"A", "B"}, std::string_view("Y = odd AND X > 10")), 0);
  // K 1, 3 and 5 are odd, but K 1 has X = 10, which is not above 10, so 3 and 5 remain.
  EXPECT_EQ(sorted(read("V")), (std::vector<std::vector<std::string>>{{"3", "30", "odd"}, {"5", "50", "odd"}}));
  // The condition of the command is added to that of the view; it does not replace it.
  EXPECT_EQ(read("V", "K = 5"), (std::vector<std::vector<std::string>>{{"5", "50", "odd"}}));
  ASSERT_EQ(define_view(e(), "W", {"K", "Y"}, {"A", "B"}, std::string_view("Y = even AND LIMIT = 2")), 0);
  // K 2, 4 and 6 are even, so three rows qualify and the limit stored with the view cuts them to
  // two.
  EXPECT_EQ(read("W").size(), 2u);
}

TEST_F(ViewRead_, RowsAppendedDuringTheReadAreNotVisitedAndRowsCanBeReadAgain) {
  const int a = create_table(e(), "A", {integer_col("K"), integer_col("X")}, false);
  const int b = create_table(e(), "B", {integer_col("K"), integer_col("Y")}, false);
  for (int i = 1; i <= 3; ++i) {
    append_texts(e(), a, {std::to_string(i), std::to_string(i)});
    append_texts(e(), b, {std::to_string(i), std::to_string(-i)});
  }
  ASSERT_EQ(define_view(e(), "V", {"K", "X", "Y"}, {"A", "B"}, std::nullopt), 0);
  ViewRead r;
  ASSERT_EQ(open_view(e(), r, table_info_load(e(), table("V")), nullptr), 2);
  std::vector<std::vector<int32_t>> positions;
  int rows = 0;
  while (view_next(e(), r) == 1) {
    ++rows;
    // One position per source table is kept for each row, enough for view_reread to build the
    // joined row again.
    positions.push_back(r.positions());
    // Like APPEND from the view into one of its tables.
    append_texts(e(), a, {"2", "99"});
    // The new rows share K = 2 with stored ones, so a read that followed the growing chains would
    // find extra pairs and return more than three rows.
    append_texts(e(), b, {"2", "-99"});
  }
  EXPECT_EQ(rows, 3);
  // The second row visited is K = 2. It must come back from its own positions, with the values -2
  // and 2 and not the appended 99s, even though view_next has already reached the end. The read
  // must still be open for this.
  ASSERT_EQ(view_reread(e(), r, positions[1].data()), 1);
  EXPECT_EQ(row_texts(e(), table("V"), r.row.data(), r.row_len), (std::vector<std::string>{"2", "2", "-2"}));
  close_view(e(), r);
}

TEST_F(ViewRead_, AReadAfterRowsAndKeysChangedSeesTheChanges) {
  const int c = create_table(e(), "CUST", {integer_col("ID"), text_col("NAME", 8)}, false);
  const int o = create_table(e(), "ORDERS", {integer_col("NO"), integer_col("ID")}, false);
  // The keys are built while the tables are empty, so the rows appended and deleted later have to
  // be reflected in the keys as well.
  for (const char* k : {"CUST", "ORDERS"}) {
    int col = -1;
    ASSERT_EQ(find_column(e(), "ID", table(k), &col), 1);
    ASSERT_EQ(build_key(e(), table(k), col), 1);
  }
  append_texts(e(), c, {"1", "Ann"});
  append_texts(e(), c, {"2", "Bob"});
  // Both positions are kept for later: the second order is rewritten in place and the first one
  // deleted.
  const int32_t first = append_texts(e(), o, {"10", "1"});
  const int32_t second = append_texts(e(), o, {"11", "2"});
  ASSERT_EQ(define_view(e(), "CO", {"NAME", "NO", "ID"}, {"CUST", "ORDERS"}, std::nullopt), 0);
  using Rows = std::vector<std::vector<std::string>>;
  // Read once per value, as a command run for each customer would: what one read kept must
  // not hide the rows and key entries written before the next.
  EXPECT_EQ(read("CO", "ID = 2"), (Rows{{"Bob", "11", "2"}}));
  append_texts(e(), o, {"12", "2"});
  EXPECT_EQ(sorted(read("CO", "ID = 2")), (Rows{{"Bob", "11", "2"}, {"Bob", "12", "2"}}));
  EXPECT_EQ(read("CO", "ID = 1"), (Rows{{"Ann", "10", "1"}}));
  // A row rewritten in place, its key unchanged.
  std::vector<uint8_t> rec(kRecordBufferSize);
  int32_t at = second;
  ASSERT_EQ(read_row_at(e(), at, rec.data()), kRecordLive);
  // The record buffer starts with a header; the row proper follows it, and its length is taken
  // from the record.
  std::vector<uint8_t> row(rec.begin() + kRowHeaderSize, rec.begin() + kRowHeaderSize + rec_length(rec.data()));
  // Column 0 is NO. ID, the keyed column, keeps its value, so the existing key entry must still
  // lead to the changed row.
  wr32(row.data() + table_layout(e(), o).columns[0].offset, 99);
  TableInfo info = table_info_load(e(), o);
  AppendStream stream;
  open_append(e(), stream, info);
  ASSERT_EQ(rewrite_row(e(), nullptr, at, row.data(), row.size(), info, stream), 1);
  close_append(e(), stream);
  // info is a local copy, so what the rewrite changed in it reaches the catalog only when it is
  // stored.
  table_info_store(e(), info);
  EXPECT_EQ(sorted(read("CO", "ID = 2")), (Rows{{"Bob", "12", "2"}, {"Bob", "99", "2"}}));
  // Order 10 was the only one of customer 1, so Ann disappears from the view although her row in
  // CUST is still there.
  ASSERT_EQ(delete_row(e(), false, first, info), 1);
  EXPECT_EQ(read("CO", "ID = 1"), Rows{});
  EXPECT_EQ(sorted(read("CO")), (Rows{{"Bob", "12", "2"}, {"Bob", "99", "2"}}));
}

TEST_F(ViewRead_, ReadsThatFail) {
  const int a = create_table(e(), "A", {integer_col("K")}, false);
  append_texts(e(), a, {"1"});
  // A catalog entry for a view without VIEWS.
  const int v = add_table(e(), "V", false);
  ASSERT_GE(add_column(e(), v, "K", 1, 1, false), 0);
  // The row count of -1 is what makes this hand-made entry a view. No row describes its sources,
  // so opening it fails with 43.
  wr32(table_def(e().storage, v) + kTdRowCount, uint32_t(-1));
  ViewRead r;
  EXPECT_EQ(open_view(e(), r, table_info_load(e(), v), nullptr), -1);
  EXPECT_EQ(take_error(), 43);

  ASSERT_EQ(define_view(e(), "W", {"K"}, {"A"}, std::string_view("K = 1")), 0);
  // The undamaged condition has to work first, so that the failures below can only come from the
  // bytes changed here.
  EXPECT_EQ(read("W").size(), 1u);
  // The VIEWWHER note damaged in place: a token's start word past its text.
  const int where = table("VIEWWHER");
  RowCursor c;
  scan_open(e(), c, table_info_load(e(), where));
  // W is the only view with a condition, so the first row of VIEWWHER is the one to damage.
  ASSERT_EQ(scan_next(e(), c), 1);
  const TableLayout l = table_layout(e(), where);
  std::vector<uint8_t> row(c.record + kRowHeaderSize, c.record + kRowHeaderSize + c.length);
  const ColumnData note = row_column(l, 1, row.data(), row.size());
  // note.data points into the row copy, so this difference is the offset of the note within it,
  // and writes at that offset change the copy.
  const size_t at = size_t(note.data - row.data());
  // The note begins with two 16-bit counts, so the start words of the tokens begin at byte 4.
  wr16(row.data() + at + 4, 40);
  TableInfo wi = table_info_load(e(), where);
  AppendStream s;
  open_append(e(), s, wi);
  // The length of the row does not change, so c.current still names it for the second rewrite
  // below.
  ASSERT_EQ(rewrite_row(e(), nullptr, c.current, row.data(), row.size(), wi, s), 1);
  close_append(e(), s);
  EXPECT_EQ(open_view(e(), r, table_info_load(e(), table("W")), nullptr), -1);
  EXPECT_EQ(take_error(), -16);

  // Counts above the stored limit stop the program.
  wr16(row.data() + at, 100);
  wr16(row.data() + at + 2, 726);
  open_append(e(), s, wi);
  ASSERT_EQ(rewrite_row(e(), nullptr, c.current, row.data(), row.size(), wi, s), 1);
  close_append(e(), s);
  // open_view does not return in this case but throws ProgramEnd, unlike the bad start word, which
  // is an ordinary error. The flag is needed because the try block would also pass if nothing were
  // thrown.
  bool ended = false;
  try {
    open_view(e(), r, table_info_load(e(), table("W")), nullptr);
  } catch (const ProgramEnd& end) {
    ended = true;
    EXPECT_EQ(end.exit_code, 3);
  }
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace zent::storage_test
