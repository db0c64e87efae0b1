// The field editor shared by the forms and the table editor: edits the text of one field
// inside its rectangle (the text runs on from the end of one line to the start of the next),
// with a window that scrolls when the text is longer than the rectangle, and reads the
// finished text as a value of the field's type.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "values/value.h"

namespace zent {

struct Engine;
struct PromptLine;

constexpr size_t kMaxFieldText = 4092;

// The rectangle on the screen: top-left cell (0-based) and size. Drawing clips it to the screen.
struct FieldBox {
  int top = 0, left = 0;
  int width = 1, lines = 1;
};

enum class EditMode {
  Form,  // F2, Shift-F2, Home, End, Ctrl-Left and Ctrl-Right edit the text
  Grid,  // the table editor: those keys end editing and are handled by the grid
};

struct FieldEditSpec {
  FieldBox box;
  int type = T_TEXT;          // the field's data type 1..8
  size_t max_len = 0;         // see field_max_length; raised to the start text's length
  uint8_t attr = 0x07;        // the field's colours (REVERSE exchanges them while editing)
  bool can_change = true;     // false: every key that would change the text sounds the bell
  EditMode mode = EditMode::Form;
  // Called with true when the text starts to differ from the start text, false when it is
  // equal again (the table editor's "Update" mark).
  std::function<void(bool differs)> on_differs;
};

// How editing ended.
enum class FieldOutcome {
  Unchanged,  // the text is the start text: nothing to store
  Changed,    // `value` holds the value read from the changed text
  Reset,      // F5: the stored value stays (the caller shows it again)
  Refused,    // Esc right after the type error: nothing stored
};

struct FieldEditResult {
  uint16_t key = 0;               // the key that ended editing (KEY_RIGHT after AUTOSKIP)
  FieldOutcome outcome = FieldOutcome::Unchanged;
  std::vector<uint8_t> value;     // Changed: the type word and the payload
  std::string text;               // the text as it stood at the end
  ValueRef ref() { return value.size() >= 2 ? value.data() + 2 : nullptr; }
};

// What a field holds, for its maximum length.
struct FieldTarget {
  int type = T_TEXT;
  bool variable = false;      // a variable field (TEXT and NOTE: 4092)
  int column_length = 0;      // a TEXT column: its defined length
  size_t note_room = 0;       // a NOTE column: what its row can still take up to 4096 bytes
};
// The maximum text length: TEXT column its length, NOTE column its room, TEXT or NOTE
// variable 4092, any other type the field's width; never above 4092, and on a form field
// one line high never above its width. At least 1.
size_t field_max_length(const FieldTarget& t, const FieldBox& box, EditMode mode);

// The text the editor starts with for a value: its display text without blank fill; a null
// value as the null text, or as nothing when `null_as_blanks` (ENTER).
std::string field_start_text(Engine& e, const uint8_t* value, bool null_as_blanks);

// Reads a field's text as a value of `type` into `out` (type word and payload): an empty
// text, or one of at most 4 characters equal to the null text, is null; TEXT and NOTE take
// the text itself (trailing blanks cut); in a TIME field one or two characters are that hour;
// the rest follows the type's input reader. False when the text does not read.
bool read_field_value(Engine& e, std::string_view text, int type, std::vector<uint8_t>& out);

// "-ERROR- Field should be Valid " + type word + " type, [F5] reset".
std::string field_type_error(int type);

// Draws the visible part of a text in the rectangle (blanks after its end), from character
// `offset` of the text, at most `cells` cells (0: the whole rectangle).
void draw_field_text(Engine& e, const FieldBox& box, std::string_view text, size_t offset, uint8_t attr,
                     size_t cells = 0);

// Edits the field until a key ends editing. The text starts as `start` with the cursor at its
// start and the window unscrolled. A changed text that does not read as the field's type shows
// the type error on `prompt` with a bell and editing goes on (the next key other than Esc draws
// the prompt again; Esc leaves with Refused, F5 with Reset). At the end the text is drawn once
// more in the field's own colours.
FieldEditResult edit_field(Engine& e, const FieldEditSpec& spec, std::string_view start, const PromptLine& prompt);

}  // namespace zent
