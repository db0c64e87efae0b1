// The report definition reader: keywords, flags, variable lines, break items, layout lines,
// reset lines and band lines.
#include "reports/report_reader.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/ascii.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "screens/definition_rows.h"

namespace zent {

namespace {

// Turns the stored text rows of a report definition into a ReportDef. read_report_table has to
// take the first row before read_report_body loops over the rest, because both draw on the same
// row source. The loop hands each joined line to one BodyReader, which either acts on a keyword or
// parses the line for the part that the last keyword opened. Layout lines and reset lists may name
// things defined further down, so finish settles them, and the report width, after the last row.
// The first non-zero message number ends the reading and is returned.
enum class Keyword : uint8_t {
  None,
  PageSize,
  Variable,
  Flag,
  BreakItem,
  Layout,
  ReportHeading,
  PageHeading,
  BreakHeading,
  Detail,
  BreakFooting,
  PageFooting,
  ReportFooting,
  Reset,
};

struct KeywordName {
  std::string_view text;
  Keyword keyword;
  bool once;  // counts only the first time; a repetition is an ordinary line
};

// The position of an entry is its slot in seen_. No one-word entry equals the first word of a
// two-word entry, so the order of the table does not decide which keyword matches.
constexpr std::array<KeywordName, 13> kKeywords{{
    {"PAGESIZE", Keyword::PageSize, true},
    {"VARIABLE", Keyword::Variable, true},
    {"FLAG", Keyword::Flag, true},
    {"BREAK ITEM", Keyword::BreakItem, false},
    {"LAYOUT", Keyword::Layout, true},
    {"REPORT HEADING", Keyword::ReportHeading, false},
    {"PAGE HEADING", Keyword::PageHeading, false},
    {"BREAK HEADING", Keyword::BreakHeading, false},
    {"DETAIL", Keyword::Detail, true},
    {"BREAK FOOTING", Keyword::BreakFooting, false},
    {"PAGE FOOTING", Keyword::PageFooting, false},
    {"REPORT FOOTING", Keyword::ReportFooting, false},
    {"RESET", Keyword::Reset, false},
}};

// What an ordinary line means at the moment. After PAGESIZE, FLAG, BREAK ITEM and RESET it is
// None, and ordinary lines are then passed over without an error.
enum class Part : uint8_t { None, Variables, Layout, Band };

bool names_equal(std::string_view a, std::string_view b) { return definition_names_equal(a, b); }

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = ascii_upper(c);
  return u;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

class BodyReader {
 public:
  BodyReader(Engine& e, const std::vector<ReportColumn>& columns, ReportDef& def)
      : e_(e), columns_(columns), def_(def) {}

  // Keywords are tried before the open part sees the line, so a band line that starts with a
  // keyword ends its band. The match is exact, which makes a keyword in lower case an ordinary
  // line.
  int line(std::string_view text) {
    TokenReader t(text);
    const std::string first(t.word());
    const std::string second = first + " " + std::string(t.word());
    for (const KeywordName& k : kKeywords) {
      const bool two_words = k.text.find(' ') != std::string_view::npos;
      if ((two_words ? second : first) != k.text) continue;
      const size_t slot = size_t(&k - kKeywords.data());
      // A repeated once-only keyword leaves the loop and goes to the open part: a second "DETAIL"
      // inside a band is printed text.
      if (k.once && seen_[slot]) break;
      seen_[slot] = true;
      // A new reader is needed because t has already taken two words, and for a one-word keyword
      // the second of them is the first argument.
      TokenReader args(text);
      args.word();
      if (two_words) args.word();
      return keyword(k.keyword, args);
    }
    switch (part_) {
      case Part::Variables: return variable_line(text);
      case Part::Layout: return layout_line(text);
      case Part::Band: return band_line(text);
      case Part::None: return 0;
    }
    return 0;
  }

 private:
  // Break items, variables and layout lines share this one count, so many variables leave less
  // room for layout lines.
  int count_item() { return ++items_ > kReportMaxItems ? kMsgNoWorkSpace : 0; }

  int band_level(TokenReader& t, int& level) {
    level = t.number();
    return level >= 1 && level <= kReportMaxLevels ? 0 : kMsgBadReportLine;
  }

  int keyword(Keyword k, TokenReader& t) {
    // Every keyword closes the open part first; only VARIABLE, LAYOUT and the band keywords open
    // another one below.
    part_ = Part::None;
    switch (k) {
      case Keyword::PageSize:
        // Set whatever the number is: PAGESIZE 0 overrides the caller's page length and gives a
        // report without pages, see report_page_length.
        def_.has_page_size = true;
        def_.page_size = t.number();
        return 0;
      case Keyword::Variable: part_ = Part::Variables; return 0;
      case Keyword::Layout: part_ = Part::Layout; return 0;
      case Keyword::Flag:
        def_.has_flags = true;
        for (bool& f : def_.flags) f = upper(t.word()) != "NO";  // a missing word is 1 too
        return 0;
      case Keyword::BreakItem: return break_item(t);
      case Keyword::Reset: return reset_line(t);
      case Keyword::ReportHeading: return open_band(BandKind::ReportHeading, 0);
      case Keyword::PageHeading: return open_band(BandKind::PageHeading, 0);
      case Keyword::Detail: return open_band(BandKind::Detail, 0);
      case Keyword::ReportFooting: return open_band(BandKind::ReportFooting, 0);
      case Keyword::BreakHeading: case Keyword::BreakFooting: {
        int level = 0;
        if (const int m = band_level(t, level)) return m;
        return open_band(k == Keyword::BreakHeading ? BandKind::BreakHeading : BandKind::BreakFooting, level);
      }
      case Keyword::PageFooting: {
        const std::string_view w = t.word();
        // The optional word is the page line where the footing starts. Without it the start stays
        // as it was, and a start of 0 or less puts the footing at the foot of the page.
        if (!w.empty()) def_.page_footing_start = word_number(w);
        return open_band(BandKind::PageFooting, 0);
      }
      case Keyword::None: return 0;
    }
    return 0;
  }

  int open_band(BandKind kind, int level) {
    part_ = Part::Band;
    band_ = kind;
    level_ = level;
    // A heading or footing can raise the number of levels by itself, even when no break item has
    // that level.
    def_.levels = std::max(def_.levels, level);
    return 0;
  }

  // The name is looked up at once, so a variable counts here only if its line came earlier;
  // otherwise the name must be a column.
  int break_item(TokenReader& t) {
    BreakItem b;
    if (const int m = band_level(t, b.level)) return m;
    b.name = definition_name(t.word());
    if (const int m = count_item()) return m;
    // A variable defined before it, else a column.
    b.index = report_variable_index(def_, b.name);
    b.source = ItemSource::Variable;
    if (b.index < 0) {
      b.index = report_column_index(columns_, b.name);
      b.source = ItemSource::Column;
      if (b.index < 0) return kMsgBadReportLine;
      // Only column breaks ask for sorting. Past the limit the break is still recorded, but its
      // column is not added to the sort list.
      if (def_.sort_columns.size() < size_t(kReportMaxSortColumns)) def_.sort_columns.push_back(b.name);
    }
    def_.levels = std::max(def_.levels, b.level);
    def_.breaks.push_back(std::move(b));
    return 0;
  }

  // Level 1 is the list cleared at each page end; a break of level n uses list n + 1. Surplus
  // names are dropped without a message, and names that are no variable are removed in finish.
  int reset_line(TokenReader& t) {
    const int level = t.number();
    if (level < 1 || level > kReportResetLevels) return kMsgBadReportLine;
    std::vector<std::string>& names = def_.resets[size_t(level - 1)];
    for (std::string_view w = t.word(); !w.empty(); w = t.word())
      if (names.size() < size_t(kReportMaxResetNames)) names.push_back(definition_name(w));
    return 0;
  }

  // type code, name (a word or a quoted text with doubled quotes inside), "=", definition.
  int variable_line(std::string_view text) {
    TokenReader t(text);
    ReportVariable v;
    // Clamped before the cast, so that a large number cannot wrap round in 16 bits.
    v.type = int16_t(std::clamp(t.number(), -1, 9999));
    size_t p = t.position();
    while (p < text.size() && (text[p] == ' ' || text[p] == '=')) ++p;
    // The quote character is an engine setting; when it is 0 there is no quoting and the name ends
    // at a blank or "=".
    const char quote = char(e_.values.fmt.quotes);
    std::string name;
    if (p < text.size() && text[p] == quote && quote != 0) {
      for (++p; p < text.size(); ++p) {
        if (text[p] == quote) {
          // Two quotes in a row stand for one and the name goes on; a single one ends it. With '
          // as the quote, 'it''s' gives it's. A missing closing quote lets the name run to the end
          // of the line.
          if (p + 1 < text.size() && text[p + 1] == quote) ++p;
          else { ++p; break; }
        }
        name += text[p];
      }
    } else {
      while (p < text.size() && text[p] != ' ' && text[p] != '=') name += text[p++];
    }
    while (p < text.size() && (text[p] == ' ' || text[p] == '=')) ++p;
    v.name = definition_name(name);
    v.definition = std::string(trim(text.substr(std::min(p, text.size()))));
    if (const int m = count_item()) return m;
    classify(v);
    def_.variables.push_back(std::move(v));
    return 0;
  }

  // Tests the upper-case copy but cuts from the original text; both have the same length, so the
  // offsets fit. A definition that matches no form keeps the kind the variable started with.
  static void classify(ReportVariable& v) {
    const std::string u = upper(v.definition);
    const auto after = [&](size_t n) {
      // The blanks and one leading dot go: "SUM OF .qty" gives the source "qty".
      std::string_view s = trim(std::string_view(v.definition).substr(n));
      if (!s.empty() && s.front() == '.') s.remove_prefix(1);
      return std::string(trim(s));
    };
    if (u.rfind("SUM OF ", 0) == 0) {
      v.kind = VariableKind::Sum;
      v.source = after(7);
    } else if (u.rfind("AVE ", 0) == 0) {
      v.kind = VariableKind::Average;
      v.source = after(4);
    } else if (u == "#PAGE" || u == ".#PAGE" || u == "(#PAGE)" || u == "(.#PAGE)") {
      v.kind = VariableKind::Page;
    } else if (v.type == 3 && u.size() >= 2 && u.front() == '<' && u.back() == '>') {
      v.kind = VariableKind::Control;
      v.control = control_text(std::string_view(v.definition).substr(1, v.definition.size() - 2));
    }
  }

  // The characters whose codes are the blank-separated numbers (1 to 127 of them; a code
  // above 255 gives its low byte); otherwise the text as written.
  static std::string control_text(std::string_view inner) {
    std::string out;
    size_t p = 0, count = 0;
    while (p < inner.size()) {
      while (p < inner.size() && inner[p] == ' ') ++p;
      if (p == inner.size()) break;
      uint32_t code = 0;
      size_t digits = 0;
      for (; p < inner.size() && inner[p] != ' '; ++p, ++digits) {
        if (inner[p] < '0' || inner[p] > '9') return std::string(inner);
        // Cutting to 16 bits keeps a long run of digits from overflowing and leaves the low byte
        // correct: 300 gives byte 44.
        code = (code * 10 + uint32_t(inner[p] - '0')) & 0xFFFFu;
      }
      if (++count > size_t(kReportControlMax)) return std::string(inner);
      out += char(uint8_t(code & 0xFF));
    }
    return count == 0 ? std::string(inner) : out;
  }

  // The name sits in fixed columns and the numbers follow as free words. Only the line number is
  // checked, later in finish; the printer skips or clamps columns and widths that do not fit.
  int layout_line(std::string_view text) {
    LayoutItem it;
    it.name = definition_name(line_columns(text, 0, 7));
    TokenReader t(line_from(text, 8));
    it.line = t.number();
    it.column = t.number();
    it.width = t.number();
    it.line_count = t.number();
    it.indent = t.number();
    it.star_fill = t.number() == 1;
    if (const int m = count_item()) return m;
    def_.items.push_back(std::move(it));
    return 0;
  }

  int band_line(std::string_view text) {
    // Surplus lines vanish without a message, and a layout item that points at one is refused in
    // finish.
    if (def_.bands.size() >= size_t(kReportMaxBandLines)) return 0;
    BandLine b;
    b.band = band_;
    b.level = level_;
    // The first character of the row is not part of the printed text, so printed column 1 is the
    // second character.
    b.text = std::string(text.size() > 1 ? text.substr(1) : std::string_view());
    while (!b.text.empty() && b.text.back() == ' ') b.text.pop_back();
    def_.bands.push_back(std::move(b));
    return 0;
  }

  Engine& e_;
  const std::vector<ReportColumn>& columns_;
  ReportDef& def_;
  // One mark for each entry of kKeywords, kept for the whole definition.
  std::array<bool, kKeywords.size()> seen_{};
  Part part_ = Part::None;
  BandKind band_ = BandKind::Detail;
  int level_ = 0;
  int items_ = 0;
};

// Layout names, band line numbers, the reset lists, the width.
int finish(const std::vector<ReportColumn>& columns, ReportDef& def) {
  if (!def.has_flags) {
    // No FLAG line: no carriage return at the start, every other flag off.
    def.flags = {};
    def.flags[15] = true;
  }
  // Layout lines point into the bands, so a report without any band line is refused.
  if (def.bands.empty()) return kMsgBadReportLine;
  for (LayoutItem& it : def.items) {
    // A variable wins over a break item, and a break item over a column of the same name.
    it.index = report_variable_index(def, it.name);
    it.source = ItemSource::Variable;
    if (it.index < 0) {
      for (const BreakItem& b : def.breaks)
        if (names_equal(b.name, it.name)) {
          it.source = b.source;
          it.index = b.index;
          break;
        }
    }
    if (it.index < 0) {
      it.index = report_column_index(columns, it.name);
      it.source = ItemSource::Column;
    }
    // The line number counts from 1 through all band lines of the report, not within one band.
    if (it.index < 0 || it.line < 1 || it.line > int(def.bands.size())) return kMsgBadReportLine;
    // The width is one past the last column used: an item at column 1 with width 80 gives 81, and
    // so does a text of 80 characters.
    def.width = std::max(def.width, it.column + it.width);
  }
  for (std::vector<std::string>& names : def.resets)
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string& n) { return report_variable_index(def, n) < 0; }),
                names.end());
  for (const BandLine& b : def.bands) def.width = std::max(def.width, int(b.text.size()) + 1);
  return 0;
}

}  // namespace

int report_column_index(const std::vector<ReportColumn>& columns, std::string_view name) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (names_equal(columns[i].name, name)) return int(i);
  return -1;
}

int report_variable_index(const ReportDef& def, std::string_view name) {
  for (size_t i = 0; i < def.variables.size(); ++i)
    if (names_equal(def.variables[i].name, name)) return int(i);
  return -1;
}

bool read_report_table(Engine& e, DefinitionSource& rows, ReportDef& def) {
  std::string first;
  if (!rows.next_row(e, first)) return false;
  def.lines.push_back(first);
  def.table = definition_name(line_columns(first, 0, 7));
  return true;
}

int read_report_body(Engine& e, DefinitionSource& rows, const std::vector<ReportColumn>& columns,
                     ReportDef& def) {
  // The reader keeps references to the engine, the columns and def, and its state has to last over
  // all lines, so one object serves the whole loop.
  BodyReader reader(e, columns, def);
  std::string line;
  while (read_joined_line(e, rows, line, kReportLineLimit)) {
    // Stored before it is parsed, so after a refused line that line is the last one in def.lines.
    def.lines.push_back(line);
    if (const int m = reader.line(line)) return m;
  }
  return finish(columns, def);
}

}  // namespace zent
