// The help of the form screens: the help window that F10 opens over a form (texts from the
// message file), the help line of key hints that Shift-F10 cycles, and the status line.
#pragma once
#include <optional>
#include <string_view>

namespace zent {

struct Engine;
struct FormDef;

constexpr int kHelpTopicEdit = 13;   // the fields under EDIT
constexpr int kHelpTopicEnter = 14;  // the fields under ENTER
constexpr int kHelpLineTexts = 3;
constexpr int kHelpLineRow = 23;     // the second-last screen line
constexpr int kStatusLineRow = 24;   // the last screen line
constexpr int kStatusChangedCol = 67;

// Topic 1-12 is the menu item of that number; 13 and 14 the fields of EDIT and ENTER.
struct HelpTopic {
  std::string_view word;  // the window's title
  int first = 0, last = 0;  // its help lines (from 1)
};
std::optional<HelpTopic> help_topic(int topic);

// The help line's text i (0-2) and the one Shift-F10 shows after it.
std::string_view help_line_text(int i);
inline int next_help_line_text(int i) { return (i + 1) % kHelpLineTexts; }

// The help line (text i, or `text` itself for the second form) on the second-last line, in
// the form's header background with white text (dark grey on a white background). Nothing
// unless the form shows its status lines.
void draw_form_help_line(Engine& e, const FormDef& f, int text_index);
void draw_form_help_line_text(Engine& e, const FormDef& f, std::string_view text);

// What the status line shows; the names are cut to the room before the next label.
struct FormStatus {
  std::string_view form, table, field;  // field: empty when no field is current
  int page = 1;                         // from 1
  bool changed = false;                 // "Changed", from a change until the next field
};
// The status line in reverse colours on the last line; nothing unless the form shows its
// status lines.
void draw_form_status_line(Engine& e, const FormDef& f, const FormStatus& s);

// Help topic `topic` in a full-width window from line 3 down, its word in the top frame,
// until [ESC]; the screen under it (help line included) is then put back. Nothing without a
// message file or for a topic outside 1-14.
void show_form_help(Engine& e, const FormDef& f, int topic);
// The window of show_form_help alone, left on the screen; false when it shows nothing.
bool draw_form_help(Engine& e, const FormDef& f, int topic);

}  // namespace zent
