// load_form over FORMS rows written from the stored format.
#include "screens/load_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "expr/compiler/compiler.h"
#include "selection/selection.h"
#include "storage/locks/locks.h"
#include "tests/screens/form_rows.h"
#include "tests/screens/screens_fixture.h"
#include "values/conversions.h"
#include "values/variables.h"

namespace zent::storage_test {
namespace {

// The rows of the sample form, by what each holds.
enum Row : size_t {
  // The values are indexes into the vector sample_form returns, so their order must match its rows
  // one for one. An inserted or erased row shifts the ones behind it, and an edit must then add
  // the offset itself or change the later rows first.
  kHeader, kEditMenu, kEnterMenu, kCustTable, kCustLinks, kCnoField, kCnoList, kNameField, kCityExpr,
  kCityDefault, kOrdersTable, kOrdersLinks, kOnoField, kText1, kText2, kText3
};

// The rows depend on each other by count and by position. "2 3" in the header announces two tables
// and three text lines, and "2 1 0" on the CUST line announces two fields and one expression.
// CNO's "0 1 0" announces the list row "1" behind it, and the closing 1 of "3 0 2 0 1" the default
// row "Nowhere". Changing a count without its rows makes the reader take a row for something else.
std::vector<std::string> sample_form() {
  return {
      header("CUST", "2 3", "11011"),
      cols({{0, "0102030405060708"}, {20, "Customers  "}}),
      cols({{0, "0809101112"}, {20, "New customer"}}),
      table_line("CUST", "2 1 0", "14", "", "0 1111 0"),
      "CNO     CITY",
      field("CNO", 1, false, "2 10 2 15", "110", "", "", "0 1 0"),
      "1",
      field("NAME", 3, false, "3 10 3 19", "100", "02", ""),
      cols({{0, "CITY"}, {8, "3 0 2 0 1 CITY IN ORDERS WHERE CNO = (CNO)"}}),
      "Nowhere",
      table_line("ORDERS", "1 0 0", "", "", "0 1111 0"),
      "CNO     CITY    NAME    ONO",
      field("ONO", 1, false, "5 1 5 6"),
      "Customer number",
      "Name:",
      "Orders",
  };
}

// Builds the tables the sample form names and holds the one FormDef the tests load into. The form
// is used again from load to load, so the tests also cover what a load does with the remains of
// the one before.
class LoadFormTest : public ScreensTest {
 protected:
  int cust = -1, orders = -1, forms = -1;
  FormDef f;

  void SetUp() override {
    ScreensTest::SetUp();
    // NAME has length 10 here and 12 in ORDERS, while CITY has length 10 in both. The link pair
    // expectations rest on this difference, so the lengths must not be brought into line.
    cust = make_db_with(e(), {integer_col("CNO"), text_col("NAME", 10), text_col("CITY", 10), note_col("NOTES")},
                        "CUST");
    orders = create_table(e(), "ORDERS",
                          {integer_col("ONO"), integer_col("CNO"), text_col("NAME", 12), text_col("CITY", 10)},
                          false);
    // Three rows with CNO 1 to 3: the sample test counts them, and the where clause "CNO > 7"
    // relies on none being higher.
    for (int i = 1; i <= 3; ++i) append_texts(e(), cust, {std::to_string(i), "N" + std::to_string(i), "C"});
  }
  // The form is released first, because free_form still needs the environment that the base class
  // then tears down.
  void TearDown() override {
    free_form(e(), f);
    ScreensTest::TearDown();
  }
  // Writes one FORMS row for each definition row, in order, with the form's name repeated in
  // FNAME. FORMS is created at the first call only, so a test that stores nothing runs without the
  // table, and several forms can share it.
  void store(const std::string& name, const std::vector<std::string>& rows) {
    int t = -1;
    if (find_table(e(), "FORMS", &t) != kTableFound) {
      t = create_table(e(), "FORMS", {text_col("FNAME", 8), text_col("FDATA", 80)}, true);
      ASSERT_GE(t, 0);
    }
    for (const std::string& r : rows) append_texts(e(), t, {name, r});
  }
  // Goes the whole way through FORMS. The 0 and the empty list stand where EditWithNoSelectedRows
  // passes a compiled where clause, so an EDIT load here selects the master's rows without a
  // condition.
  int load(const std::string& name, FormMode mode) {
    return load_form(e(), f, name, mode, 0, {}, nullptr);
  }
  // Loads the sample form changed by `edit` under the name X: the pending error afterwards.
  int load_changed(const std::function<void(std::vector<std::string>&)>& edit, FormMode mode = FormMode::Edit) {
    std::vector<std::string> rows = sample_form();
    edit(rows);
    // The rows go straight to read_form, without the FORMS table and without load_form's selection
    // of the master rows. A case therefore tests the reading of the definition alone.
    ListedDefinitionRows src(rows);
    const int r = read_form(e(), f, src, mode);
    const int err = take_error();
    // Result and pending error must agree: a refused form without a message, or a message left by
    // a successful load, fails here whatever the caller compares.
    EXPECT_EQ(r == 0, err == 0);
    if (r != 0) {
      EXPECT_TRUE(f.tables.empty()) << "nothing of the form stays";
    }
    return err;
  }
};

// Loads the unchanged sample through FORMS and checks the resulting structure part by part. The
// form is stored as CUSTF and asked for as custf, so the name has to be found without regard to
// case.
TEST_F(LoadFormTest, TheSampleFormAsTheRunTimeReadsIt) {
  store("CUSTF", sample_form());
  ASSERT_EQ(load("custf", FormMode::Edit), 0) << take_error();
  EXPECT_EQ(f.master, cust);
  EXPECT_EQ(f.table_count, 2);
  EXPECT_EQ(f.options, 11011);
  EXPECT_TRUE(f.usable_with_edit());
  EXPECT_TRUE(f.shows_status_lines());
  EXPECT_FALSE(f.clears_at_end());
  // The menu row holds two digits per item: "0102030405060708" gives 1 to 8, and -1 closes the
  // list. The title loses the trailing blanks it has in the row.
  EXPECT_EQ(f.edit_menu.items, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, -1}));
  EXPECT_EQ(f.edit_menu.title, "Customers");
  EXPECT_EQ(f.enter_menu.items, (std::vector<int>{8, 9, 10, 11, 12, -1}));
  EXPECT_EQ(menu_item_word(f.enter_menu.items[2]), "Duplicate");
  ASSERT_EQ(f.tables.size(), 2u);
  const FormTable& c = f.tables[0];
  // The options are kept as one decimal number whose digits are the switches; "1111" in the table
  // line becomes 1111, and the methods below pick single digits out of it.
  EXPECT_EQ(c.options, 1111);
  EXPECT_TRUE(c.allows_add());
  EXPECT_EQ(c.change_rule(), 1);
  // Colours: field, else table, else header.
  EXPECT_EQ(c.fg, 14);
  EXPECT_EQ(c.bg, 1);
  ASSERT_EQ(c.fields.size(), 2u);
  // CNO names no colour and takes 14 from its table line; NAME brings its own "02". The ORDERS
  // line has no colours, so its 7 comes from the header.
  EXPECT_EQ(c.fields[0].fg, 14);
  EXPECT_EQ(c.fields[1].fg, 2);
  EXPECT_EQ(c.fields[1].bg, 1);
  EXPECT_EQ(f.tables[1].fg, 7);
  const FormField& cno = c.fields[0];
  EXPECT_EQ(cno.type, 1);
  EXPECT_EQ(cno.rect.top, 2);
  EXPECT_EQ(cno.rect.right, 15);
  // Both ends of the rectangle count: columns 10 to 15 give 15 - 10 + 1 = 6.
  EXPECT_EQ(cno.width, 6);
  EXPECT_EQ(cno.size, 6);
  EXPECT_EQ(cno.recalc, (std::vector<int>{1}));
  EXPECT_TRUE(cno.editable_in_edit());
  EXPECT_TRUE(cno.offers_to_lower());
  EXPECT_FALSE(c.fields[1].editable_in_enter());
  ASSERT_EQ(c.exprs.size(), 1u);
  EXPECT_EQ(c.exprs[0].kind, 2);
  // Columns are counted from 0 in the table, so CITY, the third column of CUST, is 2.
  EXPECT_EQ(c.exprs[0].column, 2);
  EXPECT_EQ(c.exprs[0].default_text, "Nowhere");
  EXPECT_EQ(c.lookups.at(0).table, orders);
  // Link pairs: CNO and CITY have namesakes in CUST; NAME (another length) has none.
  ASSERT_EQ(f.links.size(), 2u);
  EXPECT_EQ(f.links[0].table, 1);
  // CNO is column 1 in ORDERS and column 0 in CUST, so each pair has to keep both numbers.
  EXPECT_EQ(f.links[0].column, 1);
  EXPECT_EQ(f.links[0].upper_column, 0);
  EXPECT_EQ(f.links[1].upper_column, 2);
  // The pairs of a table lie together in f.links: from link_begin up to, but not including,
  // link_end. link_end has one entry per upper table, here only CUST.
  EXPECT_EQ(f.tables[1].link_begin, 0);
  EXPECT_EQ(f.tables[1].link_end[0], 2);
  EXPECT_EQ(f.text_lines, (std::vector<std::string>{"Customer number", "Name:", "Orders"}));
  EXPECT_EQ(f.pages, 1);
  EXPECT_FALSE(f.read_only);
  // EDIT: the master rows selected.
  ASSERT_TRUE(f.rows);
  // The selection is stepped until it stops returning 1; the count equals the three rows SetUp
  // appended.
  int n = 0;
  while (selection_next(e(), *f.rows) == 1) ++n;
  EXPECT_EQ(n, 3);
}

TEST_F(LoadFormTest, AMonochromeScreenIgnoresTheFormsColours) {
  // Has to be set before the load, since the colours are settled while the form is read. The
  // field's own "02" is dropped as well, not only the inherited colours.
  e().console.mono = true;
  ASSERT_EQ(load_changed([](std::vector<std::string>&) {}), 0);
  EXPECT_EQ(f.fg, kNoColour);
  EXPECT_EQ(f.tables[0].fg, kNoColour);
  EXPECT_EQ(f.tables[0].fields[1].fg, kNoColour);
  EXPECT_EQ(f.tables[0].fields[1].bg, kNoColour);
}

TEST_F(LoadFormTest, MessagesOfTheLoad) {
  // Without a FORMS table the error is 400. Once the table exists but has no rows under the name,
  // it is 498.
  EXPECT_EQ(load("CUSTF", FormMode::Edit), -1);
  EXPECT_EQ(take_error(), 400);
  store("CUSTF", sample_form());
  EXPECT_EQ(load("OTHER", FormMode::Edit), -1);
  EXPECT_EQ(take_error(), 498);

  using Rows = std::vector<std::string>;
  // Each case changes a fresh copy of the sample and names the error that must result. The mode
  // matters because a form can be refused for one mode and be good for the other: with options "1"
  // it is for ENTER only, with "10" for EDIT only.
  struct Case {
    const char* what;
    std::function<void(Rows&)> edit;
    int error;
    FormMode mode = FormMode::Edit;
  };
  // The first case changes nothing and must load, which shows that the errors of the others come
  // from their edits.
  const Case cases[] = {
      {"sound", [](Rows&) {}, 0},
      {"no table name", [](Rows& r) { r[kHeader] = header("", "2 3", "11011"); }, 444},
      {"unknown master", [](Rows& r) { r[kHeader] = header("NOPE", "2 3", "11011"); }, 2038},
      {"0 tables", [](Rows& r) { r[kHeader] = header("CUST", "0 3", "11011"); }, 440},
      {"6 tables", [](Rows& r) { r[kHeader] = header("CUST", "6 3", "11011"); }, 440},
      {"first table not the header's",
       [](Rows& r) { r[kCustTable] = table_line("ORDERS", "2 1 0", "", "", "0 1111 0"); }, 440},
      {"ENTER only, used with EDIT", [](Rows& r) { r[kHeader] = header("CUST", "2 3", "1"); }, 556},
      {"EDIT only, used with ENTER", [](Rows& r) { r[kHeader] = header("CUST", "2 3", "10"); }, 47,
       FormMode::Enter},
      {"options not given", [](Rows& r) { r[kHeader] = header("CUST", "2 3", ""); }, 556},
      {"one table without adding, ENTER",
       [](Rows& r) {
         // With ORDERS gone only CUST is left, and its options 0111 lack the leading digit that
         // allows adding. ENTER then has no table it could add to. The three ORDERS rows must go
         // together with the count, or they would be read as text lines.
         r[kHeader] = header("CUST", "1 3", "11");
         r[kCustTable] = table_line("CUST", "2 1 0", "", "", "0 0111 0");
         r.erase(r.begin() + kOrdersTable, r.begin() + kOnoField + 1);
       },
       47, FormMode::Enter},
      {"rows end in a table", [](Rows& r) { r.resize(kOrdersLinks); }, 440},
      {"rows end in the text lines", [](Rows& r) { r.pop_back(); }, 555},
      {"text line count beyond the rows", [](Rows& r) { r[kHeader] = header("CUST", "2 999999", "11011"); }, 555},
      {"unknown lower table", [](Rows& r) { r[kOrdersTable] = table_line("NOPE", "1 0 0", "", "", "0 1111 0"); },
       2038},
      {"link column not in the table", [](Rows& r) { r[kCustLinks] = "CNO     ZIP"; }, 94},
      {"field type 0", [](Rows& r) { r[kCnoField] = field("CNO", 0, false, "2 10 2 15"); }, 669},
      {"negative type on a plain column", [](Rows& r) { r[kCnoField] = field("CNO", -1, false, "2 10 2 15"); },
       669},
      {"field column missing", [](Rows& r) { r[kNameField] = field("NOPE", 3, false, "3 10 3 19"); }, 94},
      {"default not of the type",
       [](Rows& r) {
         // The "+" at the end of the field row announces a default in the next row, which is why
         // "twelve" is inserted there. Type 1 is an integer, so the word cannot be converted.
         r[kCnoField] = field("CNO", 1, false, "2 10 2 15", "110", "", "", "0 1 0+");
         r.insert(r.begin() + kCnoField + 1, "twelve");
       },
       669},
      {"field on two pages", [](Rows& r) { r[kOnoField] = field("ONO", 1, false, "22 1 23 6"); }, 672},
      {"expression type 0",
       [](Rows& r) { r[kCityExpr] = cols({{0, "CITY"}, {8, "0 0 2 0 1 CITY IN ORDERS WHERE CNO = (CNO)"}}); }, 669},
      {"expression default not of the type",
       [](Rows& r) {
         // The sample's expression is text, for which "many" would do. The type is therefore
         // changed to 1 and the target to the integer column CNO, so that only the default is
         // wrong.
         r[kCityExpr] = cols({{0, "CNO"}, {8, "1 0 2 0 1 CNO IN ORDERS WHERE CNO = (CNO)"}});
         r[kCityDefault] = "many";
       },
       669},
      {"expression target missing",
       [](Rows& r) { r[kCityExpr] = cols({{0, "ZIP"}, {8, "3 0 2 0 1 CITY IN ORDERS WHERE CNO = (CNO)"}}); }, 94},
      {"lookup of an unknown table",
       [](Rows& r) { r[kCityExpr] = cols({{0, "CITY"}, {8, "3 0 2 0 1 CITY IN NOPE WHERE CNO = (CNO)"}}); }, 2038},
      {"region on two pages",
       [](Rows& r) {
         // The first number of the last group goes from 0 to 1 to announce a region, whose row
         // follows the link columns. It runs from row 20 to row 24, and a page ends at row 22.
         r[kOrdersTable] = table_line("ORDERS", "1 0 0", "", "", "1 1111 0");
         r.insert(r.begin() + kOrdersLinks + 1, "0 5 20 1 24 80 0 0 0 79 0");
       },
       673},
  };
  for (const Case& c : cases) EXPECT_EQ(load_changed(c.edit, c.mode), c.error) << c.what;
}

TEST_F(LoadFormTest, ExpressionsThatDoNotCompile) {
  using Rows = std::vector<std::string>;
  const char* texts[] = {
      "3 0 1 0 0 (1 +",                          // a value that does not compile
      "3 0 2 0 0 CITY ORDERS WHERE CNO = CNO",   // not a lookup
      "3 0 2 0 0 CITY IN ORDERS WHERE CNO = (",  // its condition does not compile
      "3 0 3 0 0 CUST WHERE CNO = (ONO)",          // fine, but ...
      "3 0 4 0 0 1",                             // no such kind
  };
  for (const char* t : texts) {
    // The one text expected to load is a row lookup of CUST, a table of the form. It is told from
    // the rest by its wording, so a new text containing "CUST WHERE" would also be expected to
    // load.
    const bool row_lookup_of_a_form_table = std::string(t).find("CUST WHERE") != std::string::npos;
    const int err = load_changed([&](Rows& r) {
      r[kCityExpr] = cols({{0, "CITY"}, {8, t}});
      // These texts end their numbers with 0, no default, so the row "Nowhere" must go. Left in
      // place it would be read as the line of the next table, and the load would fail for the
      // wrong reason.
      r.erase(r.begin() + kCityDefault);
    });
    if (row_lookup_of_a_form_table) {
      EXPECT_EQ(err, 0) << t;
      continue;
    }
    EXPECT_EQ(err, 501) << t;
    EXPECT_NE(screen().find("-ERROR- Invalid expression definition in form"), std::string::npos) << t;
  }
  // A row lookup of a table that is not one of the form's.
  create_table(e(), "ELSE", {integer_col("CNO")}, false);
  // ELSE exists and has the column CNO, so the 501 comes from its not belonging to the form,
  // unlike the 2038 of a table that does not exist.
  EXPECT_EQ(load_changed([](Rows& r) {
              r[kCityExpr] = cols({{0, "CITY"}, {8, "3 0 3 0 0 ELSE WHERE CNO = (CNO)"}});
              r.erase(r.begin() + kCityDefault);
            }),
            501);
}

TEST_F(LoadFormTest, JoinedLinesAndVariables) {
  using Rows = std::vector<std::string>;
  ASSERT_EQ(load_changed([](Rows& r) {
              // A field default continued into the next rows, a text line ending in E.
              r[kCnoField] = field("CNO", 1, false, "2 10 2 15", "110", "", "", "0 1 0+");
              r.insert(r.begin() + kCnoField + 1, "4+");
              r.insert(r.begin() + kCnoField + 2, "2");
              // The two rows inserted above moved the ORDERS line by 2. Its field count rises to 3
              // for the two variable fields inserted below.
              r[kOrdersTable + 2] = table_line("ORDERS", "3 0 0", "", "", "0 1111 0");
              r.insert(r.begin() + kOnoField + 3, field("TOTAL", 6, true, "6 1 6 9"));
              r.insert(r.begin() + kOnoField + 4, field("ODD", 12, true, "7 1 7 9", "110", "", "", "0 0 0+"));
              r.insert(r.begin() + kOnoField + 5, "#date");
              r[kHeader] = header("CUST", "2 5", "11011");
              // Six text rows make the five lines the header announces: "NAME" ends in E, which
              // marks a continuation and is dropped, so with "S:" it becomes "NAMS:".
              r.back() = "NAME";
              r.push_back("S:");
              // A row of 80 characters whose last one is E stays a line of its own; the E is kept
              // and "last" is not joined to it.
              r.push_back(std::string(79, 'x') + "E");
              r.push_back("last");
            }),
            0);
  EXPECT_EQ(f.tables[0].fields[0].default_text, "42");
  const FormTable& o = f.tables[1];
  ASSERT_EQ(o.fields.size(), 3u);
  EXPECT_TRUE(o.fields[1].variable);
  EXPECT_EQ(o.fields[1].column, 1);
  EXPECT_EQ(o.fields[2].type, 3);  // outside 0-8: TEXT
  EXPECT_EQ(o.fields[2].default_text, "#date");
  // Loading the form creates the variables its fields name. TOTAL has no default and starts as
  // null with the field's type 6; ODD gets type 3, the one its field ended up with, not the 12 in
  // the row.
  const ValueRef total = var_find(e(), "TOTAL"), odd = var_find(e(), "ODD");
  ASSERT_TRUE(total && odd);
  EXPECT_EQ(value_type(total), 6);
  EXPECT_TRUE(is_null(total));
  EXPECT_EQ(value_type(odd), 3);
  EXPECT_EQ(f.text_lines, (std::vector<std::string>{"Customer number", "Name:", "NAMS:",
                                                    std::string(79, 'x') + "E", "last"}));
}

TEST_F(LoadFormTest, PagesAndTheTextLineLimit) {
  using Rows = std::vector<std::string>;
  ASSERT_EQ(load_changed([](Rows& r) {
              r[kOnoField] = field("ONO", 1, false, "23 1 44 6");  // rows 23-44: page 1
              r[kHeader] = header("CUST", "2 120", "11011");
              // Cuts off the sample's three text lines, so the 120 new ones start where the reader
              // expects the first.
              r.resize(kText1);
              for (int i = 0; i < 120; ++i) r.push_back("line " + std::to_string(i));
            }),
            0);
  // A page has 22 rows, counted from 1: (23 - 1) / 22 and (44 - 1) / 22 both give 1, so the field
  // just fits on the second page.
  EXPECT_EQ(f.tables[1].fields[0].page, 1);
  // Text lines beyond 110 are left out without an error. The page count follows the lines kept:
  // (110 - 1) / 22 = 4, hence five pages counted from 0.
  EXPECT_EQ(f.text_lines.size(), 110u);
  EXPECT_EQ(f.pages, 5);  // text line 110 lies on page 4
}

TEST_F(LoadFormTest, LinkPairsStopAt128) {
  // Four tables of 40 namesakes each: 40 + 80 pairs, then 8 of the fourth table's.
  std::vector<ColumnSpec> many;
  for (int i = 1; i <= 40; ++i) many.push_back(ColumnSpec{"C" + std::to_string(i), "", 1, 1, false});
  std::string links;
  // Link columns stand in the row in slots of eight characters. The empty piece at 8 pads the
  // name, and substr cuts it to exactly one slot, so 40 names give 320 characters.
  for (int i = 1; i <= 40; ++i) links += cols({{0, "C" + std::to_string(i)}, {8, ""}}).substr(0, 8);
  {
    // Four tables and no text lines, followed by two empty menu rows. The tables announce no
    // fields or expressions, so each takes just its line and its link row.
    std::vector<std::string> rows = {header("T0", "4 0", "11"), "", ""};
    for (int t = 0; t < 4; ++t) {
      const std::string name = "T" + std::to_string(t);
      ASSERT_GE(create_table(e(), name, many, false), 0);
      rows.push_back(table_line(name, "0 0 0", "", "", "0 1111 0"));
      rows.push_back(links);
    }
    ListedDefinitionRows src(rows);
    ASSERT_EQ(read_form(e(), f, src, FormMode::Edit), 0) << take_error();
  }
  ASSERT_EQ(f.links.size(), 128u);
  // T1 pairs with T0 and fills 0 to 39. T2 pairs with T0 from 40 to 79 and with T1 from 80 to 119,
  // so its ends are 80 and 120.
  EXPECT_EQ(f.tables[2].link_end[0], 80);
  EXPECT_EQ(f.tables[2].link_end[1], 120);
  EXPECT_EQ(f.tables[3].link_begin, 120);
  EXPECT_EQ(f.tables[3].link_end[0], 128);
  // T3 has room for only 8 pairs, all with T0. The ends for T1 and T2 stay at 128 too, which makes
  // their ranges empty, not undefined.
  EXPECT_EQ(f.tables[3].link_end[2], 128);
  EXPECT_EQ(f.links.back().table, 3);
  EXPECT_EQ(f.links.back().column, 7);
  EXPECT_EQ(f.links.back().upper_table, 0);
}

TEST_F(LoadFormTest, PasswordsAndReadRights) {
  owner_password("BOSS");
  store("CUSTF", [] {
    auto r = sample_form();
    // The last two arguments are the form's passwords: the first lets a user read, the second also
    // change.
    r[kHeader] = header("CUST", "2 3", "11011", "READER", "WRITER");
    return r;
  }());
  // The order matters for read_only: READER loads with EDIT and sets it, and the refused ENTER
  // right after must show it false again. "writer" in small letters checks that passwords ignore
  // case.
  struct Case {
    const char* user;
    FormMode mode;
    int error;
    bool read_only;
  } cases[] = {
      {"BOSS", FormMode::Edit, 0, false},     {"writer", FormMode::Edit, 0, false},
      {"WRITER", FormMode::Enter, 0, false},  {"READER", FormMode::Edit, 0, true},
      {"READER", FormMode::Enter, 41, false}, {"OTHER", FormMode::Edit, 41, false},
  };
  for (const Case& c : cases) {
    user(c.user);
    EXPECT_EQ(load("CUSTF", c.mode) == 0, c.error == 0) << c.user;
    EXPECT_EQ(take_error(), c.error) << c.user;
    EXPECT_EQ(f.read_only, c.read_only) << c.user;
  }
  // The read right on each table of the form: a lower table's read password refuses the
  // writer of the form.
  table_passwords(orders, "ORDERSPW", "NONE");
  user("WRITER");
  EXPECT_EQ(load("CUSTF", FormMode::Edit), -1);
  EXPECT_EQ(take_error(), 41);
  // CUST comes before ORDERS in the form and may be read, yet nothing of it may stay once ORDERS
  // is refused.
  EXPECT_TRUE(f.tables.empty());
  user("BOSS");
  EXPECT_EQ(load("CUSTF", FormMode::Edit), 0);
}

TEST_F(LoadFormTest, EditWithNoSelectedRows) {
  store("CUSTF", sample_form());
  std::vector<uint8_t> area(kWorkAreaSize);
  CompileInfo info;
  ASSERT_TRUE(expr_compile(e(), kModeWhere, "CNO > 7", area.data(), area.size(), &info));
  // The first two bytes of the compiled area give the length of what follows them, so the code
  // ends at 2 plus that length. The word at 3 is passed separately as the head, and the where
  // bytes begin behind it at 5.
  const uint16_t head = rd16(area.data() + 3);
  const std::vector<uint8_t> where(area.begin() + 5, area.begin() + 2 + rd16(area.data()));
  EXPECT_EQ(load_form(e(), f, "CUSTF", FormMode::Edit, head, where, nullptr), -1);
  EXPECT_NE(screen().find("-WARNING- No rows satisfy the where clause"), std::string::npos);
  EXPECT_FALSE(f.rows);
  // Clears what the refused load may have left pending, so that it cannot reach the ENTER load
  // below.
  take_error();
  EXPECT_EQ(load("CUSTF", FormMode::Enter), 0);  // ENTER selects nothing
}

TEST_F(LoadFormTest, MutatedRowsEndWithAMessageOrAFormWithinItsLimits) {
  // Random edits of the sample form's rows: digits, signs, blanks, "+", "E", huge numbers,
  // rows cut, doubled or dropped. Each load ends with a message (nothing kept) or a form
  // whose lists stay within the fixed limits.
  std::mt19937 rng(17);
  const std::string alphabet = "0123456789 -+=Ee#9CUSTORDERSNAME";
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> rows = sample_form();
    for (int k = 0, edits = 1 + int(rng() % 6); k < edits; ++k) {
      const size_t i = rng() % rows.size();
      std::string& r = rows[i];
      switch (rng() % 6) {
        // An empty row is treated apart because rng() % 0 is undefined; the same holds for the
        // check in the next case.
        case 0: r.insert(r.begin() + long(r.empty() ? 0 : rng() % r.size()), alphabet[rng() % alphabet.size()]); break;
        case 1: if (!r.empty()) r[rng() % r.size()] = alphabet[rng() % alphabet.size()]; break;
        case 2: r.resize(rng() % (r.size() + 1)); break;
        // Inserting a copy of an element into its own vector is allowed, but r may refer to moved
        // storage afterwards. It is not used again: the next edit picks its row anew.
        case 3: rows.insert(rows.begin() + long(i), r); break;
        // The last remaining row is never dropped, so rng() % rows.size() above cannot divide by
        // zero.
        case 4: if (rows.size() > 1) rows.erase(rows.begin() + long(i)); break;
        // The huge number goes behind the first eight characters of a row that has more, so it
        // mostly leaves a leading name whole and lands among the numbers. It does not fit in 32
        // bits.
        case 5: r.insert(r.size() < 9 ? r.size() : 8 + rng() % (r.size() - 8), "999999999999 "); break;
      }
    }
    for (FormMode mode : {FormMode::Edit, FormMode::Enter}) {
      // Each mode gets its own source over the same rows, so the second load starts again at the
      // first row.
      ListedDefinitionRows src(rows);
      if (read_form(e(), f, src, mode) == 0) {
        EXPECT_LE(f.tables.size(), size_t(kMaxFormTables));
        EXPECT_LE(f.links.size(), size_t(kMaxLinkPairs));
        EXPECT_LE(f.text_lines.size(), size_t(kMaxFormTextLines));
        for (const FormTable& t : f.tables) EXPECT_LE(t.lookup_names.size(), size_t(kMaxLookupNames));
      } else {
        EXPECT_TRUE(f.tables.empty());
        EXPECT_NE(take_error(), 0);
      }
      take_error();
      free_form(e(), f);
    }
  }
}

TEST_F(LoadFormTest, MultiUserTakesTheFormsTablesInSharedUse) {
  store("CUSTF", sample_form());
  close_database(e());
  // The setting is made while the database is closed and takes effect when it is opened, which the
  // check on storage.multi_user confirms before the load.
  e().values.settings.multi_user = true;
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  ASSERT_TRUE(e().storage.multi_user);
  ASSERT_EQ(load("CUSTF", FormMode::Edit), 0) << take_error();
  // State 2 is shared use and 0 is no lock. The form locks its lower table as well as the master,
  // and release_all gives the locks back.
  EXPECT_EQ(table_lock_state(e(), cust), 2);
  EXPECT_EQ(table_lock_state(e(), orders), 2);
  release_all(e());
  EXPECT_EQ(table_lock_state(e(), cust), 0);
}

}  // namespace
}  // namespace zent::storage_test
