// ENTER from a file through a stored form: the records become master rows, a type error
// skips the rest of its line, a form that cannot take a file is refused with -60, the abort
// prompt, a file that cannot be opened.
#include <fstream>

#include "core/message_numbers.h"
#include "tests/screens/form_run_fixture.h"

namespace zent::storage_test {
namespace {

class EnterFromFile : public FormRunTest {
 protected:
  void enter_file(const std::string& form, const std::string& file, std::string_view script = "") {
    keys(script);
    EnterFormOperands o;
    o.form.text = form;
    o.file = Name{file, false};
    op_enter_form(e(), o);
  }
  void file(const std::string& name, const std::string& bytes) {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  using Rows = std::vector<std::vector<std::string>>;
};

// The customer form: CNO on form row 2 (columns 10-15), NAME on row 3 (10-19): a record of
// three lines. The orders table takes no part.
TEST_F(EnterFromFile, RecordsBecomeMasterRows) {
  store("CUSTF", customer_form());
  file("NEW.TXT",
       "first line\r\n         4\r\n         Dan\r\n"    // CNO 4, NAME Dan
       "\r\n         x7\r\n         Eve\r\n"            // CNO does not read: null, NAME still read
       "\n         8\n");                               // cut short by the end: added
  enter_file("CUSTF", "NEW.TXT");
  EXPECT_EQ(take_error(), 0);
  const Rows rows = scan_all(e(), cust);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[3], (std::vector<std::string>{"4", "Dan", "-0-"}));
  EXPECT_EQ(rows[4], (std::vector<std::string>{"-0-", "Eve", "-0-"}));
  EXPECT_EQ(rows[5], (std::vector<std::string>{"8", "-0-", "-0-"}));
  EXPECT_EQ(scan_all(e(), orders).size(), 3u);
  // The lines as read, the type error after its line; no form drawn.
  const std::string s = screen();
  EXPECT_NE(s.find("first line\n         4\n         Dan\n"), std::string::npos) << s;
  EXPECT_NE(s.find("         x7\n-ERROR- Field should be Valid INTEGER type, [F5] reset\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("Customers"), std::string::npos) << s;
  EXPECT_EQ(bells(), 1u);
}

TEST_F(EnterFromFile, FormsThatCannotTakeAFile) {
  // No adding on the master table: -60 naming the form, nothing read.
  store("NOADD", customer_form("0112"));
  file("NEW.TXT", "\n         5\n         Fay\n");
  enter_file("NOADD", "NEW.TXT");
  EXPECT_EQ(take_error(), kMsgFormNotFromFile);
  EXPECT_EQ(scan_all(e(), cust).size(), 3u);
  // A file that cannot be opened.
  store("CUSTF", customer_form());
  enter_file("CUSTF", "NOSUCH.TXT");
  EXPECT_EQ(take_error(), kMsgCannotCreateFile);
  EXPECT_EQ(scan_all(e(), cust).size(), 3u);
}

TEST_F(EnterFromFile, AKeyOffersToStop) {
  store("CUSTF", customer_form());
  std::string bytes;
  for (int i = 5; i < 9; ++i) bytes += "\n         " + std::to_string(i) + "\n         N" + std::to_string(i) + "\n";
  file("NEW.TXT", bytes);
  enter_file("CUSTF", "NEW.TXT", "[Ahead]x[Esc]");
  EXPECT_EQ(scan_all(e(), cust).size(), 4u);  // the first record, then [ESC] to the prompt
  EXPECT_NE(screen().find("Press [ESC] to abort, anything else to continue"), std::string::npos);
  EXPECT_TRUE(keys_used());
}

}  // namespace
}  // namespace zent::storage_test
