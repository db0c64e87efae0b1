// The VIEW command: the catalog entry, the VIEWS and VIEWWHER rows, and refused definitions.
#include "selection/views/views.h"
#include "selection/views/views_hooks.h"
#include "storage/catalog/catalog_hooks.h"
#include "storage/views/view_catalog.h"
#include "storage/views/view_where.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

// Defines views over a small database and checks what a definition writes and what a refused one
// leaves behind. SetUp creates the tables in a fixed order, so the tests can use the indexes 0 to
// 3 (WIDE, CUST, ORDERS, LINES) as literals. Results are read back through the catalog with the
// lookup helpers, and in one test again after the database is closed and reopened. A refused
// define_view returns -1 and leaves its error in the engine, so a test has to take that error
// before it makes the next call.
class ViewDefinition : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    ASSERT_EQ(create_database(e(), "DB"), 0);
    // WIDE is made first and has the widest NAME, but is listed in no view below.
    ASSERT_EQ(create_table(e(), "WIDE", {text_col("NAME", 40), integer_col("ID")}, false), 0);
    ASSERT_EQ(create_table(e(), "CUST", {integer_col("ID"), text_col("NAME", 10), text_col("CITY", 12)}, false), 1);
    ASSERT_EQ(create_table(e(), "ORDERS", {integer_col("NO"), integer_col("ID"), typed_col("AMOUNT", 6)}, false), 2);
    ASSERT_EQ(create_table(e(), "LINES", {integer_col("NO"), text_col("ITEM", 6)}, false), 3);
  }
  // Clears text_error along with the number, so a test that wants to know whether the error was a
  // text must read that flag first.
  int take_error() {
    const int n = e().vm.pending_error;
    e().vm.pending_error = 0;
    e().vm.text_error = false;
    return n;
  }
  // Arguments are stored as offset and length pairs into one shared buffer. take_error leaves them
  // alone, so the argument can still be read after the number is taken.
  std::string arg1() const {
    const auto [off, len] = ep->messages.args[0];
    return ep->messages.arg_buf.substr(off, len);
  }
  // Views are found as well as tables; only kTableMissing becomes -1.
  int table(const std::string& name) {
    int t = -1;
    return find_table(e(), name, &t) == kTableMissing ? -1 : t;
  }
  // The search is limited to table t because names such as ID and NO occur in several tables. The
  // result is null when t has no such column.
  const uint8_t* column(int t, const std::string& name) {
    int c = -1;
    return find_column(e(), name, t, &c) == 1 ? column_def(e().storage, c) : nullptr;
  }
};

TEST_F(ViewDefinition, TheCatalogEntryAndItsRows) {
  // The tables are listed out of catalog order on purpose (2, 1, 3), so the checks below can tell
  // listed order from catalog order.
  ASSERT_EQ(define_view(e(), "SALES", {"NAME", "ID", "NO", "AMOUNT", "ITEM"}, {"ORDERS", "CUST", "LINES"},
                        std::string_view("AMOUNT > 10 AND NAME = \"A B\"")),
            0)
      << e().vm.pending_error;
  const int v = table("SALES");
  ASSERT_GE(v, 0);
  EXPECT_EQ(find_table(e(), "SALES", nullptr), kTableView);
  const uint8_t* vd = table_def(e().storage, v);
  // A row count of -1 with both row positions 0 is how the entry of a view looks: it owns no rows.
  EXPECT_EQ(td_row_count(vd), -1);
  EXPECT_EQ(td_first_row(vd), 0);
  EXPECT_EQ(td_last_row(vd), 0);
  // NAME as CUST has it (the first listed table in catalog order), not as the unlisted WIDE.
  EXPECT_EQ(cd_length(column(v, "NAME")), 10);
  EXPECT_EQ(cd_type(column(v, "AMOUNT")), 6);
  EXPECT_EQ(cd_key(column(v, "ID")), 0);
  // The columns laid out as a new table's: NAME 10, ID 4, NO 4, AMOUNT 8, ITEM 6.
  EXPECT_EQ(cd_place(column(v, "ITEM")), (10 + 4 + 4 + 8) / 2 + 1);
  // Sizes and places are in 2-byte words, and places count from 1. The columns before ITEM take 26
  // bytes, or 13 words, so ITEM is at 14; all 32 bytes make 16 words.
  EXPECT_EQ(td_row_size(vd), (10 + 4 + 4 + 8 + 6) / 2);

  std::vector<ViewSource> sources;
  // The view was defined as SALES, so this also checks that the name is matched without regard to
  // case.
  ASSERT_TRUE(view_sources(e(), "sales", sources));
  std::vector<std::string> pairs;
  for (const ViewSource& s : sources) pairs.push_back(s.column + "." + s.table);
  // There is one pair for each listed table that has the column, in view column order and then in
  // the order the tables were listed: ID gives ORDERS before CUST.
  EXPECT_EQ(pairs, (std::vector<std::string>{"NAME.CUST", "ID.ORDERS", "ID.CUST", "NO.ORDERS", "NO.LINES",
                                             "AMOUNT.ORDERS", "ITEM.LINES"}));
  // Each table appears once, in the order the pairs first mention it: CUST through NAME, ORDERS
  // through ID, LINES through NO.
  EXPECT_EQ(view_table_names(sources), (std::vector<std::string>{"CUST", "ORDERS", "LINES"}));
  EXPECT_EQ(view_listed_tables(e(), v), (std::vector<int>{1, 2, 3}));
  std::string text;
  EXPECT_EQ(view_condition_text(e(), "SALES", text), 1);
  // The stored condition comes back with a blank after its last token, and the quoted value keeps
  // its inner blank.
  EXPECT_EQ(text, "AMOUNT > 10 AND NAME = \"A B\" ");
  EXPECT_EQ(find_table(e(), "VIEWS", nullptr), kTableFound) << "an ordinary table";

  // The catalog on disk holds the view.
  close_database(e());
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  EXPECT_EQ(find_table(e(), "SALES", nullptr), kTableView);
}

TEST_F(ViewDefinition, AOneTableViewTakesItsTablesPlacesAndPasswords) {
  uint8_t secret[8];
  password_stored_form(e(), "SECRET", secret);
  // The password must be in the entry of ORDERS before the view is defined, since the definition
  // copies it from there.
  std::memcpy(table_def(e().storage, 2) + kTdModifyPassword, secret, 8);
  ASSERT_EQ(define_view(e(), "AMOUNTS", {"AMOUNT", "NO"}, {"ORDERS"}, std::nullopt), 0);
  const int v = table("AMOUNTS");
  // AMOUNT comes first in the view but keeps its place in ORDERS: NO fills words 1 and 2, ID 3 and
  // 4, so AMOUNT is at 5. A fresh layout would have put it at 1.
  EXPECT_EQ(cd_place(column(v, "AMOUNT")), cd_place(column(2, "AMOUNT")));
  EXPECT_EQ(cd_place(column(v, "NO")), cd_place(column(2, "NO")));
  EXPECT_EQ(td_row_size(table_def(e().storage, v)), td_row_size(table_def(e().storage, 2)));
  EXPECT_EQ(std::memcmp(table_def(e().storage, v) + kTdModifyPassword, secret, 8), 0);
  std::string text;
  EXPECT_EQ(view_condition_text(e(), "AMOUNTS", text), 0);
  EXPECT_EQ(find_table(e(), "VIEWWHER", nullptr), kTableFound) << "made with VIEWS";
}

TEST_F(ViewDefinition, RefusedDefinitionsLeaveNothing) {
  // The 130 words of the comment push the last term beyond the 128th token. The definition is then
  // refused with -16 instead of being stored without that term.
  std::string comment = "ID = 1 *(";
  for (int i = 0; i < 130; ++i) comment += " w";
  comment += " ) AND CITY = X";
  struct Case {
    const char* what;
    const char* name;
    std::vector<std::string> columns, tables;
    std::optional<std::string> condition;
    int error;  // 0: an error text
    const char* arg;
  } cases[] = {
      {"name in use", "CUST", {"ID"}, {"CUST"}, {}, 55, "CUST"},
      {"six tables", "V", {"ID"}, {"CUST", "ORDERS", "LINES", "WIDE", "A", "B"}, {}, 739, nullptr},
      {"an unknown table", "V", {"ID"}, {"CUST", "NOPE"}, {}, 2038, "NOPE"},
      {"a column no listed table has", "V", {"ID", "ITEM"}, {"CUST", "ORDERS"}, {}, -18, "ITEM"},
      {"a table not linked", "V", {"ID", "CITY", "ITEM"}, {"CUST", "LINES"}, {}, -19, "LINES"},
      {"a condition that does not compile", "V", {"ID"}, {"CUST"}, "ID = ", 0, nullptr},
      {"a group broken by a quoted parenthesis", "V", {"ID"}, {"CUST"}, "(CITY = \")\") AND ID = 1", -16, nullptr},
      {"blanks lost inside a quote", "V", {"ID"}, {"CUST"}, "CITY=\"b  c\"", -16, nullptr},
      {"a 129th token lost", "V", {"ID"}, {"CUST"}, comment, -16, nullptr},
      {"a table listed twice", "V", {"ID"}, {"CUST", "cust"}, {}, 55, "cust"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No view exists yet, so equal counts afterwards also show that VIEWS and VIEWWHER were not
    // left behind by a refusal.
    const int tables = table_count(e().storage), columns = column_count(e().storage);
    std::optional<std::string_view> cond;
    if (c.condition) cond = *c.condition;
    EXPECT_EQ(define_view(e(), c.name, c.columns, c.tables, cond), -1);
    const bool text = e().vm.text_error;
    const int error = take_error();
    if (c.error) {
      EXPECT_EQ(error, c.error);
    } else {
      EXPECT_TRUE(text);
    }
    if (c.arg) {
      EXPECT_EQ(arg1(), c.arg);
    }
    EXPECT_EQ(table_count(e().storage), tables);
    EXPECT_EQ(column_count(e().storage), columns);
  }
  // The refusals above did not use up the name V.
  ASSERT_EQ(define_view(e(), "V", {"ID"}, {"CUST"}, std::nullopt), 0);
  EXPECT_EQ(define_view(e(), "W", {"ID"}, {"V"}, std::nullopt), -1);
  EXPECT_EQ(take_error(), 24) << "a view is not a table";
  EXPECT_EQ(arg1(), "V");
  close_database(e());
  EXPECT_EQ(define_view(e(), "X", {"ID"}, {"CUST"}, std::nullopt), -1);
  EXPECT_EQ(take_error(), 93);
}

TEST_F(ViewDefinition, EightyTablesAreTheLimit) {
  // Naming each table after the current count keeps the names unique: T4, T5 and so on up to 76.
  while (table_count(e().storage) < 77) {
    ASSERT_GE(create_table(e(), "T" + std::to_string(table_count(e().storage)), {integer_col("ID")}, false), 0);
  }
  // The first view adds three entries, its own and the two tables that hold view definitions,
  // which takes 77 to exactly 80.
  ASSERT_EQ(define_view(e(), "V80", {"ID"}, {"CUST"}, std::nullopt), 0) << "with VIEWS and VIEWWHER";
  EXPECT_EQ(table_count(e().storage), 80);
  EXPECT_EQ(define_view(e(), "V81", {"ID"}, {"CUST"}, std::nullopt), -1);
  EXPECT_EQ(take_error(), 48);
}

}  // namespace
}  // namespace zent::storage_test
