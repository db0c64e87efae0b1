/*
 * Types scripted keys into the line editor and checks the text it returns, the echo on the screen,
 * the beeps and the cursor. keys() loads the script, and read_line, read_key and key_waiting all
 * work from its current position, so the order of calls matters. The last tests cover the script
 * itself: what happens when it runs out, and which keys can be seen before they are read.
 */
#include "tests/support/console_fixture.h"
#include "values/value.h"

namespace zent::testing_console {
namespace {

using LineEditorTest = ConsoleTest;

// A max_len of -1 means no maximum is given.
struct EditCase {
  const char* keys;
  int max_len;
  const char* expect;
};

// [Enter] cuts the text at the cursor, so cases that edit in the middle move right again first. In
// the [Ins] case the cursor is after a, X goes in before b, and two [Right] keys pass b and c;
// without them the result would be aX.
TEST_F(LineEditorTest, EditingKeys) {
  const EditCase cases[] = {
      {"hello[Enter]", -1, "hello"},
      {"hello[Left][Left][Enter]", -1, "hel"},            // text after the cursor is dropped
      {"hello[Left][Left][Right][Enter]", -1, "hell"},
      {"ab[Right][Right]c[Enter]", -1, "abc"},            // Right stops at the typed part
      {"abc[Bksp]d[Enter]", -1, "abd"},
      {"[Bksp][Bksp]x[Enter]", -1, "x"},                  // not before the field's start
      {"abc[Left][Left][Ins]X[Right][Right][Enter]", -1, "aXbc"},
      {"abcd[Left][Left][Left][Del][Right][Right][Enter]", -1, "acd"},
      {"abc[ESC]", -1, ""},
      {"abcdef[Enter]", 3, "abc"},                         // the field is 3 long
      {"a[F1][Up][Tab][Home][Ctrl][Right]b[Enter]", -1, "ab"},  // refused keys
      {"a[Alt][F1][Ctrl][Home]b[Enter]", -1, "ab"},        // extended keys give no character
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.keys);
    keys(c.keys);
    e.console.beeps = 0;
    EXPECT_EQ(read_line(e, "? ", 5, 0, c.max_len, T_TEXT), c.expect);
  }
}

TEST_F(LineEditorTest, RefusedKeysAndAFullFieldBeep) {
  keys("a[F1][Shift][Tab]bc[Enter]");
  EXPECT_EQ(read_line(e, "", 0, 0, 2, T_TEXT), "ab");
  EXPECT_EQ(e.console.beeps, 3u);  // F1, Shift+Tab, c at the end of the field
}

TEST_F(LineEditorTest, PromptEchoAndNewLine) {
  keys("abc[Bksp][Enter]");
  EXPECT_EQ(read_line(e, "Name: ", 2, 10, -1, T_TEXT), "ab");
  EXPECT_EQ(row(2), "          Name: ab");
  EXPECT_EQ(e.console.row, 3);
  EXPECT_EQ(e.console.col, 0);
}

// The type does not filter the keys: letters are accepted although the field is for an integer.
TEST_F(LineEditorTest, WithoutMaximumTheFieldRunsToTheLineEnd) {
  std::string typed(74, 'x');
  keys(typed + "yz[Enter]");
  // "Name: " leaves 74 columns; the 75th character is refused.
  EXPECT_EQ(read_line(e, "Name: ", 0, 0, -1, T_INTEGER), typed);
  EXPECT_EQ(row(0), "Name: " + typed);
  EXPECT_EQ(row(1), "");
}

TEST_F(LineEditorTest, InvalidPositionLeavesTheCursor) {
  set_cursor(e, 7, 3);
  keys("q[Enter]");
  // Row 30 is off the screen, so the column is ignored too and the prompt starts at row 7, column
  // 3.
  EXPECT_EQ(read_line(e, ">", 30, 0, -1, T_TEXT), "q");
  EXPECT_EQ(row(7), "   >q");
}

TEST_F(LineEditorTest, SingleKeyModeReturnsKeyNamesWithABlank) {
  const std::pair<const char*, const char*> cases[] = {
      {"[Ctrl][F1]", "[Ctrl][F1] "}, {"[Shift][F10]", "[Shift][F10] "}, {"[ESC]", "[ESC] "},
      {"[Enter]", "[Enter] "},       {"y", "y"},                         {"[Ins]n", "n"},
  };
  for (const auto& [k, expect] : cases) {
    keys(k);
    // Maximum 0 with type 0 reads one key without [Enter]. The blank after a name tells a special
    // key from typed text. [Ins] has no name, so it is passed over and n is returned.
    EXPECT_EQ(read_line(e, "", -1, -1, 0, 0), expect) << k;
  }
  keys("[F2]");
  EXPECT_EQ(read_line(e, "", -1, -1, 0, T_NOTE), "[F2] ");
}

TEST_F(LineEditorTest, MaximumZeroWithANumberTypeIsALine) {
  keys("42[Enter]");
  EXPECT_EQ(read_line(e, "", 0, 0, 0, T_INTEGER), "42");
}

TEST_F(LineEditorTest, RunningOutOfKeysEndsTheProgramWithCode4) {
  keys("ab");
  // Running out of keys throws ProgramEnd, so read_line never returns the half-typed ab.
  try {
    read_line(e, "", 0, 0, -1, T_TEXT);
    FAIL() << "the key script should have run out";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 4);
  }
}

TEST_F(LineEditorTest, KeyWaitingSeesOnlyKeysTypedAhead) {
  keys("a[Ahead]b");
  // The a is in the script but not marked as typed ahead, so nothing is waiting yet. Looking does
  // not use a key up, which is why b is seen twice.
  EXPECT_EQ(key_waiting(e), 0);
  EXPECT_EQ(read_key(e), 'a');
  EXPECT_EQ(key_waiting(e), 'b');
  EXPECT_EQ(key_waiting(e), 'b');
  EXPECT_EQ(read_key(e), 'b');
}

TEST_F(LineEditorTest, BreakIsEscForTheNextKeyRead) {
  keys("[Break]x");
  EXPECT_EQ(key_waiting(e), KEY_ESC);
  EXPECT_EQ(key_waiting(e), KEY_ESC);
  // This read uses up the break; x is not typed ahead, so nothing is waiting after it.
  EXPECT_EQ(read_key(e), KEY_ESC);
  EXPECT_EQ(key_waiting(e), 0);
  EXPECT_EQ(read_key(e), 'x');
}

}  // namespace
}  // namespace zent::testing_console
