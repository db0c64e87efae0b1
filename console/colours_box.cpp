// Colours by name and the double-line box.
#include <cctype>

#include "console/console.h"
#include "console/screen_internal.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"

namespace zent {

namespace {

// The position is the colour's number, and the first 8 can also be backgrounds. The names must
// stay in capitals, as colour_matches raises just the typed letters.
constexpr const char* kColourNames[16] = {
    "BLACK",       "BLUE",       "GREEN",       "CYAN",      "RED",         "MAGENTA",
    "BROWN",       "GRAY",       "LIGHT BLACK", "LIGHT BLUE", "LIGHT GREEN", "LIGHT CYAN",
    "LIGHT RED",   "LIGHT MAGENTA", "YELLOW",   "WHITE"};

// Letter by letter, case ignored, a run of blanks matching a run of blanks, until either ends.
bool colour_matches(std::string_view name, std::string_view colour) {
  size_t i = 0, j = 0;
  while (i < name.size() && j < colour.size()) {
    if (name[i] == ' ' && colour[j] == ' ') {
      while (i < name.size() && name[i] == ' ') ++i;
      while (j < colour.size() && colour[j] == ' ') ++j;
      continue;
    }
    if (std::toupper(uint8_t(name[i])) != colour[j]) return false;
    ++i;
    ++j;
  }
  // Reaching the end of either text is a match, so abbreviations work and the first fit in the
  // table wins: BL gives BLACK, BLU gives BLUE, and an empty name gives BLACK.
  return true;
}

}  // namespace

int colour_by_name(std::string_view name, int count) {
  for (int k = 0; k < count && k < 16; ++k)
    if (colour_matches(name, kColourNames[k])) return k;
  return -1;
}

int set_colour(Engine& e, int which, std::string_view name) {
  Console& c = e.console;
  // A monochrome console accepts the command without looking at the name.
  if (c.mono) return 0;
  if (which != 1 && which != 2) return -1;
  const int k = colour_by_name(name, which == 1 ? 16 : 8);
  if (k < 0) {
    set_error(e, kMsgUnknownColour);
    return -1;
  }
  const int fg = which == 1 ? k : c.fg;
  const int bg = which == 2 ? k : c.bg;
  // The new pair is tested before anything is stored, so a refused colour leaves the old ones in
  // place.
  if (fg == bg) {
    set_error(e, kMsgSameColours);
    return -1;
  }
  c.fg = fg;
  c.bg = bg;
  // Background in the high four bits, foreground in the low: YELLOW (14) on BLUE (1) is 1 * 16 +
  // 14 = 30.
  c.attr = uint8_t(bg * 16 + fg);
  // Cells are pairs of character and attribute, so the odd bytes recolour what is already on the
  // screen.
  for (size_t i = 1; i < c.cells.size(); i += 2) c.cells[i] = c.attr;
  c.dirty = true;
  return 0;
}

void draw_box(Engine& e, std::string_view title, int left, int top, int right, int bottom) {
  const int w = right - left + 1;
  // Both edges are inclusive, and a box needs two columns for its sides.
  if (w < 2 || bottom < top) return;
  auto line = [&](int row, uint8_t first, uint8_t fill, uint8_t last) {
    std::string s(static_cast<size_t>(w), static_cast<char>(fill));
    s.front() = char(first);
    s.back() = char(last);
    return s;
  };
  auto draw = [&](int row, const std::string& s) {
    set_cursor(e, row, left);
    Console& c = e.console;
    // The bottom-right cell of the screen is stored without the line feed that would scroll.
    if (c.screen_on && row == kLastRow && right == kLastCol && left >= 0) {
      put_count(e, s, s.size() - 1);
      uint8_t* p = cell(c, kLastRow, kLastCol);
      p[0] = uint8_t(s.back());
      p[1] = c.attr;
      c.dirty = true;
      return;
    }
    put_count(e, s, s.size());
  };
  std::string top_line = line(top, 0xC9, 0xCD, 0xBB);
  // Centres the title: width 20 and 5 letters start at 10 - 2 = 8. A title too long starts below 0
  // and loses letters at both ends, since the corners are kept.
  const int start = w / 2 - int(title.size()) / 2;
  for (int i = 0; i < int(title.size()); ++i) {
    const int pos = start + i;
    if (pos >= 1 && pos <= w - 2) top_line[size_t(pos)] = title[size_t(i)];
  }
  draw(top, top_line);
  const std::string middle = line(0, 0xBA, ' ', 0xBA);
  for (int r = top + 1; r < bottom; ++r) draw(r, middle);
  // A box one row high consists of its top line alone.
  if (bottom > top) draw(bottom, line(bottom, 0xC8, 0xCD, 0xBC));
}

}  // namespace zent
