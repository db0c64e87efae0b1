// Selections: the path chosen for each kind of condition and sort, the key path against a
// forced scan, position lists and their files, limits, IN lists, and rows deleted after
// they were gathered.
#include <algorithm>
#include <filesystem>
#include <random>

#include "select_fixture.h"
#include "selection/row_pointers.h"
#include "values/value_store.h"
#include "values/variables.h"

namespace zent::storage_test {
namespace {

// Runs conditions and sorts against small tables and checks both the path recorded and the rows
// delivered. A condition text is compiled, opened as a CondRun and handed with the sort to
// open_selection, which settles the path; selection_next then delivers rows until close_selection.
// Most tests go through select(), which does all of this and returns texts of one column. Tests
// that look into the selection, or change the table between two rows, open it by hand and keep the
// CondRun alive until the selection is closed.
ColumnSpec keyed(ColumnSpec c) {
  c.key = true;
  return c;
}

class Selections : public SelectTest {
 protected:
  void SetUp() override {
    SelectTest::SetUp();
    // ID keyed INTEGER, NAME TEXT 10 keyed, CODE TEXT 4 keyed, R REAL keyed, N INTEGER unkeyed.
    t = make_db_with(e(), {keyed(integer_col("ID")), keyed(text_col("NAME", 10)), keyed(text_col("CODE", 4)),
                           keyed(typed_col("R", 2)), integer_col("N")});
    // The expected strings below depend on these rows. Row i has ID i % 5, so IDs 0, 1 and 2 occur
    // twice, 3 and 4 once. N is 10 * i and unique, which makes column 4 the one that identifies a
    // row. CODE is AB in odd rows and b in even ones, NAME is empty in row 4 and R is null in row
    // 2.
    const char* names[] = {"Jones", "smith", "Jackson", "Brown", "", "jones", "Adams", "SMITH"};
    for (int i = 0; i < 8; ++i)
      append_texts(e(), t, {std::to_string(i % 5), names[i], i % 2 ? "AB" : "b", i == 2 ? "" : std::to_string(i) + ".5",
                            std::to_string(10 * i)});
  }
  // A blank follows each value, the last one too, so expected strings end in a blank and a
  // selection without rows gives an empty string.
  std::string joined(const Result& r) {
    std::string s;
    for (const std::string& x : r.rows) s += x + " ";
    return s;
  }
};

TEST_F(Selections, ThePathFollowsTheConditionAndTheSort) {
  struct Case {
    const char* cond;
    std::vector<std::string> sort;
    SelectPath path;
  };
  const std::vector<Case> cases = {
      {"", {}, SelectPath::ChainWalk},
      {"N > 10", {}, SelectPath::ChainWalk},
      {"", {"ID"}, SelectPath::KeyWalk},
      {"", {"-ID"}, SelectPath::KeyWalk},
      {"", {"CODE"}, SelectPath::KeyWalk},        // TEXT of length 4
      {"", {"NAME"}, SelectPath::Sort},           // TEXT longer than 4
      {"", {"N"}, SelectPath::Sort},              // no key
      {"", {"ID", "N"}, SelectPath::Sort},        // two columns
      {"N > 0", {"ID"}, SelectPath::Sort},        // a condition
      {"ID = 3", {}, SelectPath::KeyGather},
      {"ID = 3", {"N"}, SelectPath::KeyGather},
      {"ID BETWEEN 1 AND 3", {}, SelectPath::KeyGather},
      {"R IS NULL", {}, SelectPath::KeyGather},
      {"N > 0 AND ID = 3", {}, SelectPath::KeyGather},
      {"ID = 3 AND N > 0", {}, SelectPath::KeyGather},
      {"ID = 3 OR N > 0", {}, SelectPath::ChainWalk},   // not every selected row has ID = 3
      {"N > 0 OR ID = 3", {}, SelectPath::ChainWalk},
      {"NOT ID = 3", {}, SelectPath::ChainWalk},
      {"(ID = 3 AND N > 0) AND N < 90", {}, SelectPath::KeyGather},  // a group joined by AND
      {"(ID = 3 OR N > 0) AND N < 90", {}, SelectPath::ChainWalk},
      {"N = 3", {}, SelectPath::ChainWalk},          // no key
      {"NAME = J*", {}, SelectPath::ChainWalk},      // a pattern
      {"NAME = Jon?s", {}, SelectPath::ChainWalk},
      {"NAME = jones", {}, SelectPath::KeyGather},
      {"CODE BETWEEN A AND C", {}, SelectPath::ChainWalk},  // TEXT keys order bytes as signed
      {"ID > 3", {}, SelectPath::ChainWalk},
      {"ID = .NOSUCH", {}, SelectPath::ChainWalk},   // cannot be evaluated without a row
      {"LIMIT = 0", {}, SelectPath::Empty},
      {"COUNT = LAST", {"ID"}, SelectPath::LastRow},
  };
  // A condition that cond_run_open refuses would report the path None, so a case also fails when
  // its condition cannot be opened.
  for (const Case& c : cases) {
    const Result r = select(c.cond, c.sort);
    EXPECT_EQ(int(r.path), int(c.path)) << c.cond;
  }
  // The flag and the value are set together, and only after the table of cases, because the cases
  // above need the starting tolerance.
  e().values.tolerance_zero = false;
  e().values.tolerance = 0.01f;
  EXPECT_EQ(int(select("R = 3.5").path), int(SelectPath::ChainWalk)) << "REAL keys only while TOLERANCE is 0";
}

TEST_F(Selections, TheKeyPathSelectsWhatAScanSelects) {
  const char* conds[] = {
      "ID = 3", "ID = 0", "NAME = JONES", "NAME = smith", "R IS NULL", "ID BETWEEN 1 AND 3",
      "ID BETWEEN 3 AND 1", "R BETWEEN 0 AND 4", "CODE = AB", "CODE = b", "ID = 1 AND CODE = AB",
      "CODE = AB AND ID = 1", "ID = 4 AND N > 0", "(ID = 2 AND NAME = Jackson)", "R = 1.5", "ID = 3 AND LIMIT = 1",
      "ID = -0-", "NAME = -0-", "NAME = ''",
  };
  // Only the ID of each row is compared (column 0 by default). Both runs must also agree on
  // failing, so an error raised on one path alone is caught.
  for (const char* c : conds) {
    const Result keyed = select(c, {}, true);
    const Result scan = select(c, {}, false);
    std::vector<std::string> a = keyed.rows, b = scan.rows;
    // A key can deliver rows in another order than the chain, so both lists are sorted first. With
    // LIMIT the order decides which rows are taken, so nothing is sorted; ID = 3 matches a single
    // row, and both paths must return that one.
    if (std::string(c).find("LIMIT") == std::string::npos) {
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
    }
    EXPECT_EQ(a, b) << c;
    EXPECT_EQ(keyed.failed, scan.failed) << c;
  }
}

TEST_F(Selections, SortsOrderAndBreakTiesAsTheRunsDo) {
  // Worked through by hand from the quicksort's rules: equal names keep the order it leaves.
  EXPECT_EQ(joined(select("", {"NAME"}, true, 1)), "Adams Brown Jackson jones Jones SMITH smith -0- ");
  // Descending is not the ascending result reversed: smith and SMITH change places, but jones
  // stands before Jones both times.
  EXPECT_EQ(joined(select("", {"-NAME"}, true, 1)), "-0- smith SMITH jones Jones Jackson Brown Adams ");
  EXPECT_EQ(joined(select("", {"ID"}, true, 0)), "0 0 1 1 2 2 3 4 ");
  // The second column orders rows within one ID: ID 2 holds N 20 and 70, ID 1 holds 10 and 60, ID
  // 0 holds 0 and 50, each pair ascending although ID descends.
  EXPECT_EQ(joined(select("", {"-ID", "N"}, true, 4)), "40 30 20 70 10 60 0 50 ");
  EXPECT_EQ(joined(select("N > 20", {"-ID"}, true, 4)), "40 30 70 60 50 ");
  EXPECT_EQ(joined(select("ID BETWEEN 1 AND 2", {"-N"}, true, 4)), "70 60 20 10 ");
}

TEST_F(Selections, LimitsCountRowsThatPassTheFirstSequence) {
  EXPECT_EQ(joined(select("N >= 0 AND LIMIT = 3", {}, true, 4)), "0 10 20 ");
  // The row with N = 0 passes N >= 0 and uses up one of the three, then fails COUNT > 1. Only 10
  // and 20 are left; a limit counting delivered rows would have added 30.
  EXPECT_EQ(joined(select("N >= 0 AND COUNT > 1 AND LIMIT = 3", {}, true, 4)), "10 20 ");
  EXPECT_EQ(joined(select("ID = 1 AND LIMIT = 1", {}, true, 4)), "10 ");
  EXPECT_EQ(joined(select("COUNT = LAST", {}, true, 4)), "70 ");
  // COUNT = LAST needs a last row. With none it reports an error and a message, where an ordinary
  // condition would just deliver nothing.
  const Result none = select("N < 0 AND COUNT = LAST");
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(none.error, 2059);
  EXPECT_NE(screen().find("No rows satisfy the WHERE clause"), std::string::npos);
}

TEST_F(Selections, InListsOfValuesAndSubSelects) {
  // The rows come in table order, not in list order: ID 1 stands in rows 10 and 60, with ID 3 in
  // row 30 between them. The 9 matches nothing and does no harm.
  EXPECT_EQ(joined(select("ID IN (1, 3, 9)", {}, true, 4)), "10 30 60 ");
  EXPECT_EQ(joined(select("NAME IN (jones, brown)", {}, true, 4)), "0 30 50 ");
  // The rows with N above 30 have the IDs 4, 0, 1 and 2, which leaves ID 3 alone.
  EXPECT_EQ(joined(select("ID NOT IN (SELECT ID FROM T WHERE N > 30)", {}, true, 4)), "30 ");
  EXPECT_EQ(joined(select("NAME IN (SELECT NAME FROM T WHERE ID = 3)", {}, true, 4)), "30 ");
  const Result unknown = select("ID IN (SELECT ID FROM NOSUCH)");
  EXPECT_TRUE(unknown.failed);
  EXPECT_EQ(unknown.error, 2038);
  const Result bad = select("ID IN (1, X)");
  EXPECT_TRUE(bad.failed) << "a value that does not read as the list's type";
}

TEST_F(Selections, ASubSelectHoldsEveryValue) {
  // 3000 rows of a second table: their values pass 5120 bytes many times over.
  const int u = create_table(e(), "U", {text_col("K", 20)}, false);
  ASSERT_GE(u, 0);
  TableInfo info = table_info_load(e(), u);
  const TableLayout l = table_layout(e(), u);
  AppendStream s;
  open_append(e(), s, info);
  for (int i = 0; i < 3000; ++i) {
    uint8_t row[kMaxRowLength];
    size_t len = row_init(l, row);
    // Jones is the very last value stored. If the list lost its tail, the rows with N = 0 and N =
    // 50 would wrongly pass NOT IN below.
    row_store_chars(e(), l, 0, row, len, i == 2999 ? "Jones" : "name" + std::to_string(i));
    insert_row(e(), info, s, row, len);
  }
  close_append(e(), s);
  table_info_store(e(), info);
  EXPECT_EQ(joined(select("NAME NOT IN (SELECT K FROM U)", {}, true, 4)), "10 20 30 40 60 70 ");
  // With the limit below what 3000 values need, the selection has to fail. A list cut short would
  // make NOT IN deliver rows it should exclude.
  e().select.in_list_memory = 1000;
  const Result capped = select("NAME NOT IN (SELECT K FROM U)");
  EXPECT_TRUE(capped.failed);
  EXPECT_NE(screen().find("Too many data for IN operator"), std::string::npos);
}

TEST_F(Selections, ConditionsHeldInVariables) {
  var_set_text(e(), "C", "ID = 2");
  EXPECT_EQ(joined(select("&C", {}, true, 4)), "20 70 ");
  // The broken text has to sit in the variable: the text &C itself still compiles, so the error
  // arises when the condition is opened or run, and the message can name the variable.
  var_set_text(e(), "C", "ID = = 2");
  const Result bad = select("&C");
  EXPECT_TRUE(bad.failed);
  EXPECT_EQ(bad.error, 2059);
  EXPECT_NE(screen().find("variable C"), std::string::npos);
  // An empty condition selects the whole table, so an unknown variable must not be taken for one.
  EXPECT_TRUE(select("&NOSUCH").failed) << "never every row";
}

TEST_F(Selections, NameResolutionCachingGivesTheSameRows) {
  var_set_integer(e(), "V", 20);
  // With V = 20 the second condition selects N from 30 up, while the last asks for N above 10 and
  // below 20 and selects nothing, so the empty result is compared as well.
  const char* conds[] = {"N > 10", "N > .V", "NAME = J* AND N < 60", "ID IN (1, 2)", "(N > 10) AND N < .V"};
  for (const char* c : conds) {
    caching = false;
    const Result plain = select(c, {}, true, 4);
    caching = true;
    const Result cached = select(c, {}, true, 4);
    EXPECT_EQ(cached.rows, plain.rows) << c;
    EXPECT_EQ(cached.failed, plain.failed) << c;
  }
  EXPECT_EQ(e().vm.cond_mode, 0) << "the mode is the caller's again";
}

TEST_F(Selections, AmongUsableKeysTheMoreSelectiveOneIsWalked) {
  struct Case {
    const char* cond;
    const char* column;  // the key gathered through
  };
  // ID = 4 holds one row, CODE = AB four, R IS NULL one; on equal counts the term recorded
  // first (the one standing later in the condition) wins.
  const Case cases[] = {
      {"CODE = AB AND ID = 4", "ID"},
      {"ID = 4 AND CODE = AB", "ID"},
      {"ID = 4 AND R IS NULL", "R"},
      {"R IS NULL AND ID = 4", "ID"},
  };
  for (const Case& c : cases) {
    CondRun run;
    const Where w = where(c.cond);
    ASSERT_EQ(cond_run_open(e(), run, w.header, w.bytes, t), 0);
    // Opened by hand because the Result of select() does not carry key_column.
    Selection s;
    ASSERT_EQ(open_selection(e(), s, t, &run, nullptr), 0);
    ASSERT_EQ(int(s.path), int(SelectPath::KeyGather)) << c.cond;
    int want = -1;
    find_column(e(), c.column, t, &want);
    EXPECT_EQ(s.key_column, want) << c.cond;
    close_selection(e(), s);
  }
}

TEST_F(Selections, KeptRowsGiveWayToARowChangedSince) {
  // This run is never opened, so it puts no condition on the rows and the sort gathers all eight.
  CondRun run;
  const SortOrder o = order({"N"});
  Selection s;
  ASSERT_EQ(open_selection(e(), s, t, &run, &o), 0);
  ASSERT_TRUE(s.cache.on);
  ASSERT_EQ(selection_next(e(), s), 1);
  // The second row (N = 10) rewritten with N = 11 after the sort gathered it.
  int32_t pos = first_row(e(), table_info_load(e(), t));
  uint8_t rec[kRecordBufferSize];
  next_live_row(e(), table_info_load(e(), t), pos, rec);
  // The record just read is the first row; its link leads to the second, the one with N = 10.
  pos = rec_next(rec);
  ASSERT_EQ(read_row(e(), pos, kRecordBufferSize, rec), 1);
  const TableLayout l = table_layout(e(), t);
  std::vector<uint8_t> row(rec + kRowHeaderSize, rec + kRowHeaderSize + rec_length(rec));
  // Column 4 is N. Only its four bytes change, so the row keeps its length.
  wr32(row.data() + l.columns[4].offset, 11);
  TableInfo info = table_info_load(e(), t);
  AppendStream a;
  open_append(e(), a, info);
  ASSERT_EQ(rewrite_row(e(), nullptr, pos, row.data(), row.size(), info, a), 1);
  close_append(e(), a);
  table_info_store(e(), info);
  ASSERT_EQ(selection_next(e(), s), 1);
  EXPECT_EQ(rd32s(s.data + l.columns[4].offset), 11) << "the row as it is now, not as it was kept";
  close_selection(e(), s);
}

// Built directly on SelectTest, without the eight-row table; t is -1 until the test makes its own
// table.
class PositionLists : public SelectTest {};

TEST_F(PositionLists, AFileFromThe1027thPositionOnAndRowsDeletedSinceAreSkipped) {
  t = make_db_with(e(), {keyed(integer_col("K")), integer_col("N")});
  TableInfo info = table_info_load(e(), t);
  const TableLayout l = table_layout(e(), t);
  std::vector<int32_t> positions;
  {
    KeyHold hold(e(), t);
    AppendStream s;
    open_append(e(), s, info);
    // 2053 rows put one list on each side of the limit: i below 1026 gives 1026 rows with K = 1,
    // the rest 1027 rows with K = 2.
    for (int i = 0; i < 2053; ++i) {
      uint8_t row[kMaxRowLength];
      size_t len = row_init(l, row);
      wr32(row + l.columns[0].offset, uint32_t(i < 1026 ? 1 : 2));
      wr32(row + l.columns[1].offset, uint32_t(i));
      positions.push_back(insert_row(e(), info, s, row, len));
    }
    close_append(e(), s);
  }
  table_info_store(e(), info);
  for (int k : {1, 2}) {
    CondRun run;
    const Where w = where("K = " + std::to_string(k));
    ASSERT_EQ(cond_run_open(e(), run, w.header, w.bytes, t), 0);
    Selection sel;
    ASSERT_EQ(open_selection(e(), sel, t, &run, nullptr), 0);
    EXPECT_EQ(int(sel.path), int(SelectPath::KeyGather));
    EXPECT_EQ(sel.positions.has_file(), k == 2) << "1026 positions stay in memory, 1027 do not";
    // Rows deleted after the gathering are passed over.
    TableInfo ti = table_info_load(e(), t);
    // Position 5 belongs to K = 1 and position 1500 to K = 2, so each pass deletes a row already
    // in its list. The list still holds it, and the count delivered is one less: 1025 and 1026.
    delete_row(e(), false, positions[k == 1 ? 5 : 1500], ti);
    size_t n = 0;
    while (selection_next(e(), sel) == 1) ++n;
    EXPECT_EQ(n, k == 1 ? 1025u : 1026u);
    // Going back to the start must work after the list was read to its end, both from memory and
    // from the file.
    selection_restart(e(), sel);
    EXPECT_EQ(selection_next(e(), sel), 1);
    close_selection(e(), sel);
  }
  EXPECT_TRUE(e().os.temp_files.empty());
}

}  // namespace
}  // namespace zent::storage_test
