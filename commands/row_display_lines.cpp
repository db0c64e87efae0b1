// The row display's accumulators, pager and output lines.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "commands/row_display_internal.h"
#include "commands/statistics_pass.h"
#include "console/console.h"
#include "console/keys.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "reports/item_placement.h"
#include "selection/sort_compare.h"
#include "values/constants.h"
#include "values/conversions.h"

namespace zent {

namespace {

// Bounds integral sums and averages in both directions, so the cast to int32_t in integral_value
// loses no bits. Three INTEGER values of 900000000 add up to 2700000000: SUM gives null, while
// AVERAGE, divided before this test, still gives 900000000.
constexpr __int128 kIntegralSumLimit = 999999999;
constexpr int kMaxValueLines = 1000;  // lines of one TEXT or NOTE value

bool integral(int16_t t) { return t == T_INTEGER || t == T_DATE || t == T_TIME; }

// a against b, both values of type t, by the sort's value comparison.
int compare_values(int16_t t, const uint8_t* a, const uint8_t* b) {
  // Text is compared over each value's own length, other types over the fixed width of the type.
  if (is_text_type(t))
    return note_compare(reinterpret_cast<const uint8_t*>(text_chars(a)), text_length(a),
                        reinterpret_cast<const uint8_t*>(text_chars(b)), text_length(b));
  return value_compare(t, a, b, fixed_width(t));
}

ValueRef integral_value(Engine& e, int16_t t, __int128 v) {
  if (v > kIntegralSumLimit || v < -kIntegralSumLimit) return null_of(e, t);
  uint8_t out[4];
  wr32(out, uint32_t(int32_t(v)));
  return temp_new(e, t, out, 0);
}

ValueRef currency_value(Engine& e, __int128 units) {
  // Both ends are excluded, so 9999999999999999 units is the largest amount given; anything beyond
  // becomes null before the narrowing to int64_t.
  if (units >= __int128(1e16) || units <= -__int128(1e16)) return null_of(e, T_CURRENCY);
  uint8_t out[8];
  currency_from_units(int64_t(units), out);
  return temp_new(e, T_CURRENCY, out, 0);
}

ValueRef floating_value(Engine& e, int16_t t, double x) {
  // A sum that overflowed has become infinite or NaN by now and ends as null.
  if (!std::isfinite(x)) return null_of(e, t);
  if (t == T_DOUBLE) return make_double(e, x);
  uint8_t out[4];
  double_to_real(x, out);
  return temp_new(e, T_REAL, out, 0);
}

std::string without_trailing_blanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

// Resets only the accumulators; type, position and summary kind stay for the next group.
void DisplayColumn::clear() {
  count = 0;
  kept.reset();
  exact = 0;
  sum = carry = 0;
  sum_null = false;
  last.reset();
}

// DATE and TIME are refused for a sum but accepted for an average, and NOTE is refused for minimum
// and maximum where TEXT is not.
int summary_unsuited(int16_t type, int summary) {
  switch (SummaryKind(summary)) {
    case SummaryKind::Sum:
      return type == T_TEXT || type == T_DATE || type == T_TIME || type == T_NOTE ? kMsgNotForThisType : 0;
    case SummaryKind::Average: return is_text_type(type) ? kMsgNotForThisType : 0;
    case SummaryKind::Minimum:
    case SummaryKind::Maximum: return type == T_NOTE ? kMsgNotForThisType : 0;
    default: return 0;
  }
}

bool can_total(int16_t type) { return is_numeric_type(type); }

void accumulate(Engine& e, DisplayColumn& c, const uint8_t* v) {
  // Nulls leave before the count, so 5, null, 8 counts 2 and averages 13 over 2.
  if (!v || is_null(v)) return;
  ++c.count;
  if (c.summary == int(SummaryKind::Minimum) || c.summary == int(SummaryKind::Maximum)) {
    const int d = c.kept ? compare_values(c.type, v, c.kept->payload()) : 0;
    // The first value is kept unconditionally; later ones must be strictly smaller or larger, so
    // among equals the earliest stays.
    if (!c.kept || (c.summary == int(SummaryKind::Minimum) ? d < 0 : d > 0)) c.kept.emplace(v);
    // A minimum or maximum column that also has a total goes on to the sums, which use separate
    // fields.
    if (!c.total) return;
  }
  const bool sums = c.total || c.summary == int(SummaryKind::Sum) || c.summary == int(SummaryKind::Average);
  if (!sums) return;
  // The type decides how the bytes of v are read, so it must be set to match the value before this
  // call.
  switch (c.type) {
    case T_INTEGER:
    case T_DATE:
    case T_TIME: c.exact += rd32s(v); break;
    case T_CURRENCY: c.exact += currency_units(v); break;
    case T_REAL:
    case T_DOUBLE: {
      double x;
      if (c.type == T_REAL) {
        float f;
        std::memcpy(&f, v, 4);
        x = f;
      } else {
        std::memcpy(&x, v, 8);
      }
      const double t = c.sum + x;
      // Collects what rounding lost in t, subtracting from the larger operand. With sum 1e16 and x
      // 1, t stays 1e16 and carry gains 1; summary_value adds the carry back at the end.
      if (std::fabs(c.sum) >= std::fabs(x)) c.carry += (c.sum - t) + x;
      else c.carry += (x - t) + c.sum;
      c.sum = t;
      break;
    }
    default: break;
  }
  (void)e;
}

ValueRef summary_value(Engine& e, const DisplayColumn& c, bool total) {
  // A total is a sum whatever the column's own summary is, so a MINIMUM column can show its
  // minimum and still be totalled.
  const int kind = total ? int(SummaryKind::Sum) : c.summary;
  // An expression that gave only generic nulls has the generic null's type.
  const int16_t t = c.type ? c.type : int16_t(T_DATE);
  // Answered ahead of the empty test below, so a group without values counts 0 instead of giving
  // null.
  if (kind == int(SummaryKind::Count)) return make_integer(e, c.count);
  if (kind == int(SummaryKind::Minimum) || kind == int(SummaryKind::Maximum))
    return c.kept ? c.kept->materialize(e) : null_of(e, t);
  // Also keeps the averages below from dividing by zero.
  if (c.count == 0) return null_of(e, t);
  const double floating = c.sum + c.carry;
  if (kind == int(SummaryKind::Sum)) {
    if (integral(t)) return integral_value(e, t, c.exact);
    if (t == T_CURRENCY) return currency_value(e, c.exact);
    // The sum is held as a double, so it can be finite and still too large for a REAL.
    if (t == T_REAL && std::fabs(floating) > kRealLimit) return null_of(e, t);
    return floating_value(e, t, floating);
  }
  // AVERAGE: from the whole sum, whatever range the sum itself can be shown in.
  if (integral(t)) return integral_value(e, t, divide_rounded(c.exact, c.count));
  if (t == T_CURRENCY) return currency_value(e, divide_rounded(c.exact, c.count));
  return floating_value(e, t, floating / double(c.count));
}

// ---- the pager ------------------------------------------------------------------------------

Pager::Pager(Engine& e, const std::vector<DisplayColumn>& columns) : e_(e), columns_(columns) {
  const int lines = e.console.page_lines;
  // At least 3 lines, as the headings take two and a row needs one; with 2, every page would be
  // full before its first row.
  per_page_ = lines < 1 ? 30000 : std::max(lines, 3);
  const Console& c = e.console;
  headings_ = e.values.settings.row_headings && (c.screen_on || c.printer_on || c.file_on);
}

// Must run before the first write, which puts out headings only after a page has filled.
void Pager::start() {
  e_.console.key_pending = false;
  count_ = 0;
  if (headings_) headings();
}

void Pager::headings() {
  std::string names, dashes;
  for (const DisplayColumn& c : columns_) {
    put_in_line(names, c.start, std::string_view(c.heading).substr(0, size_t(c.width)));
    put_in_line(dashes, c.start, std::string(size_t(c.width), '-'));
  }
  put_text(e_, without_trailing_blanks(names));
  new_line(e_);
  put_text(e_, dashes);
  new_line(e_);
  count_ += 2;
}

bool Pager::write(const std::string& line) {
  // Fullness is tested before a line, not after it, so a display ending exactly at the bottom of a
  // page asks no further prompt.
  const bool full = count_ >= per_page_;
  if ((full && e_.console.screen_on) || key_poll(e_)) {
    if (page_prompt(e_) == KEY_ESC) return false;
  }
  // Comes after the prompt, so [ESC] leaves without new headings. A prompt caused by a key alone
  // does not restart the count.
  if (full) {
    count_ = 0;
    if (headings_) headings();
  }
  put_text(e_, without_trailing_blanks(line));
  new_line(e_);
  ++count_;
  return true;
}

// ---- the lines ------------------------------------------------------------------------------

bool write_values(Engine& e, Pager& pager, const std::vector<DisplayColumn>& columns,
                  const std::vector<ValueRef>& values) {
  std::vector<std::vector<std::string>> pieces(columns.size());
  // Starts at 1, so a row with nothing to show still takes a blank line.
  size_t lines = 1;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (!values[i]) continue;
    ItemArea area;
    area.width = columns[i].width;
    area.line_count = is_text_type(value_type(values[i])) ? 0 : 1;
    area.max_lines = kMaxValueLines;
    pieces[i] = place_item(e, values[i], area);
    lines = std::max(lines, pieces[i].size());
  }
  // If one column has 3 pieces and another 1, three lines are written and the second column is
  // blank on the last two. Each line goes through the pager, so a page can break inside a row.
  for (size_t k = 0; k < lines; ++k) {
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i)
      if (k < pieces[i].size()) put_in_line(line, columns[i].start, pieces[i][k]);
    if (!pager.write(line)) return false;
  }
  return true;
}

bool write_summary(Engine& e, Pager& pager, const std::vector<DisplayColumn>& columns) {
  const TempMark mark = temp_mark(e);
  std::vector<ValueRef> values;
  for (const DisplayColumn& c : columns) {
    if (c.summary) values.push_back(summary_value(e, c, false));
    else values.push_back(c.last ? c.last->materialize(e) : nullptr);
  }
  const bool go_on = write_values(e, pager, columns, values);
  // The values refer to temporaries, so they are released only after the lines are written, and
  // also after [ESC].
  temp_reset(e, mark);
  return go_on;
}

bool write_totals(Engine& e, Pager& pager, const std::vector<DisplayColumn>& columns) {
  std::string dashes, totals;
  bool any = false;
  const TempMark mark = temp_mark(e);
  for (const DisplayColumn& c : columns) {
    if (!c.total || c.type == 0) continue;  // an untyped expression is not totalled
    any = true;
    put_in_line(dashes, c.start, std::string(size_t(c.width), '-'));
    ItemArea area;
    area.width = c.width;
    // The placed text is copied into the line here, which lets the temporaries go before anything
    // is written.
    put_in_line(totals, c.start, place_item(e, summary_value(e, c, true), area).front());
  }
  temp_reset(e, mark);
  if (!any) return true;
  return pager.write(dashes) && pager.write(totals);
}

}  // namespace zent
