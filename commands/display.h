// Showing rows and choosing: the row display, the table editor, menus, choice lists and LIST.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "commands/operand_forms.h"

namespace zent {

struct Engine;

// CEh and D4h row display.
enum class SummaryKind : uint8_t { None = 0, Count = 1, Minimum = 2, Maximum = 3, Average = 4, Sum = 5 };
struct DisplayItem {
  bool is_expression = false;  // headed "COMPUTED"
  Name column;                 // a column item
  Operand expression;          // an expression item: its compiled code
  int32_t width = 0;           // at most 100
  bool total = false;
  uint8_t summary = 0;         // SummaryKind, as the descriptor byte gave it (bits 2-7)
};
struct RowDisplayOperands {
  Name table;
  uint8_t form = 0;             // B (B1): 0 the rows, otherwise one summary line per group
  bool totals = false;          // rows: w bit 15
  bool groups_by_list = false;  // groups: B bit 4, `order` holds the group columns
  SortList order;               // rows: the sort list; groups by list: the groups, ascending
  bool all_columns = true;      // CEh, or D4h whose first item is "all"
  std::vector<DisplayItem> items;  // D4h, at most 210
  WhereCondition where;
};

// 69h EDIT and BROWSE (the table editor).
struct EditColumn {
  Name column;
  int32_t width = 0;  // at most 100
};
struct TableEditorOperands {
  bool browse = false;
  std::vector<EditColumn> columns;  // at most 210
  Name table;
  SortList order;
  WhereCondition where;
};

// 99h menu.
struct MenuOperands {
  Name result_variable;
  Name menu;                   // block or file name, at most 70 characters, upper-cased
  std::optional<Name> module;  // at most 14 characters, upper-cased
  std::optional<int> start_line;
  std::optional<std::string> block;  // the menu block's bytes, when the code file has one
};

// EDh choice list.
struct ChoiceListOperands {
  int kind = 0;  // B / 16
  Name result_variable;
  std::optional<Name> table;  // kind 6
  std::optional<int> start_line;
};

// 88h LIST.
struct ListOperands {
  int kind = 0;
  std::optional<Name> name;  // kinds 8 and 11
};

void op_row_display(Engine& e, const RowDisplayOperands& o);
void op_table_editor(Engine& e, const TableEditorOperands& o);
void op_menu(Engine& e, const MenuOperands& o);
void op_choice_list(Engine& e, const ChoiceListOperands& o);
void op_list(Engine& e, const ListOperands& o);

}  // namespace zent
