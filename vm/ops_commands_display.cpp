// Command instructions that show or edit rows: the row display (CEh, D4h), the table
// editor (69h), ENTER and EDIT USING a form (9Ah, F6h), reports (CBh) and PROJECT (CCh).
#include <cctype>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "values/conversions.h"
#include "values/list_expansion.h"
#include "vm/ops_commands.h"

namespace zent {

namespace {

constexpr int32_t kMaxItemWidth = 100;

int32_t item_width(Engine& e, ValueRef v) {
  const int32_t w = value_to_integer(e, v);
  return w > kMaxItemWidth ? kMaxItemWidth : w;
}

std::vector<ValueRef> tail(const std::vector<ValueRef>& v, size_t from) {
  return std::vector<ValueRef>(v.begin() + std::ptrdiff_t(from), v.end());
}

// Column items pushed as (name, width) pairs. An expanded list in a name's place supplies
// `per_item` values per item instead: name, width and, for 3, a total flag.
template <class Item, class Make>
std::vector<Item> column_items(Engine& e, const std::vector<Operand>& v, size_t n, int per_item, Make make) {
  std::vector<Item> out;
  for (size_t i = 0; i < n && out.size() < kMaxColumnList; ++i) {
    const Operand& subject = v[2 * i];
    const ValueRef width = value_of(e, v[2 * i + 1]);
    if (!subject.is_code && value_type(subject.value) == T_LIST) {
      const std::vector<ValueRef> items = list_items(subject.value);
      for (size_t j = 0; j < items.size() && out.size() < kMaxColumnList; j += size_t(per_item)) {
        const ValueRef w = j + 1 < items.size() ? items[j + 1] : nullptr;
        const bool total = per_item == 3 && j + 2 < items.size() && value_to_integer(e, items[j + 2]) != 0;
        out.push_back(make(Operand{false, items[j], {}}, w, total, uint8_t(0), true));
      }
      continue;
    }
    out.push_back(make(subject, width, false, uint8_t(i), false));
  }
  return out;
}

// How many ordering entries CEh and D4h take: a sort list (form 0), the group columns
// (form not 0 with bit 4), or none.
int ordering_count(uint8_t form, uint16_t w) {
  if (form == 0) return sort_entry_count(w);
  return (form & 0x10) ? (w & 0x7FFF) : 0;
}

void read_ordering(Engine& e, RowDisplayOperands& o, uint16_t w, const std::vector<ValueRef>& entries) {
  if (o.form == 0) {
    o.order = sort_list(e, w & 0x7FFF, entries);
    o.totals = (w & 0x8000) != 0;
  } else if (o.form & 0x10) {
    o.groups_by_list = true;
    for (const Name& n : column_list(e, entries)) {
      if (o.order.size() == kMaxSortKeys) break;
      o.order.push_back(SortKey{n.text, false});
    }
  }
}

// CEh: the table name, then the ordering entries.
void handle_show_rows(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const uint16_t w = fetch_w(e);
  const InlineData d = fetch_d(e);
  const std::vector<ValueRef> v = pop_values(e, 1 + ordering_count(b, w));
  RowDisplayOperands o;
  o.form = b;
  o.table = catalog_name(e, v[0]);
  read_ordering(e, o, w, tail(v, 1));
  o.where = where_condition(d);
  run_command(e, table_guard(op), false, o, op_row_display);
}

bool is_all(const std::string& s) {
  return s.size() == 3 && std::toupper(uint8_t(s[0])) == 'A' && std::toupper(uint8_t(s[1])) == 'L' &&
         std::toupper(uint8_t(s[2])) == 'L';
}

// D4h: B2 items (a column name or compiled code, then a width), described by the B2 inline
// bytes; the table name; the ordering entries.
void handle_show_columns(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b1 = fetch_b(e);
  const uint8_t b2 = fetch_b(e);
  std::vector<uint8_t> desc(b2);
  for (uint8_t& x : desc) x = fetch_b(e);
  const uint16_t w = fetch_w(e);
  const InlineData d = fetch_d(e);
  const std::vector<Operand> v = pop_operands(e, 2 * b2 + 1 + ordering_count(b1, w));
  RowDisplayOperands o;
  o.form = b1;
  o.items = column_items<DisplayItem>(
      e, v, b2, 3, [&](const Operand& subject, ValueRef width, bool total, uint8_t index, bool listed) {
        DisplayItem it;
        const uint8_t byte = listed ? 0 : desc[index];
        it.is_expression = (byte & 1) != 0;
        if (it.is_expression) it.expression = subject;
        else it.column = catalog_name(e, value_of(e, subject));
        it.width = width ? item_width(e, width) : 0;
        it.total = listed ? total : (byte & 2) != 0;
        it.summary = uint8_t(byte >> 2);
        return it;
      });
  o.all_columns = o.items.empty() || (!o.items[0].is_expression && is_all(o.items[0].column.text));
  if (o.all_columns) o.items.clear();
  const size_t at = 2 * size_t(b2);
  o.table = catalog_name(e, value_of(e, v[at]));
  read_ordering(e, o, w, values_of(e, v, at + 1, v.size() - at - 1));
  o.where = where_condition(d);
  run_command(e, table_guard(op), false, o, op_row_display);
}

// esc_check is off while the table editor runs.
class EscCheckOff {
 public:
  explicit EscCheckOff(Engine& e) : e_(e), saved_(e.vm.esc_check) { e.vm.esc_check = false; }
  ~EscCheckOff() { e_.vm.esc_check = saved_; }
  EscCheckOff(const EscCheckOff&) = delete;
  EscCheckOff& operator=(const EscCheckOff&) = delete;

 private:
  Engine& e_;
  bool saved_;
};

// 69h EDIT (B bit 7 clear) or BROWSE: B AND 7Fh items (column name, width), the table
// name, the sort entries of w.
void handle_table_editor(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const uint16_t w = fetch_w(e);
  const InlineData d = fetch_d(e);
  const size_t n = b & 0x7F;
  const std::vector<Operand> v = pop_operands(e, int(2 * n + 1) + sort_entry_count(w));
  TableEditorOperands o;
  o.browse = (b & 0x80) != 0;
  o.columns = column_items<EditColumn>(e, v, n, 2, [&](const Operand& subject, ValueRef width, bool, uint8_t, bool) {
    return EditColumn{catalog_name(e, value_of(e, subject)), width ? item_width(e, width) : 0};
  });
  o.table = catalog_name(e, value_of(e, v[2 * n]));
  o.order = sort_list(e, w, values_of(e, v, 2 * n + 1, v.size() - 2 * n - 1));
  o.where = where_condition(d);
  const Guard g = o.browse ? Guard::Command : Guard::CommandChanges;
  if (!command_begin(e, g)) return;
  GuardedScope scope(e, g);
  {
    EscCheckOff off(e);
    deliver(e, o, op_table_editor);
  }
  command_finish(e, false);
}

// 9Ah ENTER: the form name; by B AND 0Fh nothing, a row limit or a file name; a start line
// when B AND F0h is not 0.
void handle_enter(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const int source = b & 0x0F;
  if (source > 2) fatal_error(e, kFatalInvalidInstruction);  // no such form
  const bool has_start = (b & 0xF0) != 0;
  const std::vector<ValueRef> v = pop_values(e, 1 + (source ? 1 : 0) + (has_start ? 1 : 0));
  size_t at = 0;
  EnterFormOperands o;
  o.form = whole_name(e, v[at++]);
  if (source == 1) o.row_limit = value_to_integer(e, v[at++]);
  if (source == 2) o.file = file_name(e, v[at++]);
  if (has_start) {
    int row = 0;
    if (!read_start_line(e, v[at], row)) return command_skip(e);
    o.start_line = row;
  }
  run_command(e, table_guard(op), true, o, op_enter_form);
}

// F6h EDIT USING: the form name, the sort entries of w, a start line when B = 1.
void handle_edit_using(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const uint16_t w = fetch_w(e);
  const InlineData d = fetch_d(e);
  const bool has_start = b == 1;
  const int nsort = sort_entry_count(w);
  const std::vector<ValueRef> v = pop_values(e, 1 + nsort + (has_start ? 1 : 0));
  EditUsingFormOperands o;
  o.form = whole_name(e, v[0]);
  o.order = sort_list(e, w, std::vector<ValueRef>(v.begin() + 1, v.begin() + 1 + nsort));
  if (has_start) {
    int row = 0;
    if (!read_start_line(e, v.back(), row)) return command_skip(e);
    o.start_line = row;
  }
  o.where = where_condition(d);
  run_command(e, table_guard(op), true, o, op_edit_using_form);
}

// CBh: the report name, the sort entries of w.
void handle_report(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint16_t w = fetch_w(e);
  const InlineData d = fetch_d(e);
  const std::vector<ValueRef> v = pop_values(e, 1 + sort_entry_count(w));
  ReportOperands o;
  o.report = whole_name(e, v[0]);
  o.order = sort_list(e, w, tail(v, 1));
  o.where = where_condition(d);
  run_command(e, table_guard(op), false, o, op_print_report);
}

// CCh PROJECT: the new table's name, the source (a table or a row pointer), B column
// names, the sort entries of w.
void handle_project(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const uint16_t w = fetch_w(e);
  const InlineData d = fetch_d(e);
  const std::vector<ValueRef> v = pop_values(e, 2 + b + sort_entry_count(w));
  ProjectOperands o;
  o.new_table = catalog_name(e, v[0]);
  if (looks_like_row_pointer(e, v[1])) {
    if (!read_row_pointer(e, v[1], o.source.pointer)) return command_skip(e);
  } else {
    o.source.table = catalog_name(e, v[1]);
  }
  o.columns = column_list(e, std::vector<ValueRef>(v.begin() + 2, v.begin() + 2 + b));
  o.order = sort_list(e, w, tail(v, 2 + size_t(b)));
  o.where = where_condition(d);
  run_command(e, table_guard(op), true, o, op_project);
}

}  // namespace

void register_display_command_ops(HandlerTable& t) {
  t[0xCE] = handle_show_rows;
  t[0xD4] = handle_show_columns;
  t[0x69] = handle_table_editor;
  t[0x9A] = handle_enter;
  t[0xF6] = handle_edit_using;
  t[0xCB] = handle_report;
  t[0xCC] = handle_project;
}

}  // namespace zent
