/*
 * Builds the text lines of a dump from the engine's current settings and from stored row bytes.
 * The settings functions return finished command lines and quote with the engine's own quote
 * character. dump_value_text turns one stored value into text according to its column type, and
 * RowPacker joins such texts into lines, splitting long text values with the plus character.
 * RowPacker keeps a part-built line between calls, so a row's values must be added in order and
 * finish called after the last one.
 */
#include "exchange/dump_format.h"

#include <charconv>

#include "engine/engine.h"
#include "exchange/load_values.h"
#include "platform/bytes.h"
#include "storage/catalog/table_info.h"
#include "storage/rows/rows_format.h"
#include "values/formats.h"
#include "values/settings.h"

namespace zent {

namespace {

char quote_char(const Engine& e) { return char(e.values.fmt.quotes); }

std::string on_off(const char* name, bool on) { return std::string("SET ") + name + (on ? " ON" : " OFF"); }

// Writes each letter of the order twice, so H, M, S gives "HHMMSS". With date set, Y depends on
// the year setting: M, D, Y gives "MMDDYYYY" or "MMDDYY".
std::string doubled(const Sequence& s, bool date) {
  std::string out;
  for (uint8_t i = 0; i < s.count; ++i) {
    const char c = s.order[i];
    if (date && c == 'Y') out += s.four_digit_year ? "YYYY" : "YY";
    else out += std::string(2, c);
  }
  return out;
}

std::string time_sequence_line(const Engine& e) {
  return "SET TIME SEQUENCE " + doubled(e.values.fmt.time_seq, false);
}

// Trailing blanks removed, the first character kept.
std::string trim_value(std::string s) {
  while (s.size() > 1 && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

// With a single quote as q, the text it's becomes 'it''s'. Empty text gives two quotes.
std::string dump_quoted(char q, std::string_view text) {
  std::string out(1, q);
  for (char c : text) {
    out += c;
    if (c == q) out += q;
  }
  out += q;
  return out;
}

// The QUOTES lines come first because the values after them are quoted with that character. Each
// setting is cleared to NULL before its value is given, and a character of zero is written as
// empty quoted text.
std::vector<std::string> quote_setting_lines(const Engine& e) {
  const FormatSettings& f = e.values.fmt;
  const char q = quote_char(e);
  std::vector<std::string> out{"SET QUOTES=NULL", std::string("SET QUOTES=") + q};
  const std::pair<const char*, uint8_t> chars[] = {
      {"DELIMIT", f.delimit}, {"SEMI", f.semi}, {"PLUS", f.plus}, {"SINGLE", f.single}, {"MANY", f.many}};
  for (const auto& [name, c] : chars) {
    out.push_back(std::string("SET ") + name + "=NULL");
    out.push_back(std::string("SET ") + name + "=" + dump_quoted(q, c ? std::string(1, char(c)) : std::string()));
  }
  return out;
}

std::vector<std::string> flag_setting_lines(const Engine& e) {
  const FormatSettings& f = e.values.fmt;
  return {on_off("CASE", f.case_sensitive), on_off("AUTOSKIP", f.autoskip), on_off("REVERSE", f.reverse),
          on_off("BELL", e.console.bell)};
}

std::string null_text_line(const Engine& e) {
  std::string t = e.values.null_text.substr(0, 4);
  // Short text is filled with blanks, so the quoted text holds exactly 4 characters before any
  // doubling of quotes.
  t.resize(4, ' ');
  return "SET NULL " + dump_quoted(quote_char(e), t);
}

std::vector<std::string> data_sequence_lines(const Engine& e) {
  return {"SET DATE SEQUENCE MMDDYYYY", time_sequence_line(e)};
}

std::vector<std::string> own_sequence_lines(const Engine& e) {
  return {"SET DATE SEQUENCE " + doubled(e.values.fmt.date_seq, true), time_sequence_line(e)};
}

std::string currency_line(Engine& e) {
  const FormatSettings& f = e.values.fmt;
  const char letter = f.punctuation == kPunctA ? 'A' : f.punctuation == kPunctC ? 'C' : 'B';
  return "SET CURRENCY " + dump_quoted(quote_char(e), f.currency_symbol) + " " +
         (f.currency_suffix ? "SUFFIX " : "PREFIX ") + format_integer(e.values.currency_places, -4) + " " + letter;
}

std::string tolerance_line(Engine& e) {
  return "SET TOLERANCE " + format_float(e, double(e.values.tolerance), true, -4);
}

std::vector<std::string> picture_lines(const Engine& e, const std::string& date_picture,
                                       const std::string& time_picture) {
  const char q = quote_char(e);
  return {"SET DATE FORMAT " + dump_quoted(q, date_picture.substr(0, kDatePictureMax)),
          "SET TIME FORMAT " + dump_quoted(q, time_picture.substr(0, kTimePictureMax))};
}

// YESNO starts as "E", which is neither answer, so the loop runs at least once. It repeats until
// the answer is y or Y, while n or N returns from the restore at once.
std::vector<std::string> disk_prompt_lines(const Engine& e, int disk) {
  const std::string q(1, quote_char(e));
  return {"CLEAR VAR YESNO",
          "SET VAR YESNO = " + q + "E" + q,
          "WHILE YESNO NE " + q + "Y" + q + " AND YESNO NE " + q + "y" + q + " THEN",
          "FILLIN YESNO USING " + q + "This is disk " + std::to_string(disk) + ", proceed with restore? (y/n)?" + q,
          "   IF YESNO EQ " + q + "n" + q + " OR YESNO EQ " + q + "N" + q + " THEN ; RETURN ; ENDIF",
          "ENDW"};
}

std::string last_disk_line(const Engine& e) {
  const std::string q(1, quote_char(e));
  return "SET VAR YESNO = " + q + "E" + q;
}

std::vector<std::string> cut_definition_line(const std::string& line, int width) {
  if (int(line.size()) <= width - 2) return {line};
  // With width 79, a line of up to 77 characters stays whole. One of 160 becomes pieces of 76, 76
  // and 8, the first two with "+" added. The width must be more than 3, or the loop would not
  // advance.
  const size_t piece = size_t(width - 3);
  std::vector<std::string> out;
  size_t at = 0;
  while (line.size() - at > piece) {
    out.push_back(line.substr(at, piece) + "+");
    at += piece;
  }
  out.push_back(line.substr(at));
  return out;
}

std::string column_type_field(int type, int length) {
  static const char* const kFields[] = {"  INTEGER ", "  REAL    ", "  TEXT    ", "  DATE    ",
                                        "  TIME    ", "  CURRENCY", "  DOUBLE  ", "  NOTE    "};
  // Types count from 1, so they are checked before indexing the table; an unknown type gives an
  // empty field.
  if (type < 1 || type > 8) return {};
  std::string s = kFields[type - 1];
  if (type == T_TEXT) {
    const std::string n = std::to_string(length);
    s += " " + std::string(n.size() < 4 ? 4 - n.size() : 0, ' ') + n;
  }
  return s;
}

std::string data_time_picture(const Engine& e) {
  const Sequence& s = e.values.fmt.time_seq;
  std::string out;
  for (uint8_t i = 0; i < s.count; ++i) {
    if (!out.empty()) out += ':';
    out += std::string(2, s.order[i]);
  }
  return out;
}

// Tries wider and wider displays, up to 40, and takes the first that reads back as the same value.
// A single value is compared as float, because v holds it widened to double.
std::string float_text(Engine& e, double v, bool single, int width) {
  for (int w = width; w <= 40; ++w) {
    const std::string s = format_float(e, v, single, -w);
    double back = 0;
    if (!read_float(e, s, single, back).accepted()) continue;
    if (single ? float(back) == float(v) : back == v) return s;
  }
  // No display width gives the value back: the shortest round-trip form.
  char buf[64];
  const auto r = single ? std::to_chars(buf, buf + sizeof buf, float(v)) : std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  for (char& c : s) {
    // to_chars writes a point and a small e whatever the settings are, so both are changed to the
    // forms used in the dump.
    if (c == '.') c = decimal_char(e.values.fmt.punctuation);
    if (c == 'e') c = 'E';
  }
  return s;
}

std::string written_null_text(const Engine& e) { return trim_value(e.values.null_text.substr(0, 4)); }

std::string null_first_value(const Engine& e) {
  const std::string n = written_null_text(e);
  const char q = char(e.values.fmt.quotes);
  const bool blank = n.find_first_not_of(' ') == std::string::npos;
  // Without a quote character the empty quoted text cannot be written, so the null text goes out
  // as it is.
  if (q == 0 || (!blank && load_command(n, true) == LoadCommand::None)) return n;
  return std::string(2, q);
}

std::string dump_value_text(Engine& e, const TableLayout& l, size_t i, const uint8_t* row, size_t len,
                            bool& broken) {
  const ColumnLayout& c = l.columns[i];
  const ColumnData d = row_column(l, i, row, len);
  const std::string null_text = written_null_text(e);
  if (d.null) return null_text;
  switch (c.type) {
    case T_TEXT:
    case T_NOTE: {
      std::string s(reinterpret_cast<const char*>(d.data), d.size);
      if (c.type == T_TEXT && s.size() > size_t(c.length)) s.resize(size_t(c.length));
      while (!s.empty() && s.back() == ' ') s.pop_back();
      // Text that is empty or all blanks is written as null, so the two cannot be told apart in
      // the dump.
      if (s.empty()) return null_text;
      for (char& ch : s)
        if (ch == '\r' || ch == '\n' || ch == '\x1a') {
          // LF would end the line and 1Ah the whole file when LineReader reads it back, so they
          // become blanks. The caller learns through broken that the value was changed.
          ch = ' ';
          broken = true;
        }
      return dump_quoted(char(e.values.fmt.quotes), s);
    }
    case T_INTEGER: return trim_value(format_integer(rd32s(d.data), -10));
    case T_REAL: return trim_value(float_text(e, double(rdf32(d.data)), true, 8));
    case T_DOUBLE: return trim_value(float_text(e, rdf64(d.data), false, 22));
    case T_CURRENCY: {
      // Only digits, the minus sign and the decimal mark are kept, so a display of "$1,234.50"
      // with a point as decimal mark gives "1234.50". If nothing is left, "*" is written.
      const std::string shown = format_currency(e, d.data, -26);
      const char point = decimal_char(e.values.fmt.punctuation);
      std::string s;
      for (char ch : shown)
        if ((ch >= '0' && ch <= '9') || ch == '-' || ch == point) s += ch;
      return s.empty() ? "*" : s;
    }
    case T_DATE: {
      std::string s = format_date(e, rd32s(d.data), -12);
      // The era mark is dropped only when it is AD; a different ending stays, since the date would
      // otherwise change.
      if (s.size() >= 2 && s.compare(s.size() - 2, 2, "AD") == 0) s.resize(s.size() - 2);
      return trim_value(s);
    }
    case T_TIME: return trim_value(format_time(e, rd32s(d.data), -20));
    default: return null_text;
  }
}

// With width 79, a value is added whole while the line stays within 75 characters. A longer text
// value is split if the line holds at most 73; otherwise the line is closed and the value starts a
// new one. A value that is not text must fit in width - 4 by itself, because the call below would
// meet the same case again.
void RowPacker::add(const std::string& value, bool text_value, std::vector<std::string>& lines) {
  const size_t sep = any_ ? 1 : 0;
  const size_t limit = size_t(width_ - 4);
  if (line_.size() + sep + value.size() <= limit) {
    if (any_) line_ += delimit_;
    line_ += value;
    any_ = true;
    return;
  }
  std::string rest = value;
  if (text_value && line_.size() <= size_t(width_ - 6)) {
    // Fill the line to width - 3 characters, end it with P and go on with the rest.
    if (any_) line_ += delimit_;
    const size_t fill = size_t(width_ - 3);
    while (line_.size() + rest.size() > limit) {
      // On an empty line with width 79, a text of 100 characters puts 76 and the plus on the first
      // line and leaves 24 for the next.
      const size_t take = fill - line_.size();
      line_ += rest.substr(0, take);
      line_ += plus_;
      lines.push_back(std::move(line_));
      line_.clear();
      rest.erase(0, take);
    }
    line_ += rest;
    any_ = true;
    return;
  }
  // The delimiter goes before the plus, and any_ is cleared below, so the value opens the next
  // line without a second delimiter.
  if (any_) line_ += delimit_;
  line_ += plus_;
  lines.push_back(std::move(line_));
  line_.clear();
  any_ = false;
  add(rest, text_value, lines);
  any_ = true;
}

void RowPacker::finish(std::vector<std::string>& lines) {
  lines.push_back(std::move(line_));
  // A moved-from string has no certain content, so it is cleared before the next row uses it.
  line_.clear();
  any_ = false;
}

}  // namespace zent
