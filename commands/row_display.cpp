// The row display (CEh, D4h): the selected rows of a table or view as a table of text, one
// output column per shown column or expression, under headings, paged; or one summary line
// per group of rows; with a totals line under the numeric columns.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commands/display.h"
#include "commands/display_frame.h"
#include "commands/row_display_internal.h"
#include "console/console.h"
#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "selection/cond_run.h"
#include "selection/selection.h"
#include "selection/sort_compare.h"
#include "storage/catalog/catalog.h"
#include "storage/locks/command_locks.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/rows/rows_source.h"
#include "values/conversions.h"
#include "values/formats.h"
#include "values/temp_area.h"

namespace zent {

namespace {

constexpr int kDefaultLineWidth = 79;
constexpr int kExpressionWidth = 15;
constexpr int kCountWidth = 10;
constexpr int kMinNarrowed = 8;  // a column narrowed to fit keeps at least this many positions
constexpr size_t kMaxGroupColumns = 10;
constexpr size_t kMaxCarriedColumns = 10;

const char* const kSummaryHeads[] = {"", "COUNT ", "MINIMUM ", "MAXIMUM ", "AVERAGE ", "SUM "};

std::string trimmed(const char* name) {
  std::string s(name);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int default_width_of(const Engine& e, const ColumnLayout& c) {
  switch (c.type) {
    case T_INTEGER: return 10;
    case T_REAL: return 8;
    case T_TEXT: return std::clamp(c.length, 8, 40);
    case T_DATE: return std::max(default_width(e, T_DATE), 8);
    case T_TIME: return std::max(default_width(e, T_TIME), 8);
    default: return 15;  // CURRENCY, DOUBLE, NOTE
  }
}

int layout_index_of(const TableLayout& l, int column) {
  for (size_t i = 0; i < l.columns.size(); ++i)
    if (l.columns[i].column == column) return int(i);
  return -1;
}

// The layout index of a named column, or -1 with error -18 naming it.
int named_column(Engine& e, int table, const TableLayout& l, const std::string& name) {
  int column = -1;
  const int i = find_column(e, name, table, &column) == 1 ? layout_index_of(l, column) : -1;
  if (i < 0) {
    set_message_arg(e, name, 1);
    set_error(e, kMsgColumnNotInTable);
  }
  return i;
}

// The shown columns with their headings, types and widths; 0, or -1 with the error set.
int build_columns(Engine& e, const RowDisplayOperands& o, int table, const TableLayout& l, int line_width,
                  std::vector<DisplayColumn>& out) {
  const bool rows_mode = o.form == 0;
  auto add = [&](DisplayColumn c, int given_width, bool total) {
    if (given_width > 0) c.width = std::min(given_width, line_width);
    c.total = rows_mode && (total || o.totals) && (c.type == 0 || can_total(c.type));
    out.push_back(std::move(c));
  };
  if (o.all_columns) {
    for (size_t i = 0; i < l.columns.size(); ++i) {
      DisplayColumn c;
      c.layout_index = int(i);
      c.type = int16_t(l.columns[i].type);
      c.heading = trimmed(l.columns[i].name.data());
      c.width = default_width_of(e, l.columns[i]);
      add(std::move(c), 0, false);
    }
    return 0;
  }
  for (const DisplayItem& it : o.items) {
    DisplayColumn c;
    c.summary = it.summary <= uint8_t(SummaryKind::Sum) ? it.summary : 0;
    if (it.is_expression) {
      c.expression = &it.expression;
      c.heading = "COMPUTED";
      c.width = kExpressionWidth;
    } else {
      c.layout_index = named_column(e, table, l, it.column.text);
      if (c.layout_index < 0) return -1;
      const ColumnLayout& col = l.columns[size_t(c.layout_index)];
      c.type = int16_t(col.type);
      c.heading = trimmed(col.name.data());
      c.width = default_width_of(e, col);
      if (const int err = summary_unsuited(c.type, c.summary)) {
        set_error(e, err);
        return -1;
      }
    }
    if (c.summary) c.heading = kSummaryHeads[c.summary] + c.heading;
    if (c.summary == int(SummaryKind::Count) && it.width <= 0) c.width = kCountWidth;
    add(std::move(c), it.width, it.total);
  }
  return 0;
}

// The first column at position 1, each next one a position after the end of the one before;
// the first that ends beyond the line is narrowed to what remains when more than 7
// positions remain (not a NOTE column), else it and the rest are not shown.
void fit_line(std::vector<DisplayColumn>& cols, int line_width) {
  int start = 1;
  for (size_t i = 0; i < cols.size(); ++i) {
    cols[i].start = start;
    if (start + cols[i].width > line_width) {
      const int remain = line_width - start;
      const bool note = cols[i].layout_index >= 0 && cols[i].type == T_NOTE;
      if (remain >= kMinNarrowed && !note) {
        cols[i].width = remain;
        cols.resize(i + 1);
      } else {
        cols.resize(i);
      }
      return;
    }
    start += cols[i].width + 1;
  }
}

// A group column's value in a row, as bytes of its width (a null: the marker).
std::vector<uint8_t> group_value(const TableLayout& l, int i, const uint8_t* data, size_t len) {
  const ColumnLayout& c = l.columns[size_t(i)];
  std::vector<uint8_t> v(std::max<size_t>(c.width, 4), 0);
  const ColumnData d = row_column(l, size_t(i), data, len);
  if (d.null || !d.data) wr32(v.data(), kNullMarker);
  else std::memcpy(v.data(), d.data, std::min(d.size, v.size()));
  return v;
}

// The row that a sort record carrying the shown and sort columns stands for.
size_t row_from_record(const TableLayout& l, const SortSpec& spec, const uint8_t* rec, uint8_t* row) {
  const size_t len = std::max<size_t>(row_init(l, row), l.fixed_size);
  uint32_t at = 0;
  for (const TrailerColumn& t : spec.trailer_columns) {
    std::memcpy(row + t.row_offset, rec + at, t.width);
    at += t.width;
  }
  for (const SortColumn& c : spec.columns) std::memcpy(row + c.row_offset, rec + c.rec_offset, c.width);
  return len;
}

}  // namespace

void op_row_display(Engine& e, const RowDisplayOperands& o) {
  RowFrame f;
  if (begin_reading_command(e, kLockRowDisplay, o.table.text, f) != 0) return;
  const TableLayout layout = table_layout(e, f.table);
  const int pw = e.console.page_width;
  const int line_width = pw >= 40 && pw <= 256 ? pw : kDefaultLineWidth;
  std::vector<DisplayColumn> cols;
  if (build_columns(e, o, f.table, layout, line_width, cols) != 0) return;
  fit_line(cols, line_width);

  // The order, and the group columns of the groups modes.
  const bool groups = o.form != 0;
  const bool summaries = std::any_of(cols.begin(), cols.end(), [](const DisplayColumn& c) { return c.summary; });
  SortOrder order;
  std::vector<int> group_columns;  // layout indexes
  if (groups && o.groups_by_list) {
    for (const SortKey& k : o.order) {
      const int i = named_column(e, f.table, layout, k.column);
      if (i < 0) return;
      group_columns.push_back(i);
    }
  } else if (groups) {
    for (const DisplayColumn& c : cols)
      if (c.layout_index >= 0 && !c.summary && c.type != T_NOTE && group_columns.size() < kMaxGroupColumns)
        group_columns.push_back(c.layout_index);
  }
  if (groups) {
    for (int i : group_columns) order.push_back(SortBy{trimmed(layout.columns[size_t(i)].name.data()), false});
  } else {
    for (const SortKey& k : o.order) order.push_back(SortBy{k.column, k.descending});
  }
  // Sorted records carry the shown columns when they are few plain columns.
  std::vector<int> carried;
  const bool carry = !order.empty() && !cols.empty() && cols.size() <= kMaxCarriedColumns &&
                     std::all_of(cols.begin(), cols.end(), [](const DisplayColumn& c) {
                       return c.layout_index >= 0 && c.type != T_NOTE;
                     });
  if (carry)
    for (const DisplayColumn& c : cols) carried.push_back(layout.columns[size_t(c.layout_index)].column);

  CondRun cond;
  CondRunOptions copt;
  copt.caching = !f.view;
  if (cond_run_open(e, cond, o.where.header, o.where.bytes, f.table, copt) != 0) return;
  Selection s;
  SelectOptions sopt;
  sopt.warn_empty = false;
  if (carry) sopt.trailer_columns = &carried;
  if (open_selection(e, s, f.table, &cond, order.empty() ? nullptr : &order, sopt) != 0 ||
      selection_next(e, s) != 1) {
    if (!s.failed) show_warning(e, kMsgSelectionFailed, "-WARNING- No rows satisfy the where clause");
    return close_selection(e, s);
  }

  Pager pager(e, cols);
  pager.start();
  TableRow context(e, f.table);
  std::vector<std::vector<uint8_t>> previous;  // the group columns of the row before
  std::vector<uint8_t> rebuilt(kMaxRowLength);
  const bool keep_last = groups || summaries;
  bool stopped = false, first = true;
  do {
    const TempMark mark = temp_mark(e);
    const uint8_t* data = s.data;
    size_t len = s.length;
    if (!data && s.record) {
      len = row_from_record(layout, *s.spec, s.record, rebuilt.data());
      data = rebuilt.data();
    }
    if (groups) {
      std::vector<std::vector<uint8_t>> now;
      bool changed = first;
      for (size_t g = 0; g < group_columns.size(); ++g) {
        now.push_back(group_value(layout, group_columns[g], data, len));
        const ColumnLayout& c = layout.columns[size_t(group_columns[g])];
        if (!first && value_compare(c.type, now[g].data(), previous[g].data(), now[g].size()) != 0) changed = true;
      }
      if (changed && !first) {
        if (!write_summary(e, pager, cols)) {
          stopped = true;
          break;
        }
        for (DisplayColumn& c : cols) c.clear();
      }
      previous = std::move(now);
    }
    std::vector<ValueRef> values(cols.size(), nullptr);
    for (size_t i = 0; i < cols.size() && !stopped; ++i) {
      DisplayColumn& c = cols[i];
      if (c.layout_index >= 0) {
        values[i] = row_value(e, layout, size_t(c.layout_index), data, len);
        continue;
      }
      ValueRef v = evaluate_on_row(e, *c.expression, context, data, len);
      if (!v) {
        stopped = true;
        break;
      }
      const int16_t t = value_type(v);
      if (c.type == 0 && is_data_type(t) && !(t == T_DATE && is_null(v))) {
        // The first value fixes an expression's type, a typed null too; a null DATE may be
        // the generic null, whose type says nothing of the expression's.
        c.type = t;
        if (const int err = summary_unsuited(t, c.summary)) {
          set_error(e, err);
          stopped = true;
          break;
        }
        if (c.total && !can_total(t)) c.total = false;
      }
      if (c.type != 0 && t != c.type && is_numeric_type(t) && is_numeric_type(c.type)) {
        uint8_t converted[8];
        if (convert_numeric(e, v, c.type, converted)) v = temp_new(e, c.type, converted, 0);
      }
      values[i] = v;
    }
    if (stopped) break;
    for (size_t i = 0; i < cols.size(); ++i) {
      DisplayColumn& c = cols[i];
      const bool same_type = is_data_type(value_type(values[i])) && value_type(values[i]) == c.type;
      if (same_type && (c.summary || c.total)) accumulate(e, c, values[i]);
      if (keep_last && values[i]) c.last.emplace(values[i]);
    }
    if (!groups && !summaries && !write_values(e, pager, cols, values)) stopped = true;
    temp_reset(e, mark);
    first = false;
  } while (!stopped && selection_next(e, s) == 1);
  const bool failed = s.failed;
  close_selection(e, s);
  if (stopped || failed) return;
  if (groups || summaries) write_summary(e, pager, cols);
  else write_totals(e, pager, cols);
}

}  // namespace zent
