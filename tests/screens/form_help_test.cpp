// The help of the form screens: the help records of the message file, the help window with
// its frame and the screen put back, the help line and its colours, the status line.
#include "messages/messages.h"
#include "screens/form_def.h"
#include "screens/form_help.h"
#include "tests/support/console_fixture.h"

namespace zent::testing_console {
namespace {

class FormHelpTest : public ConsoleTest {
 protected:
  FormDef f;

  void SetUp() override {
    ConsoleTest::SetUp();
    f.options = 10000;  // the help and status lines shown
    f.bg = 1;
  }
  uint8_t attr_at(int r, int c) const { return e.console.cells[size_t(r * kScreenCols + c) * 2 + 1]; }
  // A message file whose help line L reads "help text L".
  void load_help_lines() {
    std::vector<uint8_t> bytes(kHelpOffset + 80 * size_t(kHelpLines + 1), 0);
    for (int l = 1; l <= kHelpLines; ++l) {
      const std::string text = "help text " + std::to_string(l);
      std::copy(text.begin(), text.end(), bytes.begin() + std::ptrdiff_t(kHelpOffset + 80 * size_t(l)));
    }
    messages_load(e.messages, bytes);
  }
};

TEST_F(FormHelpTest, HelpLineLIsTheRecordAt16800Plus80L) {
  std::vector<uint8_t> bytes(kHelpOffset + 80 * 4, 0);
  for (int l = 0; l < 4; ++l) {
    const std::string text = "line " + std::to_string(l) + "   ";
    std::copy(text.begin(), text.end(), bytes.begin() + std::ptrdiff_t(kHelpOffset + 80 * size_t(l)));
  }
  messages_load(e.messages, bytes);
  std::string text;
  EXPECT_TRUE(help_record(e.messages, 1, text));
  EXPECT_EQ(text, "line 1");  // trailing blanks cut
  EXPECT_TRUE(help_record(e.messages, 3, text));
  EXPECT_EQ(text, "line 3");
  EXPECT_FALSE(help_record(e.messages, 4, text));  // beyond the file
  EXPECT_FALSE(help_record(e.messages, 0, text));
  EXPECT_FALSE(help_record(e.messages, kHelpLines + 1, text));

}

TEST_F(FormHelpTest, WindowShowsTheTopicAndPutsTheScreenBack) {
  load_help_lines();
  for (int r = 0; r < kScreenRows; ++r) screen_write_at(e, r, 0, "under " + std::to_string(r));
  const decltype(Console::cells) before = e.console.cells;
  // Topic 3, "Delete": lines 5-7; the frame from line 3 to line 4 + 3.
  ASSERT_TRUE(draw_form_help(e, f, 3));
  EXPECT_NE(row(3).find("Delete"), std::string::npos) << row(3);
  for (int i = 0; i < 3; ++i) {
    const std::string text = "help text " + std::to_string(5 + i);
    EXPECT_EQ(row(4 + i), "║" + text + std::string(size_t(78) - text.size(), ' ') + "║");
  }
  EXPECT_EQ(row(7).substr(0, 3), "╚");
  EXPECT_EQ(row(8), "under 8");
  EXPECT_EQ(row(kHelpLineRow), "Press [ESC] When done");

  e.console.cells = before;
  keys("x[Enter][Esc]");
  show_form_help(e, f, kHelpTopicEdit);
  EXPECT_EQ(e.console.script.pos, 3u);  // only [ESC] closes it
  EXPECT_TRUE(e.console.cells == before);

  // No message file, or no such topic: nothing at all.
  EXPECT_FALSE(draw_form_help(e, f, 15));
  EXPECT_FALSE(draw_form_help(e, f, 0));
  e.messages.present = false;
  keys("[Esc]");
  show_form_help(e, f, 1);
  EXPECT_EQ(e.console.script.pos, 0u);
  EXPECT_TRUE(e.console.cells == before);
}

TEST_F(FormHelpTest, TopicsCoverTheirLines) {
  int next = 1;
  for (int t = 1; t <= 14; ++t) {
    const std::optional<HelpTopic> h = help_topic(t);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->first, next) << t;  // the topics follow each other without a gap
    next = h->last + 1;
  }
  EXPECT_EQ(next, kHelpLines + 1);
  EXPECT_EQ(help_topic(10)->word, "Duplicate");
  EXPECT_EQ(help_topic(kHelpTopicEnter)->word, "ENTER");
  EXPECT_FALSE(help_topic(15));
}

TEST_F(FormHelpTest, HelpLineCyclesInTheHeaderBackground) {
  int i = 0;
  const char* const want[] = {
      "[ESC] Done   [F2] Clear field   [Shift-F2] Clear to end   [Shift-F10] More",
      "[F5] Reset field   [F7] Prev row   [F8] Next row   [Shift-F10] More",
      "[F9] Next table   [F10] Help   [Shift-F10] More",
      "[ESC] Done   [F2] Clear field   [Shift-F2] Clear to end   [Shift-F10] More",
  };
  for (const char* w : want) {
    draw_form_help_line(e, f, i);
    EXPECT_EQ(row(kHelpLineRow), w);
    i = next_help_line_text(i);
  }
  EXPECT_EQ(attr_at(kHelpLineRow, 0), 0x1F);   // white on the header's blue
  EXPECT_EQ(attr_at(kHelpLineRow, 79), 0x1F);  // the whole line
  const struct {
    int bg;
    uint8_t attr;
  } colours[] = {{15, 0x78}, {12, 0x4F}, {kNoColour, 0x0F}};  // dark grey on white; 8-15 modulo 8
  for (const auto& c : colours) {
    f.bg = c.bg;
    draw_form_help_line(e, f, 0);
    EXPECT_EQ(attr_at(kHelpLineRow, 0), c.attr) << c.bg;
  }
  f.options = 1111;  // without the digit: nothing is drawn
  clear_screen(e);
  draw_form_help_line(e, f, 0);
  draw_form_status_line(e, f, FormStatus{"F", "T", "X", 1, true});
  EXPECT_EQ(row(kHelpLineRow), "");
  EXPECT_EQ(row(kStatusLineRow), "");
}

TEST_F(FormHelpTest, StatusLineFields) {
  draw_form_status_line(e, f, FormStatus{"CUSTFORM", "CUST", "NAME", 2, false});
  EXPECT_EQ(row(kStatusLineRow),
            "Form: CUSTFORM   Table: CUST       Field: NAME       Page: 2");
  EXPECT_EQ(attr_at(kStatusLineRow, 0), 0x70);
  EXPECT_EQ(attr_at(kStatusLineRow, 79), 0x70);
  // "Changed" 13 columns before the right edge; no field; a long form name cut before its
  // neighbour.
  draw_form_status_line(e, f, FormStatus{"AVERYLONGFORMNAME", "ORDERS", "", 12, true});
  const std::string line = row(kStatusLineRow);
  EXPECT_EQ(line.substr(0, 17), "Form: AVERYLONGF ");
  EXPECT_EQ(line.substr(17, 18), "Table: ORDERS     ");
  EXPECT_EQ(line.substr(35, 18), "Field:            ");
  EXPECT_EQ(line.substr(53, 14), "Page: 12      ");
  EXPECT_EQ(line.substr(kStatusChangedCol), "Changed");
}

}  // namespace
}  // namespace zent::testing_console
