// Statistics (F8h): COUNT, MINIMUM, MAXIMUM, AVERAGE, SUM, the standard deviation, the
// variance and the row count of a column or an expression over the selected rows of a table
// or view, in one pass; shown on one line or one of them stored in a variable.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "commands/display_frame.h"
#include "commands/rows.h"
#include "commands/statistics_pass.h"
#include "console/console.h"
#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "selection/cond_run.h"
#include "selection/selection.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/locks/command_locks.h"
#include "storage/rows/rows_format.h"
#include "storage/rows/rows_source.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/formats.h"
#include "values/temp_area.h"
#include "values/variables.h"

namespace zent {

namespace {

// The numbers match the command's statistic operand and index kLabels, so the two must stay in
// step. 0 is left out because op_statistics takes it as the request for the whole line.
enum Stat : int { kCount = 1, kMinimum, kMaximum, kAverage, kSum, kDeviation, kVariance, kRows };

// Entry 0 is a filler, as Stat starts at 1. The labels are padded to 11 characters, so the fields
// after them line up.
const char* const kLabels[] = {"",           "Count =    ", "Minimum =  ", "Maximum =  ", "Average =  ",
                               "Sum =      ", "Std Dev =  ", "Variance = ", "Rows =     "};
constexpr size_t kPollEvery = 100;

// Width of the field for a minimum, maximum, sum, average or spread of this type; counts use 10
// instead, set in op_statistics.
int display_width(int16_t type) {
  switch (type) {
    case T_INTEGER: return 10;
    case T_REAL: return 8;
    case T_DATE: return 30;
    case T_TIME: return 20;
    case T_CURRENCY: return 26;
    case T_DOUBLE: return 22;
    default: return 30;
  }
}

// The statistics shown together for values of a type, in the order of the line.
std::vector<int> all_statistics(int16_t type) {
  switch (type) {
    case T_TEXT: return {kCount, kRows, kMinimum, kMaximum};
    case T_DATE:
    case T_TIME: return {kCount, kRows, kMinimum, kMaximum, kAverage};
    case T_NOTE: return {kCount, kRows};
    default: return {kCount, kRows, kMinimum, kMaximum, kSum, kAverage, kDeviation, kVariance};
  }
}

// A single statistic that does not suit the type: 84 or 150 (0 when it suits).
int unsuited(int16_t type, int stat) {
  // Stat 0 passes for every type because all_statistics then picks the ones that suit. NOTE is
  // tested next so that it gets its own message rather than the general one.
  if (stat == kCount || stat == kRows || stat == 0) return 0;
  if (type == T_NOTE) return kMsgNoteCountOnly;
  const bool spread = stat == kSum || stat == kDeviation || stat == kVariance;
  if ((type == T_TEXT || type == T_DATE || type == T_TIME) && spread) return kMsgNotForThisType;
  if (type == T_TEXT && stat == kAverage) return kMsgNotForThisType;
  return 0;
}

// One result: its value (a temporary) and, for the spread, the DOUBLE it came from.
struct Result {
  ValueRef value = nullptr;
  double raw = 0;
  bool raw_null = true;
};

// Turns a DOUBLE result into a value of the column's type. What cannot be represented becomes a
// null: a NaN or infinity from an overflowed sum stops at the first test, and INTEGER and CURRENCY
// also check the conversion's own outcome.
ValueRef number_of_type(Engine& e, int16_t type, double x) {
  if (!std::isfinite(x)) return null_of(e, type);
  uint8_t out[8] = {};
  switch (type) {
    case T_INTEGER: {
      const int32_t v = double_to_integer(x);
      return v == kNullInteger ? null_of(e, type) : make_integer(e, v);
    }
    case T_REAL: double_to_real(x, out); break;
    case T_CURRENCY:
      if (!double_to_currency(x, e.values.currency_places, out)) return null_of(e, type);
      break;
    case T_DATE:
    case T_TIME: wr32(out, uint32_t(int32_t(x))); break;
    default: return make_double(e, x);
  }
  return temp_new(e, type, out, 0);
}

// An exact integral result in the value type; beyond the type's range: null.
ValueRef exact_of_type(Engine& e, int16_t type, __int128 v) {
  uint8_t out[8] = {};
  if (type == T_CURRENCY) {
    // The limit is in currency units and exclusive: 9999999999999999 is kept, 10000000000000000
    // gives a null. The test comes before the cast, which would otherwise cut the 128-bit sum down
    // to 64 bits.
    if (v >= __int128(1e16) || v <= -__int128(1e16)) return null_of(e, type);
    currency_from_units(int64_t(v), out);
    return temp_new(e, type, out, 0);
  }
  // INTEGER, DATE and TIME share a limit of nine digits, tighter than 32 bits: 600000000 +
  // 500000000 = 1100000000 would fit an int32_t but comes out as null.
  if (v >= __int128(1000000000) || v <= -__int128(1000000000)) return null_of(e, type);
  wr32(out, uint32_t(int32_t(v)));
  return temp_new(e, type, out, 0);
}

// Reads one statistic out of the finished pass. The count covers the non-null values that were
// added, while `rows` is the catalog's figure for the table, whatever the WHERE clause selected.
Result compute(Engine& e, const StatisticsPass& p, int stat, int32_t rows) {
  Result r;
  const int16_t type = p.type;
  if (stat == kCount) return Result{make_integer(e, p.count), 0, true};
  if (stat == kRows) return Result{make_integer(e, rows), 0, true};
  // With no values the remaining statistics are nulls of the column's type. Leaving here also
  // keeps a zero count away from the divisions for the average.
  if (p.count == 0) {
    r.value = null_of(e, type);
    return r;
  }
  // These types take sum and average from the 128-bit integer sum, so no rounding builds up over
  // the pass; REAL and DOUBLE use the compensated sum.
  const bool exact = type == T_INTEGER || type == T_CURRENCY || type == T_DATE || type == T_TIME;
  switch (stat) {
    case kMinimum:
    case kMaximum: {
      const uint8_t* v = (stat == kMinimum ? p.least : p.greatest).data();
      // INTEGER and REAL extremes were widened to DOUBLE by the pass, so they are converted back
      // to the column's type here; a DOUBLE is copied as it stands.
      if (p.kept_type == T_DOUBLE) {
        double x;
        std::memcpy(&x, v, 8);
        r.value = type == T_DOUBLE ? temp_new(e, T_DOUBLE, v, 0) : number_of_type(e, type, x);
      } else if (type == T_TEXT) {
        r.value = temp_new(e, T_TEXT, v, uint16_t(p.width));
      } else {
        r.value = temp_new(e, type, v, 0);
      }
      return r;
    }
    case kSum:
      if (exact) r.value = exact_of_type(e, type, p.exact);
      else r.value = number_of_type(e, type, p.total());
      return r;
    case kAverage:
      // The exact average is rounded to a whole unit: INTEGER values 1, 2 and 2 sum to 5, and 5 /
      // 3 gives 2.
      if (exact) r.value = exact_of_type(e, type, divide_rounded(p.exact, p.count));
      else r.value = number_of_type(e, type, p.total() / double(p.count));
      return r;
    default: {
      // The spread is kept twice. For the INTEGER values 1 and 2 the variance is 0.25, which an
      // INTEGER cannot hold, so raw carries the DOUBLE for store_result while value has the
      // column's type for the display.
      const double var = p.variance();
      r.raw = stat == kVariance ? var : std::sqrt(var);
      r.raw_null = !std::isfinite(r.raw);
      r.value = number_of_type(e, type, r.raw);
      return r;
    }
  }
}

std::string padded_left(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// A value in its field: numbers at the right, other values at the left.
std::string field(Engine& e, ValueRef v, int width) {
  // A null number is shown as the null text, cut to the width and set at the right like the
  // numbers around it.
  const int16_t type = value_type(v);
  if (is_numeric_type(type)) {
    if (is_null(v)) return padded_left(e.values.null_text.substr(0, size_t(width)), size_t(width));
    return padded_left(format_field(e, v, -width), size_t(width));
  }
  return format_field(e, v, width);
}

// Where the values come from: a column of the row, or an expression evaluated on it.
struct ValueSource {
  int layout_index = -1;  // a column
  // Points into the command's operands, which outlive the pass; it is used when layout_index is
  // negative.
  const Operand* expression = nullptr;
  TableRow row;
};

// The value of the current row: a temporary or the row's payload in *payload with its type;
// false when an expression failed (the error pending). *payload nullptr: a null.
bool row_value_of(Engine& e, ValueSource& src, const TableLayout& l, const uint8_t* data, size_t len,
                  const uint8_t** payload, int16_t* type) {
  if (src.layout_index >= 0) {
    const ColumnData d = row_column(l, size_t(src.layout_index), data, len);
    *payload = d.null ? nullptr : d.data;
    *type = int16_t(l.columns[size_t(src.layout_index)].type);
    return true;
  }
  // The payload may lie in the temporary made here, so the caller must use it before it resets the
  // temporary area.
  const ValueRef v = evaluate_on_row(e, *src.expression, src.row, data, len);
  // No ValueRef at all means that the evaluation failed and ends the pass; a null value is a
  // success that leaves *payload empty.
  if (!v) return false;
  *type = value_type(v);
  *payload = is_data_type(*type) && !is_null(v) ? v : nullptr;
  return true;
}

// Stores a single statistic. For the spread, an existing data variable receives the unrounded
// DOUBLE, or a null DOUBLE when there is none; a variable not yet there receives the result in the
// column's type.
void store_result(Engine& e, const std::string& variable, int stat, const Result& r) {
  const ValueRef existing = var_find(e, variable);
  const bool spread = stat == kDeviation || stat == kVariance;
  if (existing && is_data_type(value_type(existing))) {
    const int16_t have = value_type(existing);
    if (spread) {
      var_assign(e, variable, r.raw_null ? null_of(e, T_DOUBLE) : make_double(e, r.raw));
      return;
    }
    // An existing variable whose type does not admit the result is cleared before the assignment
    // below.
    if (assign_rule(value_type(r.value), have) == AssignRule::Error) var_clear(e, variable);
  }
  var_assign(e, variable, r.value);
}

}  // namespace

// Finds the table, settles where the values come from, then feeds each selected row's non-null
// value to one StatisticsPass. Results are computed after the selection is closed, and the show
// lambda prints or stores them.
void op_statistics(Engine& e, const StatisticsOperands& o) {
  RowFrame f;
  if (begin_reading_command(e, kLockStatistics, o.table.text, f) != 0) return;
  const TableInfo info = table_info_load(e, f.table);
  // A view has no row count in the catalog; -1 marks that and is displayed as N/A.
  const int32_t rows = f.view ? -1 : info.row_count;
  // A row count request overrides the statistic number, so `all` needs both to be absent.
  const bool all = o.statistic == 0 && !o.row_count;
  const int single = o.row_count ? kRows : o.statistic;
  std::string head;  // the column's name; empty: 9 blanks

  auto show = [&](const std::vector<int>& stats, const std::vector<Result>& results, int16_t type) {
    // One statistic can go to a variable; the full line is displayed even if a variable was given.
    if (o.result_variable && !all) return store_result(e, o.result_variable->text, single, results[0]);
    // The name is cut or padded to 8 characters plus a blank, the same 9 columns as the nameless
    // start: PRICE is followed by 4 blanks.
    std::string line = head.empty() ? std::string(9, ' ') : (head + std::string(8, ' ')).substr(0, 8) + " ";
    for (size_t i = 0; i < stats.size(); ++i) {
      if (i) line += std::string(9, ' ');
      line += kLabels[stats[i]];
      if (stats[i] == kRows && rows < 0) line += padded_left(" N/A ", 10);
      else line += field(e, results[i].value, stats[i] == kCount || stats[i] == kRows ? 10 : display_width(type));
    }
    put_text(e, line);
    new_line(e);
  };

  // The row count alone: from the catalog, no row read.
  if (single == kRows) {
    show({kRows}, {Result{make_integer(e, rows), 0, true}}, T_INTEGER);
    return;
  }
  // Numbers outside Stat end the command quietly, before they could index kLabels.
  if (single < 0 || single > kRows) return;

  const TableLayout layout = table_layout(e, f.table);
  ValueSource src;
  int16_t type = 0;
  if (o.column_is_name) {
    int column = -1;
    if (find_column(e, o.column.text, f.table, &column) != 1) {
      set_message_arg(e, o.column.text, 1);
      set_error(e, kMsgColumnNotInTable);
      return;
    }
    // The catalog's column number is not the position in the row layout, and row_column needs the
    // position, so it is looked up here.
    for (size_t i = 0; i < layout.columns.size(); ++i)
      if (layout.columns[i].column == column) src.layout_index = int(i);
    if (src.layout_index < 0) {
      set_message_arg(e, o.column.text, 1);
      set_error(e, kMsgColumnNotInTable);
      return;
    }
    type = int16_t(layout.columns[size_t(src.layout_index)].type);
    head = layout.columns[size_t(src.layout_index)].name.data();
    // A column's type is known at once, so an unsuitable statistic is refused before any row is
    // read. For an expression the same test waits for its first value.
    if (const int err = unsuited(type, single)) return set_error(e, err);
  } else {
    src.expression = &o.expression;
    src.row.set_table(e, f.table);
  }
  // An expression still has type 0 here, which keeps its layout_index of -1 from being used as an
  // index.
  const size_t text_width = type == T_TEXT ? size_t(layout.columns[size_t(src.layout_index)].length) : 0;

  // The condition is declared and opened before the selection, which is given a pointer to it, so
  // it must last as long as the selection.
  CondRun cond;
  CondRunOptions copt;
  copt.caching = !f.view;
  if (cond_run_open(e, cond, o.where.header, o.where.bytes, f.table, copt) != 0) return;
  Selection s;
  SelectOptions sopt;
  // The empty case gets its own warning after the loop, so the selection is told not to give one.
  sopt.warn_empty = false;
  if (open_selection(e, s, f.table, &cond, nullptr, sopt) != 0) return close_selection(e, s);

  std::vector<StatisticsPass> pass;  // made at the first value (an expression's type is known then)
  if (type != 0) pass.emplace_back(type, text_width, e.values.currency_places);
  size_t seen = 0;
  bool failed = false;
  while (selection_next(e, s) == 1) {
    // Counts the selected rows, nulls included, to tell "no rows" from "rows without values".
    ++seen;
    // Temporaries made for the row are released at the end of the turn, so a long table does not
    // pile them up. add() copies what it keeps and must run before the reset.
    const TempMark mark = temp_mark(e);
    const uint8_t* payload = nullptr;
    int16_t t = 0;
    if (!row_value_of(e, src, layout, s.data, s.length, &payload, &t)) {
      failed = true;
      break;
    }
    if (payload) {
      if (pass.empty()) {
        // An expression's first value fixes the type.
        if (t == T_TEXT) {
          set_error(e, kMsgTextExpression);
          failed = true;
          break;
        }
        if (const int err = unsuited(t, single)) {
          set_error(e, err);
          failed = true;
          break;
        }
        type = t;
        pass.emplace_back(type, 0, e.values.currency_places);
      }
      // Later values of an expression may differ in type from the first. Numbers are converted to
      // the first value's type, and left out if the conversion fails or gives a null; other
      // mismatches are skipped.
      if (t == type) {
        pass[0].add(payload);
      } else if (is_numeric_type(t) && is_numeric_type(type)) {
        uint8_t converted[8];
        if (convert_numeric(e, payload, type, converted) && rd32(converted) != kNullMarker) pass[0].add(converted);
      }
    }
    temp_reset(e, mark);
    // Stopping here is not a failure: the statistics of the rows read so far are still shown or
    // stored.
    if (seen % kPollEvery == 0 && abort_prompt(e)) break;
  }
  failed = failed || s.failed;
  close_selection(e, s);
  if (failed) {
    if (seen == 0) show_warning(e, kMsgSelectionFailed, "-WARNING- No rows satisfy the WHERE clause");
    return;
  }
  if (seen == 0) {
    show_warning(e, kMsgSelectionFailed, "-WARNING- No rows satisfy the WHERE clause");
    // The command goes on without rows, giving a count of 0 and nulls for the value statistics.
    // For a single statistic the pending error is cleared as well.
    if (!all) e.vm.pending_error = 0;
  }
  if (type == 0) type = T_DOUBLE;  // an expression that gave no value
  if (pass.empty()) pass.emplace_back(type, text_width, e.values.currency_places);
  const std::vector<int> stats = all ? all_statistics(type) : std::vector<int>{single};
  std::vector<Result> results;
  for (int stat : stats) results.push_back(compute(e, pass[0], stat, rows));
  show(stats, results, type);
}

}  // namespace zent
