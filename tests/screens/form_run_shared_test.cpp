// Two users of one database in multi-user mode: a form's save merges what the other user
// changed meanwhile, shows an editing conflict with the blinking field, and sees a row the
// other user deleted. The other user acts while the form waits for its next keys.
#include <functional>
#include <iostream>
#include <memory>
#include <istream>
#include <streambuf>

#include "screens/row_saving.h"
#include "storage/catalog/catalog.h"
#include "tests/screens/form_run_fixture.h"
#include "values/conversions.h"

namespace zent::storage_test {
namespace {

// Standard input that runs a step each time more keys are read: the step acts as the other
// user, then gives the next line of keys.
class SteppedInput : public std::streambuf {
 public:
  explicit SteppedInput(std::vector<std::function<std::string()>> steps) : steps_(std::move(steps)) {}

 protected:
  int underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (next_ >= steps_.size()) return traits_type::eof();
    line_ = steps_[next_++]() + "\n";
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::vector<std::function<std::string()>> steps_;
  size_t next_ = 0;
  std::string line_;
};

class FormSharedTest : public FormRunTest {
 protected:
  std::vector<std::unique_ptr<Engine>> users;
  std::streambuf* saved_cin = nullptr;
  std::unique_ptr<SteppedInput> input;

  void TearDown() override {
    if (saved_cin) std::cin.rdbuf(saved_cin);
    for (auto& u : users) close_database(*u);
    users.clear();
    FormRunTest::TearDown();
  }
  Engine& shared_user() {
    users.push_back(make_engine(dir));
    Engine& u = *users.back();
    u.values.settings.multi_user = true;
    u.values.settings.lock_wait_steps = 2;
    u.storage.lock_step_ms = 1;
    EXPECT_EQ(open_database(u, "DB", false), 0);
    return u;
  }
  // User u sets column i of customer `row` (0-based in chain order) to a text.
  void other_sets(Engine& u, size_t row, size_t i, const std::string& text) {
    ASSERT_EQ(reload_catalog(u), 0);
    RowCursor c;
    scan_open(u, c, table_info_load(u, cust));
    for (size_t k = 0; k <= row; ++k) ASSERT_EQ(scan_next(u, c), 1);
    EditRow r;
    edit_row_load(u, r, cust, c.current, c.record + kRowHeaderSize, c.length);
    const TempMark mark = temp_mark(u);
    ASSERT_TRUE(edit_row_set(u, r, i, make_text(u, text)));
    temp_reset(u, mark);
    ASSERT_TRUE(save_row(u, r).ok());
  }
  std::vector<std::vector<std::string>> rows_of(Engine& u) {
    EXPECT_EQ(reload_catalog(u), 0);
    return scan_all(u, cust);
  }
  void run_edit(Engine& a, std::vector<std::function<std::string()>> steps) {
    auto next = std::make_unique<SteppedInput>(std::move(steps));
    if (!saved_cin) saved_cin = std::cin.rdbuf();
    std::cin.rdbuf(next.get());
    input = std::move(next);
    std::cin.clear();
    a.console.script.keys.clear();
    a.console.script.pos = 0;
    a.console.script.from_stdin = true;
    a.console.script.stdin_done = false;
    EditUsingFormOperands o;
    o.form.text = "CF";
    op_edit_using_form(a, o);
  }
  std::string line_of(Engine& u, int r) {
    std::string s = screen_row(u.console, r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

TEST_F(FormSharedTest, AnotherUsersColumnIsTakenOverAndTheSameColumnConflicts) {
  store("CF", customer_form());
  close_database(e());
  Engine& a = shared_user();
  Engine& b = shared_user();
  std::string conflict_line;
  uint8_t name_attr = 0;
  run_edit(a, {
                  [] { return std::string("E[Enter][Tab]Zed[Esc]"); },
                  // Meanwhile B changes CITY of the same row: A's save takes it over.
                  [&] {
                    other_sets(b, 0, 2, "Bergen");
                    return std::string("[Esc]");
                  },
              });
  EXPECT_EQ(rows_of(b)[0], (std::vector<std::string>{"1", "Zed", "Bergen"}));

  run_edit(a, {
                  [] { return std::string("E[Enter][Tab]Amy[Esc]"); },
                  // B changes NAME too: A's save is a conflict and the NAME field blinks.
                  [&] {
                    other_sets(b, 0, 1, "Bea");
                    return std::string("[Esc]");
                  },
                  [&] {
                    conflict_line = line_of(a, 0);
                    name_attr = a.console.cells[size_t(3 * kScreenCols + 9) * 2 + 1];
                    return std::string("[Esc][Esc]");  // abort: A's change dropped, then Quit
                  },
              });
  EXPECT_EQ(conflict_line, "Editing conflict on the blinking item(s), [ESC] to abort, [ENTER] to re-edit");
  EXPECT_TRUE(name_attr & 0x80);
  EXPECT_EQ(rows_of(b)[0][1], "Bea");

  // Enter at the conflict: back to the fields on NAME; saving again writes A's value.
  run_edit(a, {
                  [] { return std::string("E[Enter][Tab]Cyd[Esc]"); },
                  [&] {
                    other_sets(b, 0, 1, "Bo");
                    return std::string("[Esc]");
                  },
                  [] { return std::string("[Enter]X[Esc][Esc]"); },
              });
  EXPECT_EQ(rows_of(b)[0][1], "Xyd");
}

TEST_F(FormSharedTest, ARowDeletedByTheOtherUserIsAddedAgainOnEnter) {
  store("CF", customer_form());
  close_database(e());
  Engine& a = shared_user();
  Engine& b = shared_user();
  std::string shown;
  run_edit(a, {
                  [] { return std::string("E[Enter][Tab]Zed[Esc]"); },
                  [&] {
                    EXPECT_EQ(reload_catalog(b), 0);
                    RowCursor c;
                    scan_open(b, c, table_info_load(b, cust));
                    EXPECT_EQ(scan_next(b, c), 1);
                    EditRow r;
                    edit_row_load(b, r, cust, c.current, c.record + kRowHeaderSize, c.length);
                    EXPECT_TRUE(delete_edit_row(b, r).ok());
                    return std::string("[Esc]");
                  },
                  [&] {
                    shown = line_of(a, 0);
                    return std::string("[Enter]");
                  },
              });
  EXPECT_EQ(shown, std::string(kDeletedByOtherText));
  const auto rows = rows_of(b);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], (std::vector<std::string>{"1", "Zed", "Oslo"}));
}

TEST_F(FormSharedTest, RowsTheOtherUserAppendsAreNeverSavedAgain) {
  store("CF", customer_form());
  close_database(e());
  Engine& a = shared_user();
  Engine& b = shared_user();
  auto b_appends = [&](int table, const std::vector<std::string>& values) {
    EXPECT_EQ(reload_catalog(b), 0);
    append_texts(b, table, values);
  };
  // A adds a customer, B appends one meanwhile, A adds another and quits.
  users.front()->console.script.keys.clear();
  auto next = std::make_unique<SteppedInput>(std::vector<std::function<std::string()>>{
      [] { return std::string("4[Tab]Dan[Esc][Right][Enter]"); },
      [&] {
        b_appends(cust, {"8", "Bee", "Nice"});
        return std::string("5[Tab]Eli[Esc][Left][Enter]");
      },
  });
  saved_cin = std::cin.rdbuf();
  std::cin.rdbuf(next.get());
  input = std::move(next);
  a.console.script.from_stdin = true;
  EnterFormOperands o;
  o.form.text = "CF";
  op_enter_form(a, o);
  auto rows = rows_of(b);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[3][0], "4");
  EXPECT_EQ(rows[4][0], "8");
  EXPECT_EQ(rows[5][0], "5");
  // EDIT: an order B appends for customer 1 is fetched as an existing row; F8 onto it and
  // Quit write nothing.
  run_edit(a, {
                  [] { return std::string("[F9][F8]"); },
                  [&] {
                    b_appends(orders, {"12", "1", "cap"});
                    return std::string("[F8][F7][F8][Esc]");
                  },
              });
  EXPECT_EQ(reload_catalog(b), 0);
  const auto o2 = scan_all(b, orders);
  ASSERT_EQ(o2.size(), 4u);
  EXPECT_EQ(o2[3][0], "12");
}

}  // namespace
}  // namespace zent::storage_test
