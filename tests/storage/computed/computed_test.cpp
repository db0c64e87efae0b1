// Computed columns: their definition through the definition statements and redefine_column,
// their COMPCOLS rows, and their values in rows stored and changed.
#include <cstring>

#include "storage/computed/computed.h"
#include "storage/computed/computed_internal.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "tests/storage/definitions/definitions_fixture.h"
#include "values/conversions.h"
#include "values/temp_area.h"
#include "values/variables.h"

namespace zent::definitions_test {
namespace {

// Type codes as a column statement takes them. The catalog stores the type of a computed column
// negated, so a computed DOUBLE has -7 there.
constexpr int kReal = 2, kDouble = 7;

// Builds a column statement with an expression. Type 0 leaves the choice of type to the
// expression, and without a length the definition uses its default.
ColumnStatement computed(const std::string& name, int type, const std::string& expression,
                         std::optional<int32_t> length = std::nullopt) {
  ColumnStatement c = column(name, type, length);
  c.expression = expression;
  return c;
}

// Tests start inside an open definition session on DB, so they can define columns and tables at
// once. The helpers append, change and value take rows through the same storage calls as the
// commands do, which lets the tests check stored values and not just definitions.
class ComputedColumns : public DefinitionTest {
 protected:
  void SetUp() override {
    DefinitionTest::SetUp();
    ASSERT_EQ(define_begin(e(), "DB"), 0);
  }

  // Stores a row as APPEND does: the given columns, then every computed column. The row's
  // position, or 0 when it was not stored.
  int32_t append(const std::string& table, const std::vector<std::pair<std::string, std::string>>& values) {
    const int t = table_index(table);
    // A working copy of the table's counters. Adding the row updates it, and it has to be stored
    // back at the end for the new row to count.
    TableInfo info = table_info_load(e(), t);
    const TableLayout l = table_layout(e(), t);
    ComputedList list;
    // The expressions are prepared before a row is built, so a table whose expressions cannot be
    // used gives 0 without touching the files.
    if (prepare_computed(e(), info, list) < 0) return 0;
    // The slack behind the largest row gives room to NOTE texts.
    uint8_t row[kMaxRowLength + kNoteSlack];
    size_t len = row_init(l, row);
    for (const auto& [name, value] : values) {
      // Names are matched as the catalog does, on eight characters without regard to case. A name
      // that fits no column stores nothing.
      for (size_t i = 0; i < l.columns.size(); ++i) {
        if (catalog_name_equal(std::string_view(l.columns[i].name.data(), 8), name)) {
          EXPECT_TRUE(row_store_value(e(), l, i, row, len, make_text(e(), value))) << name;
        }
      }
    }
    // The plain columns must be in place by now, because the expressions read them from this row.
    // On failure the function leaves before the append stream is opened, so no part of the row is
    // written.
    if (compute_columns(e(), list, row, len) != 0) return 0;
    AppendStream s;
    open_append(e(), s, info);
    const int32_t pos = insert_row(e(), info, s, row, row_with_slack(l, row, len));
    close_append(e(), s);
    table_info_store(e(), info);
    return pos;
  }

  // Changes columns of the row at `pos` as CHANGE does: the dependent computed columns follow.
  void change(const std::string& table, int32_t pos, const std::string& name, const std::string& value) {
    const int t = table_index(table);
    TableInfo info = table_info_load(e(), t);
    const TableLayout l = table_layout(e(), t);
    uint8_t rec[kRecordBufferSize];
    int32_t at = pos;
    ASSERT_EQ(read_row_at(e(), at, rec), 1);
    // The data is copied out of the record without its header, into a buffer that has the slack a
    // changed row may need.
    uint8_t row[kMaxRowLength + kNoteSlack];
    size_t len = size_t(rec_length(rec));
    std::memcpy(row, rec + kRowHeaderSize, len);
    int changed = -1;
    for (size_t i = 0; i < l.columns.size(); ++i)
      if (catalog_name_equal(std::string_view(l.columns[i].name.data(), 8), name)) {
        ASSERT_TRUE(row_store_value(e(), l, i, row, len, make_text(e(), value)));
        // The closure works with catalog indices, not with the position i within the table.
        changed = l.columns[i].column;
      }
    ComputedList list;
    // Collects the computed columns that depend on the changed one, directly or through others.
    // They are evaluated on the edited copy before it is written, so the file gets the new value
    // and its dependents in one step.
    computed_closure(e(), info, {changed}, list);
    ASSERT_EQ(compute_columns(e(), list, row, len), 0);
    AppendStream s;
    open_append(e(), s, info);
    ASSERT_EQ(rewrite_row(e(), nullptr, at, row, len, info, s), 1);
    close_append(e(), s);
  }

  // Gives the stored value as text without trailing blanks, so that tests need not know the column
  // width. A missing row or column gives a marker in angle brackets, which then shows up in the
  // failed comparison.
  std::string value(const std::string& table, int32_t pos, const std::string& name) {
    const int t = table_index(table);
    const TableLayout l = table_layout(e(), t);
    uint8_t rec[kRecordBufferSize];
    int32_t at = pos;
    if (read_row_at(e(), at, rec) != 1) return "<no row>";
    for (size_t i = 0; i < l.columns.size(); ++i)
      if (catalog_name_equal(std::string_view(l.columns[i].name.data(), 8), name))
      {
        std::string v = value_to_text(e(), row_value(e(), l, i, rec + kRowHeaderSize, size_t(rec_length(rec))));
        while (!v.empty() && v.back() == ' ') v.pop_back();
        return v;
      }
    return "<no column>";
  }

  std::string text_of(const std::string& table, const std::string& name) {
    int c = -1;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_EQ(find_column(e(), name, table_index(table), &c), 1);
    return computed_text(e(), table_index(table), c);
  }
};

TEST_F(ComputedColumns, TypesComeFromTheExpressionWhenNoneIsGiven) {
  ASSERT_EQ(define_column(e(), column("PRICE", kInteger)), 0);
  ASSERT_EQ(define_column(e(), column("NAME", kText, 12)), 0);
  // Without a type the operands decide: two integers give INTEGER, the constant 2.5 makes HALF a
  // REAL, and joined texts give TEXT.
  ASSERT_EQ(define_column(e(), computed("TWICE", 0, "PRICE * 2")), 0);
  ASSERT_EQ(define_column(e(), computed("HALF", 0, "PRICE / 2.5")), 0);
  ASSERT_EQ(define_column(e(), computed("LABEL", 0, "STRIM(NAME) & \"!\"")), 0);
  ASSERT_EQ(define_column(e(), computed("WIDE", kText, "NAME", 20)), 0);
  ASSERT_EQ(define_column(e(), computed("EXACT", kDouble, "PRICE / 3")), 0);
  ASSERT_EQ(define_table(e(), "ITEMS", {"PRICE", "NAME", "TWICE", "HALF", "LABEL", "WIDE", "EXACT"}), 0)
      << e().vm.pending_error;
  // The types are negative because these columns are computed. LABEL gets the default text length
  // of 8, not the 12 of NAME, from which it is made.
  struct Want {
    const char* column;
    int type, length;
  } wants[] = {{"TWICE", -kInteger, 1}, {"HALF", -kReal, 1}, {"LABEL", -kText, 8},
               {"WIDE", -kText, 20},    {"EXACT", -kDouble, 1}};
  for (const Want& w : wants) {
    SCOPED_TRACE(w.column);
    const uint8_t* cd = column_of("ITEMS", w.column);
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd_type(cd), w.type);
    EXPECT_EQ(cd_length(cd), w.length);
  }
  // Places follow the final types: PRICE 4, NAME 12, TWICE 4, HALF 4, LABEL 8, WIDE 20, EXACT 8.
  EXPECT_EQ(cd_place(column_of("ITEMS", "LABEL")), (4 + 12 + 4 + 4) / 2 + 1);
  // Lengths are in bytes and places in one-based words: 52 bytes precede EXACT, so it starts at
  // word 27.
  EXPECT_EQ(cd_place(column_of("ITEMS", "EXACT")), (4 + 12 + 4 + 4 + 8 + 20) / 2 + 1);
  EXPECT_EQ(td_row_size(table_def(s(), table_index("ITEMS"))), (4 + 12 + 4 + 4 + 8 + 20 + 8) / 2);

  // COMPCOLS records the types with DOUBLE as REAL and the texts with their column names.
  ASSERT_EQ(find_table(e(), "COMPCOLS", nullptr), kTableCompcols);
  const std::vector<CompcolsRow> rows = read_compcols(e());
  // PRICE and NAME are plain columns and have no row here.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].column, "TWICE");
  // Column names are stored between apostrophes, which sets them apart from functions and
  // variables in the text.
  EXPECT_EQ(rows[0].expr.text(), "'PRICE' * 2");
  EXPECT_EQ(rows[1].type, kReal);
  // The catalog entry of EXACT still has -7. Code that needs the exact type has to take it from
  // there and not from COMPCOLS.
  EXPECT_EQ(rows[4].type, kReal) << "a DOUBLE result is recorded as REAL";
  EXPECT_EQ(text_of("ITEMS", "LABEL"), "STRIM('NAME') & \"!\"");

  const int32_t pos = append("ITEMS", {{"PRICE", "10"}, {"NAME", "Bolt"}});
  ASSERT_GT(pos, 0);
  EXPECT_EQ(value("ITEMS", pos, "TWICE"), "20");
  EXPECT_EQ(value("ITEMS", pos, "HALF"), "4");
  EXPECT_EQ(value("ITEMS", pos, "LABEL"), "Bolt !") << "& joins with a blank";
  EXPECT_EQ(value("ITEMS", pos, "WIDE"), "Bolt");
}

TEST_F(ComputedColumns, RefusedDefinitionsLeaveNothing) {
  ASSERT_EQ(define_column(e(), column("PRICE", kInteger)), 0);
  ASSERT_EQ(define_column(e(), column("WHEN", 4)), 0);
  // The value -1 for error accepts any nonzero number, and 0 expects the text error flag instead.
  struct Case {
    const char* what;
    ColumnStatement c;
    int error;  // 0: an error text
    const char* arg;
  } cases[] = {
      {"a NOTE result", computed("N1", kNote, "PRICE"), 19, nullptr},
      {"a DATE into INTEGER", computed("N2", kInteger, "WHEN"), 2158, "INTEGER"},
      {"text that does not compile", computed("N3", kInteger, "PRICE +"), 0, nullptr},
      {"an apostrophe name of no column", computed("N4", kInteger, "'NOPE' + 1"), -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The column statement itself is accepted in each case. Its expression is judged when
    // define_table places it in a table whose columns it can name.
    ASSERT_EQ(define_column(e(), c.c), 0);
    // Counted after the column statement and before the table statement, so that the checks below
    // measure what the failed table left behind.
    const int tables = table_count(s()), columns = column_count(s());
    EXPECT_EQ(define_table(e(), "T", {"PRICE", "WHEN", c.c.name}), -1);
    // Both kinds of error are fetched in each case, whichever is expected, so that nothing is
    // carried into the next one.
    const bool text = take_text_error();
    const int error = take_error();
    if (c.error > 0) {
      EXPECT_EQ(error, c.error);
    } else if (c.error == 0) {
      EXPECT_TRUE(text);
    } else {
      EXPECT_NE(error, 0);
    }
    if (c.arg) {
      EXPECT_EQ(message_arg1(), c.arg);
    }
    EXPECT_EQ(table_count(s()), tables);
    EXPECT_EQ(column_count(s()), columns);
    EXPECT_EQ(table_index("T"), -1);
  }
  // COMPCOLS rows are part of what a refused table has to take back.
  EXPECT_TRUE(read_compcols(e()).empty());
}

TEST_F(ComputedColumns, ComputedInDependencyOrderAndKeptCurrentByChanges) {
  // TOTAL names NET, which stands later in the list; NET names QTY and PRICE.
  ASSERT_EQ(define_column(e(), column("QTY", kInteger)), 0);
  ASSERT_EQ(define_column(e(), column("PRICE", kInteger)), 0);
  // NET is not yet defined here. That is allowed, because expressions are resolved by the table
  // statement.
  ASSERT_EQ(define_column(e(), computed("TOTAL", kInteger, "NET + 1")), 0);
  ASSERT_EQ(define_column(e(), computed("NET", kInteger, "QTY * PRICE")), 0);
  ASSERT_EQ(define_column(e(), computed("SHOWN", kText, "CTXT(TOTAL)", 10)), 0);
  ASSERT_EQ(define_column(e(), computed("OTHER", kInteger, "PRICE - 1")), 0);
  ASSERT_EQ(define_table(e(), "ORDERS", {"QTY", "PRICE", "TOTAL", "NET", "SHOWN", "OTHER"}), 0)
      << e().vm.pending_error;
  const int32_t pos = append("ORDERS", {{"QTY", "3"}, {"PRICE", "5"}});
  ASSERT_GT(pos, 0);
  // NET is 3 * 5 = 15 and TOTAL 15 + 1 = 16. In list order TOTAL would come first and would read a
  // NET without a value.
  EXPECT_EQ(value("ORDERS", pos, "NET"), "15");
  EXPECT_EQ(value("ORDERS", pos, "TOTAL"), "16") << "not the null NET had before";
  EXPECT_EQ(value("ORDERS", pos, "SHOWN"), "16");

  // The closure of QTY: NET, then TOTAL through NET, then SHOWN through TOTAL; not OTHER.
  const int t = table_index("ORDERS");
  int qty = -1;
  ASSERT_EQ(find_column(e(), "QTY", t, &qty), 1);
  ComputedList list;
  // OTHER names PRICE alone and must stay out. Leaving SHOWN out would be just as wrong, although
  // its expression does not mention QTY.
  EXPECT_EQ(computed_closure(e(), table_info_load(e(), t), {qty}, list), 3);
  // Now NET is 4 * 5 = 20 and TOTAL 21, while OTHER keeps 5 - 1 = 4.
  change("ORDERS", pos, "QTY", "4");
  EXPECT_EQ(value("ORDERS", pos, "NET"), "20");
  EXPECT_EQ(value("ORDERS", pos, "TOTAL"), "21");
  EXPECT_EQ(value("ORDERS", pos, "SHOWN"), "21");
  EXPECT_EQ(value("ORDERS", pos, "OTHER"), "4");

  // computed_uses: the table's columns the expression names.
  int net = -1, price = -1;
  ASSERT_EQ(find_column(e(), "NET", t, &net), 1);
  ASSERT_EQ(find_column(e(), "PRICE", t, &price), 1);
  // These are the columns named in the expression itself, given as catalog indices.
  EXPECT_EQ(computed_uses(e(), t, net), (std::vector<int>{qty, price}));
}

TEST_F(ComputedColumns, ARowThatCannotBeEvaluatedIsNotStored) {
  ASSERT_EQ(define_column(e(), column("CODE", kText, 6)), 0);
  // A text in an INTEGER column passes at definition, because some texts are numbers. Whether it
  // converts is decided for each row: 12 does, twelve does not.
  ASSERT_EQ(define_column(e(), computed("NUMBER", kInteger, "CODE")), 0);
  ASSERT_EQ(define_table(e(), "T", {"CODE", "NUMBER"}), 0) << e().vm.pending_error;
  EXPECT_GT(append("T", {{"CODE", "12"}}), 0);
  EXPECT_EQ(append("T", {{"CODE", "twelve"}}), 0);
  EXPECT_EQ(take_error(), 2158);
  EXPECT_EQ(message_arg1(), "INTEGER");
  // The refused row must not be counted. The helper returns before it stores the changed counters.
  EXPECT_EQ(table_info_load(e(), table_index("T")).row_count, 1);
}

TEST_F(ComputedColumns, VariablesAndExistingComputedColumns) {
  ASSERT_TRUE(var_set_integer(e(), "RATE", 7));
  ASSERT_EQ(define_column(e(), column("BASE", kInteger)), 0);
  ASSERT_EQ(define_column(e(), computed("PLUS", kInteger, "BASE + .RATE")), 0);
  ASSERT_EQ(define_table(e(), "A", {"BASE", "PLUS"}), 0) << e().vm.pending_error;
  // The text keeps the variable's name and not its value 7, so the variable is read when a row is
  // computed: 3 + 7 = 10.
  EXPECT_EQ(text_of("A", "PLUS"), "'BASE' + .RATE");
  EXPECT_EQ(value("A", append("A", {{"BASE", "3"}}), "PLUS"), "10");
  ASSERT_EQ(define_end(e()), 0);
  // A table statement naming the existing computed column copies its expression.
  ASSERT_EQ(define_begin(e(), std::nullopt), 0);
  // PLUS is not defined again: its type and expression come from table A. B gets a COMPCOLS row of
  // its own, which makes two.
  ASSERT_GE(define_table(e(), "B", {"BASE", "PLUS"}), 0) << e().vm.pending_error;
  EXPECT_EQ(cd_type(column_of("B", "PLUS")), -kInteger);
  EXPECT_EQ(text_of("B", "PLUS"), "'BASE' + .RATE");
  EXPECT_EQ(read_compcols(e()).size(), 2u);
}

TEST_F(ComputedColumns, RedefineColumnKeepsOneRowPerColumn) {
  ASSERT_EQ(define_column(e(), column("A", kInteger)), 0);
  ASSERT_EQ(define_column(e(), column("B", kInteger)), 0);
  ASSERT_EQ(define_table(e(), "T", {"A", "B"}), 0);
  const int t = table_index("T");
  int b = -1;
  ASSERT_EQ(find_column(e(), "B", t, &b), 1);
  // No name keeps the old one, and type 0 takes the type from the expression. This turns the plain
  // column B into a computed one and adds its COMPCOLS row.
  ASSERT_EQ(redefine_column(e(), t, b, std::nullopt, 0, 0, std::string_view("A + 1"), 2), 0);
  // The second call changes name, type and expression together. The existing COMPCOLS row has to
  // be found under the old name B and rewritten under C, or the column would end up with two rows.
  // Length 0 with TEXT gives the default of 8.
  ASSERT_EQ(redefine_column(e(), t, b, std::string_view("C"), kText, 0, std::string_view("A * 10"), 1), 0)
      << e().vm.pending_error;
  const std::vector<CompcolsRow> rows = read_compcols(e());
  ASSERT_EQ(rows.size(), 1u) << "rewritten, not appended";
  EXPECT_EQ(rows[0].column, "C");
  EXPECT_EQ(rows[0].expr.text(), "'A' * 10");
  const uint8_t* cd = column_def(s(), b);
  EXPECT_EQ(cd_type(cd), -3);
  EXPECT_EQ(cd_length(cd), 8);
  EXPECT_GT(cd_key(cd), 0);
  // The column grew from 4 to 8 bytes, so the row size has to follow, from 4 words to 6.
  EXPECT_EQ(td_row_size(table_def(s(), t)), (4 + 8) / 2);
  // A 51st computed column of one table is refused.
  std::vector<std::string> names{"A", "B"};
  for (int i = 0; i < 49; ++i) {
    // A constant is a valid expression, so these columns depend on nothing.
    ASSERT_EQ(define_column(e(), computed("X" + std::to_string(i), kInteger, "1")), 0);
    names.push_back("X" + std::to_string(i));
  }
  // B was renamed to C above, so the list needs another plain column in its second place. Y is
  // defined for that before the table uses it.
  names[1] = "Y";
  ASSERT_EQ(define_column(e(), column("Y", kInteger)), 0);
  ASSERT_GE(define_table(e(), "MANY", names), 0) << e().vm.pending_error;
  const int m = table_index("MANY");
  int a = -1, y = -1;
  ASSERT_EQ(find_column(e(), "A", m, &a), 1);
  ASSERT_EQ(find_column(e(), "Y", m, &y), 1);
  // The table has 49 computed columns, X0 to X48, and two plain ones. Turning A into a computed
  // column reaches the limit of 50, which is still allowed.
  ASSERT_EQ(redefine_column(e(), m, a, std::nullopt, 0, 0, std::string_view("2"), 2), 0) << "the 50th";
  EXPECT_EQ(redefine_column(e(), m, y, std::nullopt, 0, 0, std::string_view("3"), 2), -1);
  EXPECT_EQ(take_error(), 50);
  // The positive type shows that the refused call left Y a plain column.
  EXPECT_EQ(cd_type(column_def(s(), y)), kInteger);
}

}  // namespace
}  // namespace zent::definitions_test
