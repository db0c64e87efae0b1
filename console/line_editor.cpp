// The line editor: typed input in a field of one screen line.
#include <algorithm>
#include <array>

#include "console/console.h"
#include "console/screen_internal.h"
#include "engine/engine.h"
#include "values/value.h"

namespace zent {

namespace {

// The non-character keys the editor refuses with a beep, in their stored order (the ones it
// handles itself come first in the list and are taken before the test).
constexpr std::array<uint16_t, 37> kRefused = {
    0x011B, 0x0F09, 0x0F00, 0x1C0D, 0x4700, 0x4900, 0x4F00, 0x5100, 0x4800, 0x4B00,
    0x4D00, 0x5000, 0x7300, 0x7400, 0x0E08, 0x5200, 0x5300, 0x3B00, 0x3C00, 0x3D00,
    0x3E00, 0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400, 0x5400, 0x5500, 0x5600,
    0x5700, 0x5800, 0x5900, 0x5A00, 0x5B00, 0x5C00, 0x5D00};

// Tab is the code for which the list matters: the other entries that reach this test have low byte
// 0 and would be refused anyway.
bool refused(uint16_t k) { return std::find(kRefused.begin(), kRefused.end(), k) != kRefused.end(); }

// The field being edited. buf always holds len characters, padded with blanks, and 0 <= pos <=
// extent <= len, where extent is the end of the text the cursor may move over.
struct Field {
  Console& c;
  int row, col, len;
  std::string buf;
  int pos = 0, extent = 0;

  void show(int from) {
    for (int i = from; i < len; ++i) {
      uint8_t* p = cell(c, row, col + i);
      p[0] = uint8_t(buf[size_t(i)]);
      p[1] = c.attr;
    }
    c.dirty = true;
  }
  void place_cursor() {
    c.cursor_row = c.row = row;
    // With pos at len the cursor can fall off the line: column 70 plus 10 is 80, held at 79.
    c.cursor_col = c.col = std::min(col + pos, kLastCol);
    c.dirty = true;
  }
};

}  // namespace

std::string read_line(Engine& e, std::string_view prompt, int row, int col, int max_len,
                      int wanted_type) {
  Console& c = e.console;
  if (row >= 0 && row <= kLastRow && col >= 0 && col <= kLastCol) set_cursor(e, row, col);
  // The prompt goes to whichever channels are on, whereas the typed text is written to the screen
  // cells alone.
  put_text(e, prompt);
  c.cursor_row = c.row;
  c.cursor_col = c.col;

  const bool single = max_len == 0 && (wanted_type == 0 || wanted_type == T_TEXT || wanted_type == T_NOTE);
  if (single) {
    std::string result;
    for (;;) {
      const uint16_t k = read_key(e);
      const std::string name = special_key_name(k);
      if (!name.empty()) {
        // [ESC] is no exception in this mode: it returns its name and a blank, not an empty
        // string.
        result = name + " ";
        break;
      }
      if ((k & 0xFF) == 0) {  // an extended key outside the table has no character to give
        beep(e);
        continue;
      }
      result = std::string(1, char(k & 0xFF));
      ScreenOnly only(e);
      put_char(e, uint8_t(k & 0xFF));
      break;
    }
    ScreenOnly only(e);
    new_line(e);
    return result;
  }

  Field f{c, c.row, c.col, kScreenCols - c.col, {}};
  // A max_len of 0 that did not select the single-key mode leaves the full width, as a negative
  // one does.
  if (max_len >= 1) f.len = std::min(f.len, max_len);
  f.buf.assign(size_t(f.len), ' ');
  f.place_cursor();
  int length = 0;
  for (;;) {
    const uint16_t k = read_key(e);
    if (k == KEY_ENTER) {
      // Enter takes the text left of the cursor: "abc", one Left, then Enter returns "ab".
      length = f.pos;
      break;
    }
    if (k == KEY_ESC) {
      length = 0;
      break;
    }
    if (k == KEY_BKSP) {
      if (f.pos > 0) {
        --f.pos;
        f.buf[size_t(f.pos)] = ' ';
        // Backspace blanks the character without closing the gap, so the text gets shorter only
        // when its last character goes.
        if (f.extent == f.pos + 1) f.extent = f.pos;
        f.show(f.pos);
      }
    } else if (k == KEY_LEFT) {
      if (f.pos > 0) --f.pos;
    } else if (k == KEY_RIGHT) {
      if (f.pos < f.extent) ++f.pos;
    } else if (k == KEY_INS) {
      if (f.pos < f.len) {
        f.buf.insert(size_t(f.pos), 1, ' ');
        // Restores the fixed length; the character pushed past the field's end is lost.
        f.buf.resize(size_t(f.len));
        if (f.pos < f.extent) f.extent = std::min(f.extent + 1, f.len);
        f.show(f.pos);
      }
    } else if (k == KEY_DEL) {
      if (f.pos < f.len) {
        f.buf.erase(size_t(f.pos), 1);
        f.buf.push_back(' ');
        if (f.pos < f.extent) --f.extent;
        f.show(f.pos);
      }
    } else if (refused(k) || (k & 0xFF) == 0) {
      // Extended keys outside the list have no character either: refused the same way.
      beep(e);
    } else if (f.pos >= f.len) {
      beep(e);
    } else {
      f.buf[size_t(f.pos)] = char(k & 0xFF);
      f.show(f.pos);
      ++f.pos;
      f.extent = std::max(f.extent, f.pos);
    }
    f.place_cursor();
  }
  // Must live until after new_line, so that the line end stays out of the printer and the file.
  ScreenOnly only(e);
  new_line(e);
  return f.buf.substr(0, size_t(length));
}

}  // namespace zent
