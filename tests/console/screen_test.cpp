/*
 * Drives the console's drawing calls on the fixture's `e` and checks the grid, the cursor, the
 * attribute and the pending error afterwards. The screen is read through row(), which drops
 * trailing blanks, or straight from console.cells, where each cell is two bytes: the character,
 * then its attribute. set_colour refuses by returning -1 and leaving a message number in
 * vm.pending_error, which a test resets itself before it checks another call.
 */
#include "tests/support/console_fixture.h"

namespace zent::testing_console {
namespace {

using ScreenTest = ConsoleTest;

TEST_F(ScreenTest, WritingTheLastCellScrollsBeforeTheNextCharacter) {
  set_cursor(e, 0, 0);
  put_text(e, "top");
  set_cursor(e, kLastRow, kLastCol - 1);
  put_text(e, "ab");  // b lands in the last cell, then the screen scrolls
  // a took column 78 and b column 79; the scroll then moved them up a row and pushed "top" off the
  // screen.
  EXPECT_EQ(row(0), "");
  EXPECT_EQ(row(kLastRow - 1), std::string(78, ' ') + "ab");
  EXPECT_EQ(row(kLastRow), "");
  EXPECT_EQ(e.console.row, kLastRow);
  EXPECT_EQ(e.console.col, 0);
}

TEST_F(ScreenTest, WrapsAtTheLastColumnAndNewLineHomesTheColumn) {
  set_cursor(e, 3, 78);
  put_text(e, "xyz");
  EXPECT_EQ(row(3), std::string(78, ' ') + "xy");
  EXPECT_EQ(row(4), "z");
  // z left the cursor at row 4, column 1, so one new line gives row 5, column 0.
  new_line(e);
  EXPECT_EQ(e.console.row, 5);
  EXPECT_EQ(e.console.col, 0);
  EXPECT_EQ(e.console.cursor_row, 5);
  EXPECT_EQ(e.console.cursor_col, 0);
}

TEST_F(ScreenTest, ControlBytesAreGlyphsAndTheDumpIsUtf8WithoutTrailingBlanks) {
  put_text(e, std::string("\x01\x0D\x0A\x1B\xC9\xCD\xBB  ", 9));
  const std::string dump = screen_text(e.console);
  EXPECT_EQ(dump.substr(0, dump.find('\n')), "☺♪◙←╔═╗");
  // One newline for each of the 25 rows: the 0x0A byte in the text was drawn and added none.
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 25);
}

TEST_F(ScreenTest, Cp437RoundTripsEveryPrintableByte) {
  // Holds only while no two bytes share a code point; byte 0 is left out.
  for (int b = 1; b < 256; ++b) EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(uint8_t(b))), b) << b;
}

TEST_F(ScreenTest, ClearRowsUsesTheCurrentAttribute) {
  for (int r = 0; r < kScreenRows; ++r) {
    set_cursor(e, r, 0);
    put_text(e, "line");
  }
  ASSERT_EQ(set_colour(e, 2, "BLUE"), 0);
  // Both ends are included: rows 20 to 22 go, 19 and 23 stay.
  clear_rows(e, 20, 22);
  EXPECT_EQ(row(19), "line");
  EXPECT_EQ(row(20), "");
  EXPECT_EQ(row(22), "");
  EXPECT_EQ(row(23), "line");
  // Row 21, column 5, attribute byte: background 1 in the high four bits, foreground 7 in the low.
  EXPECT_EQ(e.console.cells[(21 * 80 + 5) * 2 + 1], 0x17);
}

struct ColourCase {
  const char* name;
  int which;
  int expect;  // colour number chosen, or -1 for message 485
};

TEST_F(ScreenTest, ColourNamesMatchLetterByLetter) {
  const ColourCase cases[] = {
      {"LIGHT", 1, 8},        {"light  blue", 1, 9}, {"BLUEISH", 1, 1},     {"YELLOW", 1, 14},
      {"WHITE", 2, -1},       {"LIGHT BLUE", 2, -1}, {"brown", 2, 6},        {"PURPLE", 1, -1},
      {"LIGHTRED", 1, -1},
  };
  for (const ColourCase& c : cases) {
    // Start each case from 7 on 0, so that a colour left by the case before cannot cause a refusal
    // for equal colours.
    e.vm.pending_error = 0;
    e.console.fg = 7;
    e.console.bg = 0;
    const int r = set_colour(e, c.which, c.name);
    if (c.expect < 0) {
      EXPECT_EQ(r, -1) << c.name;
      EXPECT_EQ(e.vm.pending_error, 485) << c.name;
    } else {
      EXPECT_EQ(r, 0) << c.name;
      EXPECT_EQ(c.which == 1 ? e.console.fg : e.console.bg, c.expect) << c.name;
    }
  }
}

TEST_F(ScreenTest, SameForegroundAndBackgroundIsRefusedAndEveryCellRecoloured) {
  put_text(e, "text");
  ASSERT_EQ(set_colour(e, 2, "GREEN"), 0);
  EXPECT_EQ(e.console.attr, 0x27);
  EXPECT_EQ(e.console.cells[1], 0x27);
  // The attribute byte of the last cell, so blank cells are recoloured too.
  EXPECT_EQ(e.console.cells[kScreenRows * kScreenCols * 2 - 1], 0x27);
  EXPECT_EQ(set_colour(e, 1, "green"), -1);
  EXPECT_EQ(e.vm.pending_error, 486);
  EXPECT_EQ(e.console.attr, 0x27);
  // WHITE cannot be a background at all: message 485, not 486.
  ASSERT_EQ(set_colour(e, 1, "WHITE"), 0);
  e.vm.pending_error = 0;
  EXPECT_EQ(set_colour(e, 2, "WHITE"), -1);
  EXPECT_EQ(e.vm.pending_error, 485);
}

TEST_F(ScreenTest, MonochromeScreenIgnoresColours) {
  e.console.mono = true;
  // PURPLE is refused on a colour screen; here the name is not even checked.
  EXPECT_EQ(set_colour(e, 1, "PURPLE"), 0);
  EXPECT_EQ(e.vm.pending_error, 0);
  EXPECT_EQ(e.console.attr, 0x07);
}

TEST_F(ScreenTest, BoxHasDoubleLinesAndACentredTitle) {
  draw_box(e, "Menu", 2, 1, 11, 4);  // w = 10: title at 10/2 - 4/2 = 3
  EXPECT_EQ(row(1), "  ╔══Menu══╗");
  EXPECT_EQ(row(2), "  ║        ║");
  EXPECT_EQ(row(3), "  ║        ║");
  EXPECT_EQ(row(4), "  ╚════════╝");
}

TEST_F(ScreenTest, BoxTitleLongerThanTheBoxIsClippedInsideTheCorners) {
  draw_box(e, "ABCDEFGHIJ", 0, 0, 5, 1);  // w = 6: start 3 - 5 = -2, shows D..G
  // C would fall on the left corner and H on the right one, so both give way to the frame.
  EXPECT_EQ(row(0), "╔DEFG╗");
  EXPECT_EQ(row(1), "╚════╝");
}

TEST_F(ScreenTest, FullScreenBoxDoesNotScroll) {
  draw_box(e, "", 0, 0, kLastCol, kLastRow);
  EXPECT_EQ(row(0), "╔" + [] { std::string s; for (int i = 0; i < 78; ++i) s += "═"; return s; }() + "╗");
  // One box character is three bytes in UTF-8, hence the length 3.
  EXPECT_EQ(row(kLastRow).substr(0, 3), "╚");
}

TEST_F(ScreenTest, NewPageClearsTheScreenAndFeedsTheOtherChannels) {
  put_text(e, "old");
  e.console.printer_on = true;
  new_page(e);
  EXPECT_EQ(row(0), "");
  EXPECT_EQ(e.console.row, 0);
  console_end(e);
  EXPECT_EQ(file_bytes("PRN.TXT"), "\x0C");  // "old" went to the screen alone
}

}  // namespace
}  // namespace zent::testing_console
