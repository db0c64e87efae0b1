// Placing a value in an item's area of an output line: the value in the display format of
// its type, numbers at the area's right edge and everything else at its left edge, the null
// text, the one-line overflow forms and the breaking of texts into continuation lines.
// Reports place their layout items with it, the row display its columns.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct Engine;

struct ItemArea {
  int width = 0;           // positions of the area
  // 1: one line, the value cut to the width (an INTEGER shows "*" and its last digits, a
  // DATE or TIME "*" across the area); 0: a text takes as many lines as it needs, up to
  // max_lines; n above 1: at most n lines.
  int line_count = 1;
  int indent = 0;          // the first line starts this far into the area and is that much shorter
  bool star_fill = false;  // CURRENCY: "*" in every position in front of the amount
  int decimals = -1;       // REAL and DOUBLE: decimals printed; -1 the standard number format
  int max_lines = 160;     // the limit of line count 0
};

// The area's lines holding the value, each exactly `width` characters (the first one
// starting with the indent's blanks); at least one line. Only TEXT and NOTE values take
// more than one line; every other type keeps to the one-line forms whatever the line count.
std::vector<std::string> place_item(Engine& e, const uint8_t* ref, const ItemArea& area);

// The same for a text already in its display form: `right` aligns it at the right edge
// when it fits; `breakable` lets it take continuation lines as the line count says.
std::vector<std::string> place_text(std::string_view text, bool right, bool breakable,
                                    const ItemArea& area);

// Breaks a text (trailing blanks cut first) into lines of at most `first_width` characters
// for the first and `width` for the others, at most max_lines of them (0: no limit).
// A line that would end inside a word ends instead after the last blank before the limit
// when that blank is at least the line's fourth character; a continuation starts after its
// leading blanks. Lines keep their trailing blanks.
std::vector<std::string> break_text(std::string_view text, int first_width, int width,
                                    int max_lines);

// Writes `piece` into `line` from column `col` (0-based), blank-filling the line up to there
// and replacing what the piece covers.
void put_in_line(std::string& line, int col, std::string_view piece);

// Lays `piece` over `line` from `col`: only its non-blank characters replace what is there.
void lay_over_line(std::string& line, int col, std::string_view piece);

}  // namespace zent
