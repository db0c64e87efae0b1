// The field editor: its keys on a field's text, the window of a narrow field, the reading of
// the text as a value and the type error.
#include "screens/field_editor.h"

#include <gtest/gtest.h>

#include "console/keys.h"
#include "screens/prompt_line.h"
#include "tests/support/console_fixture.h"
#include "values/value_store.h"

namespace zent {
namespace {

// Extended keys are 16-bit codes with the scan code in the high byte and zero in the low byte. The
// case table writes F9 (0x4300), Shift-F2 (0x5500) and Ctrl-Right (0x7400) in the same form.
constexpr uint16_t kF2 = 0x3C00, kF5 = 0x3F00, kTab = KEY_TAB;

// Runs the editor on a scripted console: each test builds a spec, plays keys through edit() and
// checks the returned result together with the screen rows and the bell count.
class FieldEditor : public testing_console::ConsoleTest {
 protected:
  PromptLine prompt;

  // The script has to be queued before edit_field runs, since the editor takes its keys from it.
  // The prompt is set anew each time, so an error message left on row 0 by an earlier edit does
  // not carry over.
  FieldEditResult edit(const FieldEditSpec& spec, std::string_view start, std::string_view script) {
    keys(script);
    prompt_set(e, prompt, "Press [ESC] when done");
    return edit_field(e, spec, start, prompt);
  }
  // The box starts at row 5, column 10, which is why the window tests read row(5) from column 10
  // onwards.
  static FieldEditSpec spec(int width, size_t max_len, int type = T_TEXT, int lines = 1) {
    FieldEditSpec s;
    s.box = FieldBox{5, 10, width, lines};
    s.type = type;
    s.max_len = max_len;
    return s;
  }
};

// One run of the editor: the starting state, the keys, and what must come back. The last two
// members have defaults, so only grid and read-only cases spell them out.
struct KeyCase {
  const char* what;
  const char* start;
  size_t max_len;
  const char* script;
  bool autoskip;
  // The key that ended the editing. With AUTOSKIP it can be one that was never pressed: filling
  // the last position by typing reports KEY_RIGHT.
  uint16_t key;
  FieldOutcome outcome;
  const char* text;
  uint32_t bells;
  EditMode mode = EditMode::Form;
  bool can_change = true;
};

TEST_F(FieldEditor, KeysOnTheText) {
  const FieldOutcome C = FieldOutcome::Changed, U = FieldOutcome::Unchanged;
  // Cursor positions count from 0. In "AB" three Rights lead to position 3, so Z lands there and
  // position 2 becomes a blank: "AB Z". In the read-only case seven keys precede [Tab] but only
  // five bells are expected, so two of them are silent. A Reset still returns the edited text, so
  // callers must go by the outcome and not by the text.
  const KeyCase cases[] = {
      {"typing overwrites", "ABCDE", 10, "xy[Enter]", false, KEY_ENTER, C, "xyCDE", 0},
      {"blanks fill a gap after the end", "AB", 10, "[Right][Right][Right]Z[Enter]", false, KEY_ENTER, C, "AB Z", 0},
      {"Ins opens a blank", "ABCD", 10, "[Right][Ins][Enter]", false, KEY_ENTER, C, "A BCD", 0},
      {"Ins at the maximum drops the last", "ABCD", 4, "[Ins][Enter]", false, KEY_ENTER, C, " ABC", 0},
      {"Ins after the end does nothing", "AB", 10, "[End][Right][Ins][Tab]", false, kTab, U, "AB", 0},
      {"Del", "ABCD", 10, "[Right][Del][Enter]", false, KEY_ENTER, C, "ACD", 0},
      {"Backspace", "ABCD", 10, "[Right][Right][Bksp][Enter]", false, KEY_ENTER, C, "ACD", 0},
      {"Backspace at the start never ends", "AB", 10, "[Bksp][Bksp]X[Enter]", false, KEY_ENTER, C, "XB", 0},
      {"F2 clears", "ABCD", 10, "[F2]X[Enter]", false, KEY_ENTER, C, "X", 0},
      {"Shift-F2 clears to the end", "ABCD", 10, "[Right][Right][Shift][F2][Enter]", false, KEY_ENTER, C, "AB", 0},
      {"Home and End", "ABCD", 10, "[End]X[Home]Y[Enter]", false, KEY_ENTER, C, "YBCDX", 0},
      {"Ctrl-Left and Ctrl-Right", "ABCD", 10, "[Ctrl][Right]X[Ctrl][Left]Y[Enter]", false, KEY_ENTER, C, "YBCDX", 0},
      {"typing at the maximum rings", "", 3, "ABCD[Enter]", false, KEY_ENTER, C, "ABC", 1},
      {"AUTOSKIP ends on the last position", "", 3, "ABC", true, KEY_RIGHT, C, "ABC", 0},
      {"Right at the maximum stays", "AB", 2, "[Right][Right][Right]C[Tab]", false, kTab, U, "AB", 1},
      {"Right at the maximum with AUTOSKIP", "AB", 2, "[Right][Right][Right]", true, KEY_RIGHT, U, "AB", 0},
      {"Left at the start with AUTOSKIP", "AB", 5, "[Left]", true, KEY_LEFT, U, "AB", 0},
      {"Left at the start stays", "AB", 5, "[Left]X[Tab]", false, kTab, C, "XB", 0},
      {"F5 leaves unstored", "ABCD", 10, "X[F5]", false, kF5, FieldOutcome::Reset, "XBCD", 0},
      {"ending keys", "AB", 10, "[PgDn]", false, KEY_PGDN, U, "AB", 0},
      {"function keys end", "AB", 10, "[F9]", false, 0x4300, U, "AB", 0},
      {"a field that cannot change rings", "ABCD", 10, "X[Del][Ins][F2][Shift][F2][Right][Bksp][Tab]", false, kTab,
       U, "ABCD", 5, EditMode::Form, false},
      {"grid: Home ends", "ABCD", 10, "X[Home]", false, KEY_HOME, C, "XBCD", 0, EditMode::Grid},
      {"grid: F2 ends", "ABCD", 10, "[F2]", false, kF2, U, "ABCD", 0, EditMode::Grid},
      {"grid: Shift-F2 ends", "ABCD", 10, "[Shift][F2]", false, 0x5500, U, "ABCD", 0, EditMode::Grid},
      {"grid: Ctrl-Right ends", "ABCD", 10, "[Ctrl][Right]", false, 0x7400, U, "ABCD", 0, EditMode::Grid},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    // AUTOSKIP and the bell counter live in the engine, which all cases share; without setting
    // both here, one case would leak into the next.
    e.values.fmt.autoskip = c.autoskip;
    e.console.beeps = 0;
    FieldEditSpec s = spec(10, c.max_len);
    s.mode = c.mode;
    s.can_change = c.can_change;
    FieldEditResult r = edit(s, c.start, c.script);
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(e.console.beeps, c.bells);
    // The converted value is compared only for Changed; the text is checked for every outcome.
    if (r.outcome == FieldOutcome::Changed) {
      EXPECT_EQ(text_view(r.ref()), std::string_view(c.text));
    }
  }
}

// A stored text longer than a one-line field keeps its tail: only typing past it is refused.
TEST_F(FieldEditor, LongTextInANarrowFieldKeepsItsTail) {
  const FieldBox box{5, 10, 10, 1};
  // The column holds 30 characters but the box shows 10 x 1, and the smaller number wins.
  const size_t max = field_max_length(FieldTarget{T_TEXT, false, 30, 0}, box, EditMode::Form);
  EXPECT_EQ(max, 10u);
  FieldEditSpec s = spec(10, max);
  const std::string stored = "ABCDEFGHIJKLMNOPQRST";
  // The stored text has 20 characters, twice the maximum. Overwriting position 0 must not cut it
  // to 10.
  FieldEditResult r = edit(s, stored, "x[Enter]");
  EXPECT_EQ(r.text, "xBCDEFGHIJKLMNOPQRST");
  e.console.beeps = 0;
  r = edit(s, stored, "[End]Z[Enter]");
  EXPECT_EQ(r.outcome, FieldOutcome::Unchanged);
  EXPECT_EQ(e.console.beeps, 1u);
}

TEST_F(FieldEditor, MaximumLengths) {
  const FieldBox one{0, 0, 12, 1}, three{0, 0, 20, 3};
  // TEXT on a form is limited by both column length and box area: 30 against 12 x 1 gives 12, and
  // 30 against 20 x 3 = 60 gives 30.
  EXPECT_EQ(field_max_length({T_TEXT, false, 30, 0}, one, EditMode::Form), 12u);
  EXPECT_EQ(field_max_length({T_TEXT, false, 30, 0}, three, EditMode::Form), 30u);
  // In a grid the box does not limit the text: 120 characters are allowed in a box 12 wide.
  EXPECT_EQ(field_max_length({T_TEXT, false, 120, 0}, one, EditMode::Grid), 120u);
  // NOTE ignores the box area of 60. It takes 4092, or the smaller limit given as the last member:
  // 900 stays 900, while 9000 is held to 4092.
  EXPECT_EQ(field_max_length({T_NOTE, true, 0, 0}, three, EditMode::Form), 4092u);
  EXPECT_EQ(field_max_length({T_NOTE, false, 0, 900}, three, EditMode::Form), 900u);
  EXPECT_EQ(field_max_length({T_NOTE, false, 0, 9000}, three, EditMode::Form), 4092u);
  // An INTEGER gets the width of a single line, 20, even though the box has three.
  EXPECT_EQ(field_max_length({T_INTEGER, false, 0, 0}, three, EditMode::Form), 20u);
}

// The window of a narrow field scrolls by a character sideways and by a line downwards.
TEST_F(FieldEditor, WindowScrolls) {
  // on_differs runs when the first character is typed, before the field is drawn again: the
  // screen then shows the window as the moves left it.
  FieldEditSpec s = spec(5, 10);
  std::string seen;
  int cursor = -1;
  s.on_differs = [&](bool) {
    // The comma keeps both assignments under the if, so text and cursor come from the same, first
    // call.
    if (seen.empty()) seen = row(5).substr(10), cursor = e.console.cursor_col;
  };
  // Five Rights put the cursor on F, position 5, one beyond the five visible columns. The window
  // moves by one, and the cursor sits in its last column, 10 + 4 = 14.
  FieldEditResult r = edit(s, "ABCDEFGHIJ", "[Right][Right][Right][Right][Right]x[Enter]");
  EXPECT_EQ(seen, "BCDEF");
  EXPECT_EQ(cursor, 14);
  EXPECT_EQ(r.text, "ABCDExGHIJ");
  EXPECT_EQ(row(5).substr(10), "ABCDE");  // drawn unscrolled at the end

  // Lines: a 4 x 2 window over 12 characters; two Downs scroll by one line.
  FieldEditSpec m = spec(4, kMaxFieldText, T_NOTE, 2);
  seen.clear();
  m.on_differs = [&](bool) { seen = row(5).substr(10, 4) + "|" + row(6).substr(10, 4); };
  // Each Down advances by the box width of 4, so two lead from position 0 to 8, and the x replaces
  // I.
  r = edit(m, "ABCDEFGHIJKL", "[Down][Down]x[Enter]");
  EXPECT_EQ(seen, "EFGH|IJKL");  // drawn before the x: the window moved one line down
  EXPECT_EQ(r.text, "ABCDEFGHxJKL");
  EXPECT_EQ(e.console.cursor_row, 6);

  // Up on the first line of an unscrolled window, Down past the maximum: editing ends.
  r = edit(spec(4, 8, T_TEXT, 2), "ABCDEFGH", "[Up]");
  EXPECT_EQ(r.key, KEY_UP);
  // The first Down goes from position 0 to 4; the second would reach 8, the maximum, and so ends
  // the editing.
  r = edit(spec(4, 8, T_TEXT, 2), "ABCDEFGH", "[Down][Down]");
  EXPECT_EQ(r.key, KEY_DOWN);
}

TEST_F(FieldEditor, TypeErrorOnThePromptLine) {
  FieldEditSpec s = spec(10, 10, T_INTEGER);
  e.console.beeps = 0;
  // Esc right after the message leaves without storing.
  FieldEditResult r = edit(s, "12", "x[Enter][Esc]");
  EXPECT_EQ(r.outcome, FieldOutcome::Refused);
  EXPECT_EQ(row(0), "-ERROR- Field should be Valid INTEGER type, [F5] reset");
  EXPECT_EQ(e.console.beeps, 1u);
  // Another key draws the prompt again and editing goes on.
  r = edit(s, "12", "x[Enter][Home]5[Enter]");
  EXPECT_EQ(r.outcome, FieldOutcome::Changed);
  EXPECT_EQ(rd32s(r.ref()), 52);
  EXPECT_EQ(row(0), "Press [ESC] when done");
  // F5 leaves and the stored value stays.
  r = edit(spec(10, 10, T_DATE), "", "99/99/99[Tab][F5]");
  EXPECT_EQ(r.outcome, FieldOutcome::Reset);
  EXPECT_EQ(field_type_error(T_CURRENCY), "-ERROR- Field should be Valid CURRENCY type, [F5] reset");
}

TEST_F(FieldEditor, TextReadAsAValue) {
  struct Case {
    int type;
    const char* text;
    bool reads;
    bool null;
    int32_t number;  // INTEGER and TIME payloads
  };
  // Empty text, blanks and "-0-" all read as null, even for TEXT in the case of "-0-". A lone
  // number as TIME counts hours: 9 gives 9 x 3600 = 32400, and 24 is out of range. 10:30:00 is
  // 36000 + 1800 = 37800.
  const Case cases[] = {
      {T_INTEGER, "42", true, false, 42},     {T_INTEGER, " 42  ", true, false, 42},
      {T_INTEGER, "4x", false, false, 0},     {T_INTEGER, "", true, true, 0},
      {T_INTEGER, "   ", true, true, 0},      {T_INTEGER, "-0-", true, true, 0},
      {T_TIME, "9", true, false, 9 * 3600},   {T_TIME, "23", true, false, 23 * 3600},
      {T_TIME, "24", false, false, 0},        {T_TIME, "10:30:00", true, false, 37800},
      {T_DATE, "13/45/20", false, false, 0},  {T_TEXT, "-0-", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " as type " + std::to_string(c.type));
    std::vector<uint8_t> v;
    ASSERT_EQ(read_field_value(e, c.text, c.type, v), c.reads);
    if (!c.reads) continue;
    // A value starts with its 16-bit type, and the payload follows at offset 2. The null test and
    // the number reader take the payload, hence the + 2.
    ASSERT_EQ(rd16s(v.data()), c.type);
    EXPECT_EQ(is_null(v.data() + 2), c.null);
    if (!c.null && (c.type == T_INTEGER || c.type == T_TIME)) {
      EXPECT_EQ(rd32s(v.data() + 2), c.number);
    }
  }
  std::vector<uint8_t> v;
  // Trailing blanks are cut when TEXT is read.
  ASSERT_TRUE(read_field_value(e, "abc  ", T_TEXT, v));
  EXPECT_EQ(text_view(v.data() + 2), "abc");
}

TEST_F(FieldEditor, StartTextOfNull) {
  std::vector<uint8_t> v;
  ASSERT_TRUE(read_field_value(e, "", T_INTEGER, v));
  // The flag decides how a null starts out in the editor: as the visible "-0-" or as an empty
  // field. Both texts read back as null.
  EXPECT_EQ(field_start_text(e, v.data() + 2, false), "-0-");
  EXPECT_EQ(field_start_text(e, v.data() + 2, true), "");
  ASSERT_TRUE(read_field_value(e, "7", T_INTEGER, v));
  EXPECT_EQ(field_start_text(e, v.data() + 2, false), "7");
}

}  // namespace
}  // namespace zent
