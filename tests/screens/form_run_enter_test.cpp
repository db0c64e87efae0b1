// ENTER with a form: new master rows with their lower rows, the row limit, the actions of
// the ENTER menu, the form without a menu, and the master-lookup search.
#include "tests/screens/form_run_fixture.h"

namespace zent::storage_test {
namespace {

class FormEnterTest : public FormRunTest {
 protected:
  // The customer form with the master lookup: CNO is the lookup name, the row lookup finds
  // the customer of that number.
  static std::vector<std::string> lookup_form(const std::string& cust_options = "1112",
                                              const std::string& required = "0") {
    std::vector<std::string> f = customer_form(cust_options);
    f[3] = table_line("CUST", "2 1 0", "", "", "0 " + cust_options + " 1");
    f.insert(f.begin() + 5, "CNO");  // the lookup-name line, after the link line
    f.insert(f.begin() + 8, cols({{0, "CNO"}, {8, "1 0 3 " + required + " 0 CUST WHERE CNO = (CNO)"}}));
    return f;
  }
};

TEST_F(FormEnterTest, AddWritesTheMasterRowAndItsLowerRow) {
  store("CF", customer_form());
  // CNO, NAME, Enter to the orders, ONO, ITEM, Enter: the row is complete and the menu
  // shows (highlight on "Quit"); Right to "Add", Enter; then Esc twice ends.
  enter("CF", "4[Tab]Dan[Enter]40[Tab]box[Enter][Right][Enter][Esc][Esc]");
  EXPECT_TRUE(keys_used());
  EXPECT_EQ(take_error(), 0);
  const auto c = scan_all(e(), cust);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[3], (std::vector<std::string>{"4", "Dan", "-0-"}));
  const auto o = scan_all(e(), orders);
  ASSERT_EQ(o.size(), 4u);
  EXPECT_EQ(o[3], (std::vector<std::string>{"40", "4", "box"}));  // the link column follows
  // The next master row is blank (null shows as blanks under ENTER).
  EXPECT_EQ(line(2), "Number:");
}

TEST_F(FormEnterTest, TheRowLimitEndsTheCommand) {
  store("CF", customer_form());
  enter("CF", "5[Enter][Enter][Enter][Enter][Right][Enter]6[Enter][Enter][Enter][Enter][Enter]", 2);
  EXPECT_TRUE(keys_used());
  const auto c = scan_all(e(), cust);
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[3][0], "5");
  EXPECT_EQ(c[4][0], "6");
}

TEST_F(FormEnterTest, QuitWritesWhatWasTypedAndEscWritesNothing) {
  store("CF", customer_form());
  enter("CF", "7[Esc][Enter]");  // Quit is the first word
  EXPECT_EQ(scan_all(e(), cust).size(), 4u);
  enter("CF", "8[Esc][Esc]");
  EXPECT_EQ(scan_all(e(), cust).size(), 4u);
  enter("CF", "[Esc][Enter]");  // nothing typed: nothing written
  EXPECT_EQ(scan_all(e(), cust).size(), 4u);
}

TEST_F(FormEnterTest, WithoutAMenuACompletedRowIsAddedAndEscEnds) {
  store("CF", customer_form("1112", "1112", "CNO", "00011", "0102030405060708", ""));
  enter("CF", "9[Tab]Eve[Enter]90[Enter][Enter][Esc]");
  EXPECT_TRUE(keys_used());
  ASSERT_EQ(scan_all(e(), cust).size(), 4u);
  EXPECT_EQ(scan_all(e(), cust)[3][1], "Eve");
  EXPECT_EQ(scan_all(e(), orders)[3][1], "9");
  // Esc in the first field of an untouched row ends without adding a row.
  enter("CF", "[Esc]");
  EXPECT_TRUE(keys_used());
  EXPECT_EQ(scan_all(e(), cust).size(), 4u);
}

TEST_F(FormEnterTest, DiscardDropsTheRowAndDeletesOneWrittenDuringTheRun) {
  store("CF", customer_form());
  // Typed, then Discard (the last word): nothing is written.
  enter("CF", "4[Tab]Dan[Esc][End][Enter][Enter][Esc][Esc]");
  EXPECT_TRUE(keys_used());
  EXPECT_EQ(scan_all(e(), cust).size(), 3u);
  // Added, then back to it with F7 and discarded: it is deleted again.
  enter("CF", "4[Tab]Dan[Esc][Right][Enter][Esc][F7][End][Enter][Enter][Esc][Esc]");
  EXPECT_TRUE(keys_used());
  EXPECT_EQ(scan_all(e(), cust).size(), 3u);
}

TEST_F(FormEnterTest, DuplicateWritesTheRowAndStartsACopy) {
  store("CF", customer_form());
  enter("CF", "4[Tab]Dan[Esc][Right][Right][Enter]Don[Esc][Left][Enter][Esc][Esc]");
  EXPECT_TRUE(keys_used());
  const auto c = scan_all(e(), cust);
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[3], (std::vector<std::string>{"4", "Dan", "-0-"}));
  EXPECT_EQ(c[4], (std::vector<std::string>{"4", "Don", "-0-"}));
}

TEST_F(FormEnterTest, NoAccessableDataIsShownForATableWithoutEnterableFields) {
  std::vector<std::string> f = customer_form();
  f[5] = field("CNO", 1, false, "2 10 2 15", "100");
  f[6] = field("NAME", 3, false, "3 10 3 19", "100");
  store("CF", f);
  keys("");
  EnterFormOperands o;
  o.form.text = "CF";
  EXPECT_THROW(op_enter_form(e(), o), ProgramEnd);
  EXPECT_EQ(line(0), "No accessable data in this table - Press a key from list");
}

TEST_F(FormEnterTest, AMasterLookupFindsTheRowToEdit) {
  store("CF", lookup_form());
  // 2 and Enter: the lookup finds Bob, whose row is then edited; his order is shown.
  enter("CF", "2[Enter][Tab]Bea[Esc][Enter]");
  EXPECT_TRUE(keys_used());
  const auto c = scan_all(e(), cust);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[1], (std::vector<std::string>{"2", "Bea", "Rome"}));
}

TEST_F(FormEnterTest, AFailedMasterLookupOffersToAdd) {
  store("CF", lookup_form());
  // 9 finds nothing: Esc stays in the search, the second Enter adds a new row.
  enter("CF", "9[Enter][Esc][Enter][Enter][Tab]Ida[Esc][Enter]");
  EXPECT_TRUE(keys_used());
  const auto c = scan_all(e(), cust);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[3], (std::vector<std::string>{"9", "Ida", "-0-"}));
  // A table that does not allow adding only says so.
  store("CN", lookup_form("0112"));
  keys("8[Enter]");
  EnterFormOperands o;
  o.form.text = "CN";
  EXPECT_THROW(op_enter_form(e(), o), ProgramEnd);
  EXPECT_EQ(line(0), "Master lookup fails - Press any key to continue");
}

}  // namespace
}  // namespace zent::storage_test
