// A database with customers and their orders and the forms that run over them, for the
// form run-time tests: key scripts in, the screen and the rows written out.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/forms.h"
#include "console/cp437.h"
#include "console/keys.h"
#include "tests/screens/form_rows.h"
#include "tests/screens/screens_fixture.h"

namespace zent::storage_test {

class FormRunTest : public ScreensTest {
 protected:
  int cust = -1, orders = -1;

  void SetUp() override {
    ScreensTest::SetUp();
    cust = make_db_with(e(), {integer_col("CNO"), text_col("NAME", 10), text_col("CITY", 10)}, "CUST");
    orders = create_table(e(), "ORDERS", {integer_col("ONO"), integer_col("CNO"), text_col("ITEM", 8)}, false);
    append_texts(e(), cust, {"1", "Ann", "Oslo"});
    append_texts(e(), cust, {"2", "Bob", "Rome"});
    append_texts(e(), cust, {"3", "Cid", "Pisa"});
    append_texts(e(), orders, {"10", "1", "pen"});
    append_texts(e(), orders, {"11", "1", "ink"});
    append_texts(e(), orders, {"20", "2", "cup"});
  }

  // The customer form: CNO and NAME on rows 2 and 3, and the orders of the customer (linked
  // by CNO) with ONO and ITEM on rows 5 and 6. `cust_options` and `order_options` are the
  // tables' table_options; `order_links` their link line.
  static std::vector<std::string> customer_form(const std::string& cust_options = "1112",
                                                const std::string& order_options = "1112",
                                                const std::string& order_links = "CNO",
                                                const std::string& form_options = "00011",
                                                const std::string& edit_menu = "0102030405060708",
                                                const std::string& enter_menu = "0809101112") {
    return {
        header("CUST", "2 6", form_options),
        cols({{0, edit_menu}, {20, "Customers"}}),
        cols({{0, enter_menu}, {20, "New customer"}}),
        table_line("CUST", "2 0 0", "", "", "0 " + cust_options + " 0"),
        "CNO",
        field("CNO", 1, false, "2 10 2 15", "110"),
        field("NAME", 3, false, "3 10 3 19", "110"),
        table_line("ORDERS", "2 0 0", "", "", "0 " + order_options + " 0"),
        order_links,
        field("ONO", 1, false, "5 10 5 15", "110"),
        field("ITEM", 3, false, "6 10 6 17", "110"),
        "Customers",
        "Number:",
        "Name:",
        "",
        "Order:",
        "Item:",
    };
  }

  void store(const std::string& name, const std::vector<std::string>& rows) {
    int t = -1;
    if (find_table(e(), "FORMS", &t) != kTableFound) {
      t = create_table(e(), "FORMS", {text_col("FNAME", 8), text_col("FDATA", 80)}, true);
      ASSERT_GE(t, 0);
    }
    for (const std::string& r : rows) append_texts(e(), t, {name, r});
  }

  void keys(std::string_view script) {
    std::string error;
    e().console.script.keys.clear();
    e().console.script.pos = 0;
    ASSERT_TRUE(parse_key_script(script, e().console.script.keys, error)) << error;
  }
  // Every key of the script was read.
  bool keys_used() { return e().console.script.pos == e().console.script.keys.size(); }

  void edit(const std::string& form, std::string_view script) {
    keys(script);
    EditUsingFormOperands o;
    o.form.text = form;
    op_edit_using_form(e(), o);
  }
  void enter(const std::string& form, std::string_view script, int32_t limit = 0) {
    keys(script);
    EnterFormOperands o;
    o.form.text = form;
    if (limit) o.row_limit = limit;
    op_enter_form(e(), o);
  }

  std::string line(int r) {
    std::string s = screen_row(e().console, r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return cp437_to_utf8(s);
  }
  uint8_t attr_at(int r, int c) { return e().console.cells[size_t(r * kScreenCols + c) * 2 + 1]; }
  uint32_t bells() { return e().console.beeps; }
};

}  // namespace zent::storage_test
