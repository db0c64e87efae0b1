// EDIT USING a form: the first page, the menu, paging through the selected rows, editing
// fields and saving them, the lower table's linked rows and the delete cascade.
#include "tests/screens/form_run_fixture.h"

#include "values/settings.h"

namespace zent::storage_test {
namespace {

class FormEditTest : public FormRunTest {};

TEST_F(FormEditTest, TheFirstPageShowsTheFirstRowAndItsLinkedRows) {
  store("CF", customer_form());
  edit("CF", "[Esc]");
  EXPECT_TRUE(keys_used());
  EXPECT_EQ(take_error(), 0);
  EXPECT_EQ(line(1), "Customers");
  EXPECT_EQ(line(2), "Number:  1");
  EXPECT_EQ(line(3), "Name:    Ann");
  EXPECT_EQ(line(5), "Order:   10");
  EXPECT_EQ(line(6), "Item:    pen");
  // The menu box is gone again and the cursor is on the last line.
  EXPECT_EQ(line(0), "");
  EXPECT_EQ(e().console.cursor_row, kLastRow);
  EXPECT_EQ(e().console.cursor_col, 0);
}

TEST_F(FormEditTest, RowsOfTheMasterAndTheLowerTableByF7F8F9) {
  struct Case {
    const char* keys;
    const char* number;
    const char* order;
    uint32_t bells;
  };
  const Case cases[] = {
      {"[F8][Esc]", "Number:  2", "Order:   20", 0},
      {"[F8][F8][Esc]", "Number:  3", "Order:", 0},
      {"[F8][F8][F8][Esc]", "Number:  3", "Order:", 1},  // past the last selected row
      {"[F7][Esc]", "Number:  1", "Order:   10", 1},    // before the first
      {"[F8][F7][Esc]", "Number:  1", "Order:   10", 0},
      {"[F9][F8][Esc]", "Number:  1", "Order:   11", 0},  // the next linked order
      {"[F9][F8][F8][Esc]", "Number:  1", "Order:   11", 1},
  };
  store("CF", customer_form());
  for (const Case& c : cases) {
    const uint32_t before = bells();
    edit("CF", c.keys);
    EXPECT_TRUE(keys_used()) << c.keys;
    EXPECT_EQ(line(2), c.number) << c.keys;
    EXPECT_EQ(line(5), c.order) << c.keys;
    EXPECT_EQ(bells() - before, c.bells) << c.keys;
  }
}

TEST_F(FormEditTest, SavePreviousAndNextMoveTheMasterRow) {
  struct Case {
    const char* keys;
    const char* number;
  };
  const Case cases[] = {
      {"N[Enter][Esc]", "Number:  2"},
      {"N[Enter][Enter][Esc]", "Number:  3"},     // the highlight stays on Next
      {"N[Enter]P[Enter][Esc]", "Number:  1"},
      {"S[Enter][Esc]", "Number:  2"},             // Save on the master: as F8
      {"[F9]S[Enter][Esc]", "Number:  2"},         // Save on the orders: back to the next master row
      {"[F9]N[Enter][Esc]", "Number:  2"},
  };
  store("CF", customer_form());
  for (const Case& c : cases) {
    edit("CF", c.keys);
    EXPECT_TRUE(keys_used()) << c.keys;
    EXPECT_EQ(line(2), c.number) << c.keys;
  }
}

TEST_F(FormEditTest, WithoutAMenuTheFieldsRunOnceAndEscIsQuit) {
  store("CF", customer_form("1112", "1112", "CNO", "00011", ""));
  edit("CF", "[Tab]Zed[Esc]");
  EXPECT_TRUE(keys_used());
  EXPECT_EQ(scan_all(e(), cust)[0][1], "Zed");
}

TEST_F(FormEditTest, TheMenuBoxAndItsHighlight) {
  store("CF", customer_form());
  // F10 would open help; Right twice moves the highlight to "Delete", then Esc quits. The menu
  // is drawn over lines 0-2 while it waits: look at it through a script that ends inside it.
  keys("[Right][Right]");
  EditUsingFormOperands o;
  o.form.text = "CF";
  EXPECT_THROW(op_edit_using_form(e(), o), ProgramEnd);
  EXPECT_EQ(line(1), "║  Add new  Edit  Delete  Save  Reset  Previous  Next  Quit" + std::string(20, ' ') + "║");
  const int del = 3 + 9 + 6;  // "Delete" after "Add new" and "Edit"
  EXPECT_NE(attr_at(1, del), attr_at(1, 3));
  EXPECT_NE(line(0).find("Customers"), std::string::npos);
}

TEST_F(FormEditTest, EditingAFieldSavesTheRowOnQuit) {
  store("CF", customer_form());
  // "E" picks Edit; Tab to NAME; type over it; Esc to the menu; Esc quits and saves.
  edit("CF", "E[Enter][Tab]Zed[Esc][Esc]");
  EXPECT_TRUE(keys_used());
  EXPECT_EQ(take_error(), 0);
  const auto rows = scan_all(e(), cust);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][1], "Zed");
  EXPECT_EQ(rows[1][1], "Bob");
}

TEST_F(FormEditTest, AskingBeforeAChangedRowIsWritten) {
  store("CF", customer_form("1111"));
  // Esc to "Press [ENTER] to change row, [ESC] to keep row": the row stays as stored.
  edit("CF", "E[Enter][Tab]Zed[Esc][Esc][Esc]");
  EXPECT_EQ(scan_all(e(), cust)[0][1], "Ann");
  edit("CF", "E[Enter][Tab]Zed[Esc][Esc][Enter]");
  EXPECT_EQ(scan_all(e(), cust)[0][1], "Zed");
}

TEST_F(FormEditTest, ResetDropsTheUnsavedChanges) {
  store("CF", customer_form());
  // Edit, type, back to the menu, Reset (R), then Quit: nothing is written.
  edit("CF", "E[Enter][Tab]Zed[Esc]R[Enter][Esc]");
  EXPECT_TRUE(keys_used());
  EXPECT_EQ(scan_all(e(), cust)[0][1], "Ann");
  EXPECT_EQ(line(3), "Name:    Ann");
}

TEST_F(FormEditTest, AddNewWritesTheValuesShownAsANewRow) {
  store("CF", customer_form());
  edit("CF", "[Enter][Esc]");  // "Add new" on the master: a copy of customer 1
  EXPECT_TRUE(keys_used());
  const auto rows = scan_all(e(), cust);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3], (std::vector<std::string>{"1", "Ann", "Oslo"}));
}

TEST_F(FormEditTest, DeleteWithTheCascadeToLinkedOrders) {
  // CUST deletes with the offer to lower tables (tens digit 1, hundreds 1).
  store("CF", customer_form("1112"));
  edit("CF", "D[Enter][Enter][Enter][Esc]");
  EXPECT_TRUE(keys_used());
  EXPECT_EQ(scan_all(e(), cust).size(), 2u);
  const auto o = scan_all(e(), orders);
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0][0], "20");
  // The display moved on to the next row.
  EXPECT_EQ(line(2), "Number:  2");
}

TEST_F(FormEditTest, DeleteKeepingTheOrders) {
  store("CF", customer_form("1112"));
  edit("CF", "D[Enter][Enter][Esc][Esc]");
  EXPECT_EQ(scan_all(e(), cust).size(), 2u);
  EXPECT_EQ(scan_all(e(), orders).size(), 3u);
}

TEST_F(FormEditTest, ALowerTableWithoutLinkPairsIsNeverCascadedTo) {
  // The orders table names no link column: it is not linked to any one customer, so deleting
  // a customer offers nothing for it and every order stays.
  store("CF", customer_form("1112", "1112", ""));
  edit("CF", "D[Enter][Enter][Esc]");
  EXPECT_TRUE(keys_used());
  EXPECT_EQ(scan_all(e(), cust).size(), 2u);
  EXPECT_EQ(scan_all(e(), orders).size(), 3u);
}

TEST_F(FormEditTest, ALinkChangeIsWrittenOnlyWithTheUpperRow) {
  store("CF", customer_form("1111"));
  // CNO 1 -> 7 with the link change accepted, then the row kept at the change prompt: the
  // orders keep their customer.
  edit("CF", "E[Enter]7[Enter][Enter][Esc][Esc][Esc]");
  EXPECT_EQ(scan_all(e(), cust)[0][0], "1");
  for (const auto& r : scan_all(e(), orders)) EXPECT_NE(r[1], "7");
  // The same with Reset before Quit.
  edit("CF", "E[Enter]7[Enter][Enter][Esc]R[Enter][Esc]");
  EXPECT_EQ(scan_all(e(), cust)[0][0], "1");
  for (const auto& r : scan_all(e(), orders)) EXPECT_NE(r[1], "7");
  // Written: the orders of customer 1 follow it, customer 2's stays.
  edit("CF", "E[Enter]7[Enter][Enter][Esc][Esc][Enter]");
  EXPECT_EQ(scan_all(e(), cust)[0][0], "7");
  const auto o = scan_all(e(), orders);
  EXPECT_EQ(o[0][1], "7");
  EXPECT_EQ(o[1][1], "7");
  EXPECT_EQ(o[2][1], "2");
}

}  // namespace
}  // namespace zent::storage_test
