/*
 * Draws the help window, the key-hint line and the status line of a form straight into the
 * console's cell buffer. show_form_help saves the screen, has draw_form_help paint the window and
 * a closing hint, waits for Esc and lets the saved copy restore everything. The hint and status
 * lines are drawn only for forms whose options ask for them, while the help window appears either
 * way.
 */
#include "screens/form_help.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/console.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "screens/form_def.h"

namespace zent {

namespace {

constexpr uint8_t kReverse = 0x70;
constexpr int kWhite = 15, kDarkGrey = 8;
constexpr std::string_view kHelpDone = "Press [ESC] When done";

// The order must match the topic numbers, as help_topic indexes with topic - 1. The longest topic
// has 18 lines, which puts the bottom frame on row 22, just above the help line; a longer one
// would run into that line.
constexpr std::array<HelpTopic, 14> kTopics = {{
    {"Add new", 1, 2},    {"Edit", 3, 4},       {"Delete", 5, 7},     {"Save", 8, 11},
    {"Reset", 12, 15},    {"Previous", 16, 19}, {"Next", 20, 23},     {"Quit", 24, 25},
    {"Add", 26, 27},      {"Duplicate", 28, 33}, {"Edit again", 34, 35}, {"Discard", 36, 39},
    {"EDIT", 40, 57},     {"ENTER", 58, 70},
}};

// Text into the screen cells in one attribute, clipped to the screen; no cursor move.
void put_cells(Engine& e, int row, int col, std::string_view text, uint8_t attr) {
  Console& c = e.console;
  if (row < 0 || row > kLastRow) return;
  for (size_t i = 0; i < text.size(); ++i) {
    const int at = col + int(i);
    if (at < 0) continue;
    if (at > kLastCol) break;
    // Each cell is two bytes, the character and then its attribute.
    uint8_t* cell = c.cells.data() + size_t(row * kScreenCols + at) * 2;
    cell[0] = uint8_t(text[i]);
    cell[1] = attr;
  }
  c.dirty = true;
}

// `text` left in a field of `width` cells.
std::string fitted(std::string_view text, size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

uint8_t help_line_attr(const Engine& e, const FormDef& f) {
  if (e.console.mono) return kReverse;
  const int bg = f.bg >= 0 && f.bg <= 15 ? f.bg : e.console.bg;
  const int fg = bg == kWhite ? kDarkGrey : kWhite;
  // The mask keeps only the low three background bits, so background 9 is drawn as 1 and gives
  // 0x1F, and white gives 0x78.
  return uint8_t(((bg & 7) << 4) | fg);
}

// Copies the cells, positions and attribute on construction and puts them back on destruction, so
// the screen returns on every way out of the scope.
struct SavedScreen {
  explicit SavedScreen(Console& c)
      : c_(c), cells_(c.cells), row_(c.row), col_(c.col), cursor_row_(c.cursor_row), cursor_col_(c.cursor_col),
        attr_(c.attr) {}
  ~SavedScreen() {
    c_.cells = cells_;
    c_.row = row_;
    c_.col = col_;
    c_.cursor_row = cursor_row_;
    c_.cursor_col = cursor_col_;
    c_.attr = attr_;
    c_.dirty = true;
  }
  SavedScreen(const SavedScreen&) = delete;
  SavedScreen& operator=(const SavedScreen&) = delete;

 private:
  Console& c_;
  decltype(Console::cells) cells_;
  int row_, col_, cursor_row_, cursor_col_;
  uint8_t attr_;
};

}  // namespace

std::optional<HelpTopic> help_topic(int topic) {
  if (topic < 1 || topic > int(kTopics.size())) return std::nullopt;
  return kTopics[size_t(topic - 1)];
}

std::string_view help_line_text(int i) {
  static constexpr std::string_view kTexts[kHelpLineTexts] = {
      "[ESC] Done   [F2] Clear field   [Shift-F2] Clear to end   [Shift-F10] More",
      "[F5] Reset field   [F7] Prev row   [F8] Next row   [Shift-F10] More",
      "[F9] Next table   [F10] Help   [Shift-F10] More",
  };
  return kTexts[size_t(std::clamp(i, 0, kHelpLineTexts - 1))];
}

void draw_form_help_line_text(Engine& e, const FormDef& f, std::string_view text) {
  if (!f.shows_status_lines()) return;
  put_cells(e, kHelpLineRow, 0, fitted(text, size_t(kScreenCols)), help_line_attr(e, f));
}

void draw_form_help_line(Engine& e, const FormDef& f, int text_index) {
  draw_form_help_line_text(e, f, help_line_text(text_index));
}

void draw_form_status_line(Engine& e, const FormDef& f, const FormStatus& s) {
  if (!f.shows_status_lines()) return;
  std::string line(size_t(kScreenCols), ' ');
  // Each replacement is exactly as long as the room it covers, so the line stays 80 cells wide and
  // later columns do not shift. A form name takes columns 6 to 15, and column 16 stays blank
  // before the next label.
  auto place = [&](size_t col, std::string_view text, size_t room) { line.replace(col, room, fitted(text, room)); };
  place(0, "Form: ", 6);
  place(6, s.form, 10);
  place(17, "Table: ", 7);
  place(24, s.table, 10);
  place(35, "Field: ", 7);
  place(42, s.field, 10);
  place(53, "Page: ", 6);
  place(59, std::to_string(s.page), 7);
  if (s.changed) place(size_t(kStatusChangedCol), "Changed", 7);
  put_cells(e, kStatusLineRow, 0, line, kReverse);
}

bool draw_form_help(Engine& e, const FormDef& f, int topic) {
  const std::optional<HelpTopic> t = help_topic(topic);
  if (!t || !e.messages.present) return false;
  const int lines = t->last - t->first + 1;
  const int top = 3, bottom = 4 + lines;
  {
    ScreenOnly screen_only(e);
    draw_box(e, t->word, 0, top, kLastCol, std::min(bottom, kLastRow));
  }
  const size_t width = size_t(kScreenCols - 2);
  for (int i = 0; i < lines && top + 1 + i < bottom && top + 1 + i <= kLastRow; ++i) {
    std::string text;
    help_record(e.messages, t->first + i, text);
    put_cells(e, top + 1 + i, 1, fitted(text, width), e.console.attr);
  }
  draw_form_help_line_text(e, f, kHelpDone);
  return true;
}

void show_form_help(Engine& e, const FormDef& f, int topic) {
  // Tested before the wait: if no window could be drawn, the loop below would still hold the user
  // until Esc.
  if (!help_topic(topic) || !e.messages.present) return;
  SavedScreen saved(e.console);
  draw_form_help(e, f, topic);
  while (read_key(e) != KEY_ESC) {
  }
}

}  // namespace zent
