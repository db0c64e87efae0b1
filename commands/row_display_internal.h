// The row display's parts: its columns with their accumulators, the pager, and the writing of
// headings, rows, summary and totals lines through the output channels.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/display.h"
#include "storage/catalog/table_info.h"
#include "values/temp_area.h"

namespace zent {

struct Engine;

// One shown item.
struct DisplayColumn {
  std::string heading;
  int layout_index = -1;               // a column of the table; -1: an expression
  const Operand* expression = nullptr;
  int16_t type = 0;                    // an expression's: 0 until its first value
  int start = 0, width = 0;
  int summary = 0;                     // SummaryKind
  bool total = false;

  // Accumulators of the group (or of the whole display).
  int32_t count = 0;
  std::optional<TempCopy> kept;        // MINIMUM, MAXIMUM
  __int128 exact = 0;                  // INTEGER, DATE, TIME, CURRENCY units
  double sum = 0, carry = 0;           // REAL, DOUBLE (compensated)
  bool sum_null = false;               // beyond the type's range: null from then on
  std::optional<TempCopy> last;        // the value of the group's last row

  void clear();
};

// A summary that does not suit the type: 150 (0 when it suits).
int summary_unsuited(int16_t type, int summary);
// Whether a total can be kept for a column of the type.
bool can_total(int16_t type);

// Adds the row's value (a value reference) to the column's accumulators.
void accumulate(Engine& e, DisplayColumn& c, const uint8_t* v);
// The column's summary (or total, with `total`) as a temporary: COUNT an INTEGER, AVERAGE
// rounded for integral types, null when no value was added or a sum ran out of range.
ValueRef summary_value(Engine& e, const DisplayColumn& c, bool total);

// Counts the lines of a page, asks the page prompt when the page is full (on the screen) or
// a key was pressed, and writes the headings again at the top of every page.
class Pager {
 public:
  Pager(Engine& e, const std::vector<DisplayColumn>& columns);
  // Writes the headings when they are on and output goes to some channel.
  void start();
  // One line; false when the user ended the display with [ESC].
  bool write(const std::string& line);

 private:
  void headings();

  Engine& e_;
  const std::vector<DisplayColumn>& columns_;
  int per_page_ = 0;
  int count_ = 0;
  bool headings_ = false;
};

// Writes the columns' values (one per column, nullptr: nothing) as the lines of one row,
// TEXT and NOTE values continuing on further lines. False after [ESC].
bool write_values(Engine& e, Pager& pager, const std::vector<DisplayColumn>& columns,
                  const std::vector<ValueRef>& values);
// The summary line: each column's summary, or its value from the group's last row.
bool write_summary(Engine& e, Pager& pager, const std::vector<DisplayColumn>& columns);
// The dashes under the total columns and the totals line.
bool write_totals(Engine& e, Pager& pager, const std::vector<DisplayColumn>& columns);

}  // namespace zent
