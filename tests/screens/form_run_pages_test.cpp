// Regions of rows and pages of a form.
#include "tests/screens/form_run_fixture.h"

namespace zent::storage_test {
namespace {

class FormPagesTest : public FormRunTest {
 protected:
  // The orders of a customer in a region of two rows on lines 5 and 6.
  static std::vector<std::string> region_form() {
    std::vector<std::string> f = customer_form();
    f[7] = table_line("ORDERS", "2 0 0", "", "", "1 1112 0");
    f.insert(f.begin() + 9, "1 2 5 1 6 30 0 0 0 29 0");
    f[10] = field("ONO", 1, false, "0 9 0 14", "110");
    f[11] = field("ITEM", 3, false, "0 19 0 26", "110");
    return f;
  }
};

TEST_F(FormPagesTest, ARegionShowsItsRowsAndScrollsWithTheCurrentOne) {
  append_texts(e(), orders, {"12", "1", "cap"});
  store("RF", region_form());
  edit("RF", "[Esc]");
  EXPECT_EQ(line(5), "Order:   10        pen");
  EXPECT_EQ(line(6), "Item:    11        ink");
  // The current row is highlighted (colours exchanged).
  EXPECT_NE(attr_at(5, 9), attr_at(6, 9));
  const uint8_t current = attr_at(5, 9);
  // F9 to the orders, F8 twice: the region scrolls by one row; a third F8 rings.
  const uint32_t before = bells();
  edit("RF", "[F9][F8][F8][F8][Esc]");
  EXPECT_TRUE(keys_used());
  EXPECT_EQ(line(5).substr(9), "11        ink");
  EXPECT_EQ(line(6).substr(9), "12        cap");
  EXPECT_EQ(attr_at(6, 9), current);
  EXPECT_EQ(bells() - before, 1u);
}

TEST_F(FormPagesTest, EnterInARegionWritesTheRowAndStartsTheNext) {
  store("RF", region_form());
  enter("RF", "5[Tab]Eva[Enter]50[Tab]nut[Enter]51[Tab]bolt[Enter][Esc][Esc]");
  EXPECT_TRUE(keys_used());
  // The new customer is written before its orders, so Esc leaves no order without it.
  ASSERT_EQ(scan_all(e(), cust).size(), 4u);
  const auto o = scan_all(e(), orders);
  ASSERT_EQ(o.size(), 5u);
  EXPECT_EQ(o[3], (std::vector<std::string>{"50", "5", "nut"}));
  EXPECT_EQ(o[4], (std::vector<std::string>{"51", "5", "bolt"}));
}

TEST_F(FormPagesTest, PagesAndTheNoDataTextAfterAPageChange) {
  // A second page with one order field on form row 24 (line 2 of page 2).
  std::vector<std::string> f = customer_form();
  f[10] = field("ITEM", 3, false, "24 10 24 17", "110");
  f[0] = header("CUST", "2 24", "00011");
  for (int i = 0; i < 16; ++i) f.push_back("");
  f.push_back("Page two");
  f.push_back("Item:");
  store("PF", f);
  // Edit, PgDn: page 2 has no customer field.
  keys("E[Enter][PgDn]");
  EditUsingFormOperands o;
  o.form.text = "PF";
  EXPECT_THROW(op_edit_using_form(e(), o), ProgramEnd);
  EXPECT_EQ(line(0), "No editable data in this page - Press a key from list");
  EXPECT_EQ(line(1), "Page two");
  EXPECT_EQ(line(2), "Item:    pen");
  EXPECT_EQ(line(3), "");
}

TEST_F(FormPagesTest, PgUpOnTheFirstPageRingsAndPgDnPastTheLastToo) {
  store("CF", customer_form());
  const uint32_t before = bells();
  edit("CF", "E[Enter][PgUp][PgDn][Esc][Esc]");
  EXPECT_TRUE(keys_used());
  EXPECT_EQ(bells() - before, 2u);
  EXPECT_EQ(line(2), "Number:  1");
}

}  // namespace
}  // namespace zent::storage_test

namespace zent::storage_test {
namespace {

TEST_F(FormPagesTest, TheStatusAndHelpLinesFollowTheField) {
  store("CF", customer_form("1112", "1112", "CNO", "10011"));
  // Edit, Tab to NAME, type, Tab back (the change marks "Changed" until the next field is
  // entered), Shift-F10 to the second help text.
  keys("E[Enter][Tab]Zed[Shift][F10]");
  EditUsingFormOperands o;
  o.form.text = "CF";
  EXPECT_THROW(op_edit_using_form(e(), o), ProgramEnd);
  EXPECT_EQ(line(0), "Press [ESC] for the menu");
  EXPECT_EQ(line(23).substr(0, 17), "[F5] Reset field ");
  const std::string status = line(24);
  EXPECT_EQ(status.substr(0, 8), "Form: CF");
  EXPECT_EQ(status.substr(17, 11), "Table: CUST");
  EXPECT_EQ(status.substr(35, 11), "Field: NAME");
  EXPECT_EQ(status.substr(53, 7), "Page: 1");
  EXPECT_EQ(status.substr(67), "Changed");
}

}  // namespace
}  // namespace zent::storage_test
