// Choice lists: what each kind offers, the rights that hide names, the empty list and the
// answers stored by the command.
#include <fstream>

#include "commands/display.h"
#include "console/cp437.h"
#include "screens/choice_list.h"
#include "selection/views/views.h"
#include "tests/screens/screens_fixture.h"
#include "values/value.h"
#include "values/variables.h"

namespace zent::storage_test {
namespace {

using Items = std::vector<std::string>;

class ChoiceListTest : public ScreensTest {
 protected:
  int cust = -1;

  void keys(std::string_view script) {
    std::string error;
    e().console.script.keys.clear();
    e().console.script.pos = 0;
    ASSERT_TRUE(parse_key_script(script, e().console.script.keys, error)) << error;
  }
  // A database with user tables, a view, forms, reports and the system tables they bring.
  void sample() {
    cust = make_db_with(e(), {integer_col("CNO"), text_col("NAME", 20), text_col("CITY", 10)}, "CUST");
    ASSERT_GE(create_table(e(), "ORDERS", {integer_col("ONO"), integer_col("CNO")}, false), 0);
    ASSERT_EQ(define_view(e(), "BIGCUST", {"CNO", "NAME"}, {"CUST"}, std::string("CNO GT 10")), 0);
    const int forms = create_table(e(), "FORMS", {text_col("FNAME", 8), text_col("FDATA", 80)}, true);
    const int reports = create_table(e(), "REPORTS", {text_col("RNAME", 8), text_col("RDATA", 80)}, true);
    ASSERT_GE(forms, 0);
    ASSERT_GE(reports, 0);
    for (const char* n : {"CUSTF", "CUSTF", "ORDF", "", "CUSTF"}) append_texts(e(), forms, {n, "x"});
    for (const char* n : {"SALES", "STOCK", "SALES"}) append_texts(e(), reports, {n, "x"});
  }
  Items items(int kind, std::optional<std::string_view> table = std::nullopt) {
    return collect_choices(e(), kind, table).list.items;
  }
  std::string row(int r) {
    std::string s = screen_row(e().console, r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return cp437_to_utf8(s);
  }
  ChoiceListOperands operands(int kind, std::optional<std::string> table = std::nullopt) {
    ChoiceListOperands o;
    o.kind = kind;
    o.result_variable.text = "PICK";
    if (table) o.table = Name{*table};
    o.start_line = 2;
    return o;
  }
  std::string picked() {
    const ValueRef v = var_find(e(), "PICK");
    if (!v) return "<none>";
    EXPECT_EQ(value_type(v), T_TEXT);
    return std::string(text_view(v));
  }
};

TEST_F(ChoiceListTest, EachKindListsItsSource) {
  sample();
  const struct {
    int kind;
    std::optional<std::string_view> table;
    Items want;
  } cases[] = {
      // No views, no system tables (the view brought VIEWS and VIEWWHER).
      {kChooseTable, std::nullopt, {"CUST", "ORDERS"}},
      {kChooseView, std::nullopt, {"BIGCUST"}},
      {kChooseForm, std::nullopt, {"CUSTF", "ORDF"}},
      {kChooseReport, std::nullopt, {"SALES", "STOCK"}},
      {kChooseColumn, "cust", {"CNO", "NAME", "CITY"}},
      {kChooseColumn, "BIGCUST", {"CNO", "NAME"}},
      {kChooseColumn, "NOSUCH", {}},
      {kChooseColumn, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(items(c.kind, c.table), c.want);
  }
  const ChoiceList c = collect_choices(e(), kChooseColumn, "CUST");
  EXPECT_EQ(c.list.title, "Choose a column");
  EXPECT_EQ(c.word, "columns");
  EXPECT_TRUE(c.list.rows);
  EXPECT_TRUE(collect_choices(e(), 7, std::nullopt).word.empty());
}

TEST_F(ChoiceListTest, OnlyWhatTheUserMayRead) {
  sample();
  owner_password("BOSS");
  table_passwords(cust, "CUSTPW", "NONE");
  user("CLERK");
  EXPECT_EQ(items(kChooseTable), Items{"ORDERS"});
  EXPECT_EQ(items(kChooseView), Items{});  // a view needs the read right on its tables
  EXPECT_EQ(items(kChooseColumn, "CUST"), Items{});
  EXPECT_EQ(take_error(), 0);  // hidden, not refused
  user("CUSTPW");
  EXPECT_EQ(items(kChooseTable), (Items{"CUST", "ORDERS"}));
}

TEST_F(ChoiceListTest, DatabasesOfTheCurrentDirectory) {
  for (const char* f : {"shop1.qdx", "SHOP2.QDX", "shop3.Qdx", "accounts1.qdx", "a.qdx", "notes.txt"})
    std::ofstream(path(f)) << "";
  // Each stem once, upper-cased, at most 8 characters, sorted; a name of five characters
  // has no stem. No open database is needed.
  EXPECT_EQ(items(kChooseDatabase), (Items{"ACCOUNTS", "SHOP"}));
  for (int i = 0; i < 310; ++i) std::ofstream(path("D" + std::to_string(1000 + i) + "1.QDX")) << "";
  EXPECT_EQ(items(kChooseDatabase).size(), 300u);
}

TEST_F(ChoiceListTest, EmptyListShowsItsMessage) {
  // Without a database kinds 2-6 are empty; so are the tables of a database holding only
  // system tables.
  for (int kind = kChooseTable; kind <= kChooseColumn; ++kind) EXPECT_TRUE(items(kind, "X").empty()) << kind;
  make_db_with(e(), {text_col("FNAME", 8), text_col("FDATA", 80)}, "FORMS");
  var_assign(e(), "PICK", make_text(e(), "before"));
  set_cursor(e(), 3, 0);
  keys("x[Enter]");
  op_choice_list(e(), operands(kChooseTable));
  EXPECT_EQ(row(3), "No tables available to be choosen");
  EXPECT_EQ(row(4), "Press any key to continue");
  EXPECT_EQ(e().console.script.pos, 1u);  // one key read
  EXPECT_EQ(picked(), "before");
}

TEST_F(ChoiceListTest, CommandStoresTheAnswer) {
  sample();
  const std::pair<const char*, const char*> cases[] = {
      {"[Enter]", "CUSTF"}, {"[Right][Enter]", "ORDF"}, {"o[Enter]", "ORDF"}, {"[Esc]", "ESC"}, {"[F10]", "HELP"}};
  for (const auto& [script, want] : cases) {
    SCOPED_TRACE(script);
    clear_screen(e());
    keys(script);
    op_choice_list(e(), operands(kChooseForm));
    EXPECT_EQ(picked(), want);
  }
  // The box from the named line, the title in its frame, the items in row slots.
  EXPECT_NE(row(2).find("Choose a form"), std::string::npos) << row(2);
  EXPECT_EQ(row(3), "║  CUSTF  ORDF" + std::string(65, ' ') + "║");
  EXPECT_EQ(row(4).substr(0, 3), "╚");
  keys("[Down][Enter]");
  op_choice_list(e(), operands(kChooseColumn, "ORDERS"));
  EXPECT_EQ(picked(), "ONO");  // one row of slots: Down wraps to the first row
}

}  // namespace
}  // namespace zent::storage_test
