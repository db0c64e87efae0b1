// The screen model: cells, cursor, line feed and scrolling, clearing, the dump.
#include <algorithm>

#include "console/console.h"
#include "console/cp437.h"
#include "console/screen_internal.h"
#include "engine/engine.h"

namespace zent {

// Cells lie row by row, two bytes each: the character, then its attribute. With 80 columns, row 2,
// column 5 starts at byte (160 + 5) * 2 = 330. Nothing is checked here, so callers must pass a
// position on the screen.
uint8_t* cell(Console& c, int row, int col) { return &c.cells[size_t(row * kScreenCols + col) * 2]; }
const uint8_t* cell(const Console& c, int row, int col) {
  return &c.cells[size_t(row * kScreenCols + col) * 2];
}

// Both ends are included, and a `from` above `to` changes no cell.
void fill_rows(Console& c, int from, int to, uint8_t attr) {
  for (int r = from; r <= to; ++r)
    for (int k = 0; k < kScreenCols; ++k) {
      uint8_t* p = cell(c, r, k);
      p[0] = ' ';
      p[1] = attr;
    }
  c.dirty = true;
}

// Moves down one row and keeps the column. On the last row the contents move up instead, the top
// row is lost, and the new bottom row takes the current attribute.
void screen_line_feed(Console& c) {
  if (c.row < kLastRow) {
    ++c.row;
    return;
  }
  std::copy(c.cells.begin() + kScreenCols * 2, c.cells.end(), c.cells.begin());
  fill_rows(c, kLastRow, kLastRow, c.attr);
}

// Advances only the write position (row, col). The displayed cursor (cursor_row, cursor_col) stays
// behind until screen_new_line or screen_set_cursor brings the two together.
void screen_put(Console& c, uint8_t ch) {
  uint8_t* p = cell(c, c.row, c.col);
  p[0] = ch;
  p[1] = c.attr;
  c.dirty = true;
  if (c.col == kLastCol) {
    c.col = 0;
    screen_line_feed(c);
  } else {
    ++c.col;
  }
}

void screen_new_line(Console& c) {
  c.col = 0;
  screen_line_feed(c);
  c.cursor_row = c.row;
  c.cursor_col = 0;
  c.dirty = true;
}

void screen_set_cursor(Console& c, int row, int col) {
  c.row = c.cursor_row = std::clamp(row, 0, kLastRow);
  c.col = c.cursor_col = std::clamp(col, 0, kLastCol);
  c.dirty = true;
}

void set_cursor(Engine& e, int row, int col) { screen_set_cursor(e.console, row, col); }

void clear_screen(Engine& e) {
  Console& c = e.console;
  fill_rows(c, 0, kLastRow, c.attr);
  screen_set_cursor(c, 0, 0);
}

// Clamps before swapping, so limits in either order work and rows outside the screen are pulled to
// its edge. The cursor does not move.
void clear_rows(Engine& e, int from, int to) {
  Console& c = e.console;
  from = std::clamp(from, 0, kLastRow);
  to = std::clamp(to, 0, kLastRow);
  if (from > to) std::swap(from, to);
  fill_rows(c, from, to, c.attr);
}

// Pretends to be on the last row so that screen_line_feed takes its scrolling branch, then puts
// the write row back.
void scroll_up(Engine& e) {
  Console& c = e.console;
  const int keep = c.row;
  c.row = kLastRow;
  screen_line_feed(c);
  c.row = keep;
}

// Replaces characters only: the attributes and the write position stay, while the displayed cursor
// moves behind the text. Text running past the last cell is dropped.
void screen_write_at(Engine& e, int row, int col, std::string_view text) {
  Console& c = e.console;
  row = std::clamp(row, 0, kLastRow);
  col = std::clamp(col, 0, kLastCol);
  for (char ch : text) {
    if (row > kLastRow) break;
    cell(c, row, col)[0] = uint8_t(ch);
    if (++col > kLastCol) {
      col = 0;
      ++row;
    }
  }
  // After the very last cell is filled, row is one past the screen, so the cursor is held in the
  // bottom right corner.
  c.cursor_row = std::min(row, kLastRow);
  c.cursor_col = row > kLastRow ? kLastCol : col;
  c.dirty = true;
}

std::string screen_row(const Console& c, int row) {
  std::string s(kScreenCols, ' ');
  for (int k = 0; k < kScreenCols; ++k) s[size_t(k)] = char(cell(c, row, k)[0]);
  return s;
}

// Drops trailing blanks and zero bytes from each row but keeps the row itself, so a blank screen
// gives kScreenRows empty lines.
std::string screen_text(const Console& c) {
  std::string out;
  for (int r = 0; r < kScreenRows; ++r) {
    std::string row = screen_row(c, r);
    size_t end = row.size();
    while (end > 0 && (row[end - 1] == ' ' || row[end - 1] == '\0')) --end;
    row.resize(end);
    out += cp437_to_utf8(row);
    out += '\n';
  }
  return out;
}

}  // namespace zent
