// Placement of a formatted value in an item's area.
#include "reports/item_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/engine.h"
#include "platform/bytes.h"
#include "values/formats.h"
#include "values/settings.h"
#include "values/value.h"

namespace zent {

namespace {

// Turns a value into the lines that exactly fill an item's area. place_item formats it for the
// width left after the indent; place_text splits the result through break_text where continuation
// lines are allowed, and aligned pads or cuts each piece. put_in_line and lay_over_line write a
// piece into an output line, the first replacing what it covers, the second letting blanks show
// what is underneath. No state is kept between calls.
constexpr int kMaxDecimals = 60;

// A REAL or DOUBLE with a fixed number of decimals; the standard form shortened to the
// width when that does not fit.
std::string float_with_decimals(Engine& e, double v, bool single, int decimals, int width) {
  // Below 1e300 there are about 300 digits before the point, so with a sign, the point and 60
  // decimals the text stays within the 400 characters of the buffer. Larger values, infinities and
  // NaN take the standard form.
  if (std::isfinite(v) && std::fabs(v) < 1e300) {
    char buf[400];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", std::min(decimals, kMaxDecimals), v);
    if (n > 0 && n <= width) {
      std::string s(buf, size_t(n));
      const char point = decimal_char(e.values.fmt.punctuation);
      for (char& c : s)
        if (c == '.') c = point;
      return s;
    }
  }
  return format_float(e, v, single, -width);
}

// The one-line display text of a value for `width` positions (never wider than that for
// the fixed types).
std::string display_text(Engine& e, const uint8_t* ref, const ItemArea& a, int width) {
  if (is_null(ref)) return e.values.null_text;
  // An indent that fills the area leaves width 0; the formatters then work with 1, and aligned
  // drops the character again.
  const int w = std::max(width, 1);
  switch (value_type(ref)) {
    case T_TEXT: case T_NOTE: return std::string(text_view(ref));
    case T_INTEGER: return format_integer(rd32s(ref), -w);
    case T_REAL:
      return a.decimals >= 0 ? float_with_decimals(e, rdf32(ref), true, a.decimals, w)
                             : format_float(e, rdf32(ref), true, -w);
    case T_DOUBLE:
      return a.decimals >= 0 ? float_with_decimals(e, rdf64(ref), false, a.decimals, w)
                             : format_float(e, rdf64(ref), false, -w);
    case T_CURRENCY: return format_currency(e, ref, -w);
    case T_DATE: return format_date(e, rd32s(ref), -w);
    case T_TIME: return format_time(e, rd32s(ref), -w);
    case T_BOOL: return rd16(ref) ? "TRUE" : "FALSE";
    default: return {};
  }
}

// `text` in `width` positions: at the right edge when `right` and it fits, else from the
// left edge, cut to the width.
std::string aligned(std::string_view text, int width, bool right) {
  if (width <= 0) return {};
  const size_t w = size_t(width);
  // A text too long loses its end even when `right` is set: "12345" in 3 positions gives "123".
  if (text.size() >= w) return std::string(text.substr(0, w));
  std::string s(w, ' ');
  s.replace(right ? w - text.size() : 0, text.size(), text);
  return s;
}

}  // namespace

std::vector<std::string> break_text(std::string_view text, int first_width, int width,
                                    int max_lines) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::vector<std::string> lines;
  size_t pos = 0;
  bool first = true;
  // The first pass adds a line even for an empty text, so the result has at least one. Text left
  // when max_lines is reached is dropped.
  while (max_lines <= 0 || int(lines.size()) < max_lines) {
    if (!first) {
      while (pos < text.size() && text[pos] == ' ') ++pos;
      if (pos >= text.size()) break;
    }
    // A first line of width 0 gives an empty piece without advancing, so the text starts on the
    // second line.
    const int limit = std::max(first ? first_width : width, 0);
    if (!first && limit == 0) break;  // nothing would ever fit
    size_t take = std::min(size_t(limit), text.size() - pos);
    // With limit 8, "green apples" would end inside a word; the blank at index 5 makes the line
    // "green " and "apples" follows. With limit 5, "to morrow" has its blank at index 2, too
    // early, and is cut to "to mo".
    if (pos + take < text.size() && text[pos + take] != ' ') {
      // The last blank before the limit, when it is at least the fourth character.
      const size_t blank = text.substr(pos, take).find_last_of(' ');
      if (blank != std::string_view::npos && blank >= 3) take = blank + 1;
    }
    lines.emplace_back(text.substr(pos, take));
    pos += take;
    first = false;
    if (pos >= text.size()) break;
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

std::vector<std::string> place_text(std::string_view text, bool right, bool breakable,
                                    const ItemArea& a) {
  const int width = std::max(a.width, 0);
  const int indent = std::clamp(a.indent, 0, width);
  const int first_width = width - indent;
  std::vector<std::string> pieces;
  if (breakable && a.line_count != 1) {
    // At least 1, because break_text reads 0 as no limit.
    const int most = a.line_count == 0 ? std::max(a.max_lines, 1) : a.line_count;
    pieces = break_text(text, first_width, width, most);
  } else {
    pieces.emplace_back(text);
  }
  std::vector<std::string> lines;
  lines.reserve(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i == 0) lines.push_back(std::string(size_t(indent), ' ') + aligned(pieces[i], first_width, right));
    else lines.push_back(aligned(pieces[i], width, right));
  }
  return lines;
}

std::vector<std::string> place_item(Engine& e, const uint8_t* ref, const ItemArea& a) {
  const int width = std::max(a.width, 0);
  // Must match the first width place_text computes, or the value would be formatted for a
  // different width than it is aligned in.
  const int first_width = width - std::clamp(a.indent, 0, width);
  const int16_t type = value_type(ref);
  const bool null = is_null(ref);
  std::string text = display_text(e, ref, a, first_width);
  std::vector<std::string> lines =
      place_text(text, is_numeric_type(type), !null && is_text_type(type), a);
  // Runs after alignment, since it fills the blanks that alignment left in front of the amount.
  // The indent stays blank: width 10, indent 2 and a right-aligned amount of 5 characters give 2
  // blanks and 3 stars.
  if (a.star_fill && type == T_CURRENCY && !null) {
    std::string& line = lines.front();
    const size_t from = size_t(width - first_width);
    for (size_t i = from; i < line.size() && line[i] == ' '; ++i) line[i] = '*';
  }
  return lines;
}

void put_in_line(std::string& line, int col, std::string_view piece) {
  if (col < 0 || piece.empty()) return;
  const size_t c = size_t(col);
  // The line must reach column c first, because replace throws when it starts beyond the end.
  if (line.size() < c + piece.size()) line.resize(c + piece.size(), ' ');
  line.replace(c, piece.size(), piece);
}

void lay_over_line(std::string& line, int col, std::string_view piece) {
  if (col < 0) return;
  const size_t c = size_t(col);
  for (size_t i = 0; i < piece.size(); ++i) {
    // A skipped blank does not lengthen the line either, so trailing blanks of the piece add
    // nothing.
    if (piece[i] == ' ') continue;
    if (line.size() <= c + i) line.resize(c + i + 1, ' ');
    line[c + i] = piece[i];
  }
}

}  // namespace zent
