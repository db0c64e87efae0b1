// A report definition as read from its stored lines: the table, the page length, the flags,
// the variables, break items, layout items, reset lists and band lines. Held in fixed
// limits: 200 items, 66 band lines, 10 break levels, 11 reset lists of 20 names.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zent {

class LookupSet;

constexpr int kReportMaxItems = 200;       // variables, break items and layout items together
constexpr int kReportMaxBandLines = 66;
constexpr int kReportMaxLevels = 10;
constexpr int kReportResetLevels = 11;
constexpr int kReportMaxResetNames = 20;
constexpr int kReportMaxSortColumns = 10;
constexpr int kReportFlags = 18;
constexpr int kReportControlMax = 127;     // characters of a control text
constexpr size_t kReportTextMax = 1600;    // characters of a TEXT variable placed

enum class BandKind : uint8_t {
  ReportHeading,
  PageHeading,
  BreakHeading,
  Detail,
  BreakFooting,
  PageFooting,
  ReportFooting,
};

struct BandLine {
  BandKind band = BandKind::Detail;
  int level = 0;     // break bands: 1-10
  std::string text;  // the stored line without its first character, trailing blanks cut
};

enum class VariableKind : uint8_t { Expression, Sum, Average, Page, Control };

struct ReportVariable {
  std::string name;
  int16_t type = 0;          // as written; 0: the type of the expression's value
  VariableKind kind = VariableKind::Expression;
  std::string definition;    // the text after "="
  std::string source;        // sums and averages: the column or variable added up
  std::string control;       // control texts: their characters
  // Bound before the run (report_bind.h).
  int16_t value_type = 0;    // the variable's type
  int source_column = -1;    // sums and averages: the column added up, else a variable
  int16_t source_type = 0;   // the type of what is added up
  std::vector<uint8_t> code; // expressions: the compiled form
  int lookup = -1;           // a lookup: its index in the report's lookups
  bool row_lookup = false;   // a row lookup: the variable holds 1 when a row is found, else 0
  bool created = false;      // the report created the variable
};

// Where an item's value comes from.
enum class ItemSource : uint8_t { Variable, Column };

struct BreakItem {
  int level = 0;
  std::string name;
  ItemSource source = ItemSource::Column;
  int index = -1;  // the variable's index in the definition, or the column's in the table
};

struct LayoutItem {
  std::string name;
  int line = 0;        // band line, from 1
  int column = 0;      // from 1
  int width = 0;
  int line_count = 1;
  int indent = 0;
  bool star_fill = false;
  int decimals = -1;   // REAL and DOUBLE: from the band line's "."; -1 the standard format
  ItemSource source = ItemSource::Column;
  int index = -1;
  int16_t type = 0;    // the value's type, known once bound
};

// A column of the report's table as the reader resolves names against.
struct ReportColumn {
  std::string name;
  int16_t type = 0;
};

struct ReportDef {
  std::string table;                  // the table or view, from the first row
  std::vector<std::string> lines;     // every line as read, rows joined
  bool has_page_size = false;
  int page_size = 0;                  // as written (0: no page length)
  bool has_flags = false;
  std::array<bool, kReportFlags> flags{};  // flags[0] is flag 1
  std::vector<ReportVariable> variables;
  std::vector<BreakItem> breaks;
  std::vector<LayoutItem> items;
  std::array<std::vector<std::string>, kReportResetLevels> resets;  // [0] is level 1
  std::vector<BandLine> bands;
  int page_footing_start = -1;        // the line at which the page footing starts; -1 none
  std::vector<std::string> sort_columns;  // the break items that are columns, outermost first
  int levels = 0;                     // the highest break level used
  int width = 0;                      // the report's width
  std::shared_ptr<LookupSet> lookups;  // the value lookups of its variables, once bound

  bool flag(int n) const { return n >= 1 && n <= kReportFlags && flags[size_t(n - 1)]; }
};

}  // namespace zent
