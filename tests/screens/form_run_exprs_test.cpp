// Expressions of a form: recalculation lists, value lookups with their warnings and
// defaults, field defaults with #DUP; rights refused on saving; writes clipped to the screen.
#include "tests/screens/form_run_fixture.h"

#include "values/variables.h"

namespace zent::storage_test {
namespace {

class FormExprTest : public FormRunTest {
 protected:
  // Orders entered with the customer's name looked up into a variable shown on row 5, a
  // total (ONO + CNO) on row 6, and ITEM copied from the previous row.
  static std::vector<std::string> order_form(const std::string& required = "0") {
    return {
        header("ORDERS", "1 6", "00011"),
        cols({{0, "0102030405060708"}, {20, "Orders"}}),
        cols({{0, "0809101112"}, {20, "New order"}}),
        table_line("ORDERS", "5 2 0", "", "", "0 1112 0"),
        "",
        field("ONO", 1, false, "2 10 2 15", "110"),
        field("CNO", 1, false, "3 10 3 15", "110", "", "", "0 2 0"),
        "1 2",
        field("ITEM", 3, false, "4 10 4 17", "110", "", "", "0 0 0+"),
        "#dup",
        field("CNAME", 3, true, "5 10 5 19", "100"),
        field("TOTAL", 1, true, "6 10 6 15", "100"),
        cols({{0, "CNAME"}, {8, "3 1 2 " + required + " 1 NAME IN CUST WHERE CNO = (CNO)"}}),
        "nobody",
        cols({{0, "TOTAL"}, {8, "1 1 1 0 0 ONO + CNO"}}),
        "Orders",
        "Number:",
        "Customer:",
        "Item:",
        "Name:",
        "Total:",
    };
  }
};

TEST_F(FormExprTest, ALookupAndATotalFollowTheCustomerNumber) {
  store("OF", order_form());
  // Order 50 of customer 2: the lookup gives Bob, the total 52.
  keys("50[Tab]2[Tab]");
  EnterFormOperands o;
  o.form.text = "OF";
  EXPECT_THROW(op_enter_form(e(), o), ProgramEnd);
  EXPECT_EQ(line(5), "Name:    Bob");
  EXPECT_EQ(line(6), "Total:   52");
}

TEST_F(FormExprTest, ALookupThatFindsNothingWarnsAndGivesItsDefault) {
  store("OF", order_form());
  keys("50[Tab]9[Tab]");
  EnterFormOperands o;
  o.form.text = "OF";
  const uint32_t before = bells();
  EXPECT_THROW(op_enter_form(e(), o), ProgramEnd);
  EXPECT_EQ(line(0), "-WARNING- No row found for lookup");
  EXPECT_EQ(line(5), "Name:    nobody");
  EXPECT_GE(bells() - before, 1u);
}

TEST_F(FormExprTest, DupTakesThePreviousRowsValue) {
  store("OF", order_form());
  enter("OF", "51[Tab]1[Tab]mug[Esc][Right][Enter]52[Esc][Enter][Esc][Esc]");
  EXPECT_TRUE(keys_used());
  const auto rows = scan_all(e(), orders);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3], (std::vector<std::string>{"51", "1", "mug"}));
  EXPECT_EQ(rows[4], (std::vector<std::string>{"52", "-0-", "mug"}));
}

TEST_F(FormExprTest, ARequiredLookupThatFailsStopsTheSave) {
  store("OF", order_form("1"));
  // The required lookup fails at the start (no customer yet) and after 9: each time a key
  // is waited for; Add then stops at the warning until Esc, and nothing is written.
  enter("OF", "[Esc]50[Tab]9[Tab][Esc][Esc][Right][Enter]x[Esc][Esc][Esc]");
  EXPECT_EQ(scan_all(e(), orders).size(), 3u);
}

TEST_F(FormExprTest, ARefusedRightKeepsTheTypedRow) {
  // The user may read CUST but not change it: saving shows 41 and keeps the typed text.
  store("CF", customer_form());
  owner_password("BOSS");
  table_passwords(cust, "R", "M");
  user("R");
  keys("E[Enter][Tab]Zed[Esc][Esc]");
  EditUsingFormOperands o;
  o.form.text = "CF";
  EXPECT_THROW(op_edit_using_form(e(), o), ProgramEnd);
  EXPECT_EQ(line(0), "Error : (41)");
  EXPECT_EQ(line(3), "Name:    Zed");
}

TEST_F(FormExprTest, RefusedWritesAndDeletesLeaveTheTable) {
  store("CF", customer_form());
  owner_password("BOSS");
  table_passwords(cust, "R", "M");
  user("R");
  // Quit refused (41, a key), Reset, Delete (the orders kept) refused (41, a key), Quit.
  edit("CF", "E[Enter][Tab]Zed[Esc][Esc]xR[Enter]D[Enter][Enter][Esc]x[Esc]");
  EXPECT_TRUE(keys_used());
  const auto rows = scan_all(e(), cust);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][1], "Ann");
}

TEST_F(FormExprTest, StoredRectanglesOffTheScreenAreClipped) {
  std::vector<std::string> f = customer_form();
  f[5] = field("CNO", 1, false, "2 75 2 99", "110");
  f[6] = field("NAME", 3, false, "20 10 21 19", "110");
  store("CF", f);
  keys("[Esc]");
  EditUsingFormOperands o;
  o.form.text = "CF";
  o.start_line = 12;  // form row 1 on line 12: rows past 13 lie below the screen
  op_edit_using_form(e(), o);
  EXPECT_TRUE(keys_used());
  EXPECT_EQ(take_error(), 0);
  EXPECT_EQ(line(13), "Number:" + std::string(67, ' ') + "1");
  EXPECT_EQ(line(12), "Customers");
}

}  // namespace
}  // namespace zent::storage_test
