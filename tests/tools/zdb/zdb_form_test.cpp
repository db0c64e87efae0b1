// zdb form: a stored form as the engine reads it, and the first message for a broken one.
#include "tests/screens/form_rows.h"
#include "tests/tools/zdb/zdb_fixture.h"

namespace zent::zdb_test {
namespace {

using storage_test::cols;
using storage_test::field;
using storage_test::header;
using storage_test::table_line;

// Stores forms as rows of a FORMS table and checks what zdb form prints for them. form() gives the
// rows of a sound form, and make_db() writes the rows of each form passed in, beside the CUST
// table that the forms refer to. One test looks for the lines that describe the sound form. The
// other swaps a single row in each copy and expects the refusal that follows.
class FormListing : public ZdbTest {
 protected:
  void make_db(const std::vector<std::pair<std::string, std::vector<std::string>>>& stored) {
    const int cust = make_db_with(e(), {integer_col("CNO"), text_col("NAME", 10)}, "CUST");
    ASSERT_GE(cust, 0);
    const int forms = create_table(e(), "FORMS", {text_col("FNAME", 8), text_col("FDATA", 80)}, true);
    ASSERT_GE(forms, 0);
    // A row of another form comes first, so a reader that took rows from the top of FORMS without
    // matching the name would fail.
    put_row(e(), forms, {"OTHER", "not this one"});
    for (const auto& [name, rows] : stored)
      for (const std::string& r : rows) put_row(e(), forms, {name, r});
    close_database(e());
  }
  // The order matters: the broken forms replace rows by index, 0 being the header, 7 the field
  // NAME and 8 the expression. Menu entries take two digits each, so 0204060708 is listed as 2, 4,
  // 6, 7, 8. The + ending "Number+" joins the next row to it, giving "Number:".
  static std::vector<std::string> form() {
    return {
        header("CUST", "1 2", "11011", "READER", "NONE"),
        cols({{0, "0204060708"}, {20, "Customers"}}),
        cols({{0, "0809"}}),
        table_line("CUST", "2 1 0", "14", "", "0 1111 0"),
        "",
        field("CNO", 1, false, "2 10 2 15", "110", "", "", "0 0 0+"),
        "7",
        field("NAME", 3, false, "3 10 3 19"),
        cols({{0, "TAG"}, {8, "3 1 1 0 0 NAME & \"!\""}}),
        "Number+",
        ":",
        "Name:",
    };
  }
};

TEST_F(FormListing, ShowsTheFormAsTheEngineReadsIt) {
  make_db({{"CUSTF", form()}});
  // The form is stored as CUSTF, so this also checks that the name is found in lower case.
  const ZdbRun r = zdb("form", {"custf"});
  ASSERT_EQ(r.status, 0) << said(r);
  for (const char* line : {
           "form custf: master CUST, 1 tables, 2 text lines (2 kept), 1 pages",
           "options 11011: ENTER yes, EDIT yes, clear before yes, clear after no, status lines yes",
           "colours 7 on 1; passwords: read set, modify none",
           "EDIT menu: 2 Edit, 4 Save, 6 Previous, 7 Next, 8 Quit; title \"Customers\"",
           "ENTER menu: 8 Quit, 9 Add",
           "table 1 CUST: 2 fields, 1 expressions, third count 0, colours 14 on 1",
           "  field CNO: column, type 1, rows 2-2 columns 10-15, width 6, size 6, page 0, options 110, colours 14 on 1",
           "    stored 0, recalculates -, second list -, default \"7\"",
           "  expression 1 -> variable TAG, type 3, value: NAME & \"!\"",
           "text 1 (page 0, row 1): Number:",
           "text 2 (page 0, row 2): Name:",
       })
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(r.out.find("READER"), std::string::npos) << "passwords are never shown";
}

TEST_F(FormListing, TheFirstMessageOfABrokenForm) {
  struct Case {
    size_t row;
    std::string text;
    const char* said;
  } cases[] = {
      {0, header("NOPE", "1 2", "11011"), "refused: message 2038 (NOPE)"},
      {7, field("NAME", 0, false, "3 10 3 19"), "refused: message 669 (CUST)"},
      {8, cols({{0, "TAG"}, {8, "3 1 1 0 0 (1 +"}}),
       "refused: message 501: -ERROR- Invalid expression definition in form"},
  };
  std::vector<std::pair<std::string, std::vector<std::string>>> stored;
  for (size_t i = 0; i < std::size(cases); ++i) {
    stored.emplace_back("BAD" + std::to_string(i), form());
    // Each copy differs from the sound form in one row, so its refusal can be traced to that row.
    stored.back().second[cases[i].row] = cases[i].text;
  }
  make_db(stored);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const ZdbRun r = zdb("form", {"BAD" + std::to_string(i)});
    EXPECT_EQ(r.status, 1) << said(r);
    EXPECT_NE(r.out.find(cases[i].said), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("row 1: "), std::string::npos) << "the stored rows are listed";
  }
  const ZdbRun missing = zdb("form", {"NOFORM"});
  // A form that is not there ends in 2 with its message on stderr; a refused one ends in 1 with
  // its message on stdout.
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("message 498"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace zent::zdb_test
