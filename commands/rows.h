// The row commands: setting variables from a row, APPEND, CHANGE, the DELETE forms and
// the statistics of a column.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "commands/operand_forms.h"

namespace zent {

struct Engine;

// 8Ah: variables set from the columns of one row.
struct VariableColumn {
  Name variable;
  Name column;
};
struct SetVariablesOperands {
  TableOrPointer source;
  std::vector<VariableColumn> pairs;  // in push order
  uint8_t flags = 0;                  // B bit 7, as the instruction gave it
  WhereCondition where;               // with a table: the first row that satisfies it
};

// 94h APPEND.
struct AppendOperands {
  Name source;
  Name target;
  WhereCondition where;  // on the source
};

// 98h CHANGE.
enum class ChangeForm : uint8_t { CurrentRow = 0, AllTables = 1, OneTable = 2 };
struct Assignment {
  Name column;
  Operand value;  // a value, or the code of a compiled expression
};
struct ChangeOperands {
  ChangeForm form = ChangeForm::OneTable;
  int pointer = 0;  // CurrentRow: 1-3
  Name table;       // OneTable
  std::vector<Assignment> assignments;  // the last pushed pair first
  WhereCondition where;                 // not given for CurrentRow
};

// FBh DELETE, its three forms.
struct DeleteCurrentRowOperands {
  int pointer = 0;  // 1-3
};
struct DeleteDuplicatesOperands {
  Name table;
};
struct DropKeyOperands {
  Name table;
  Name column;
};

// FCh DELETE ROWS.
struct DeleteRowsOperands {
  Name table;
  WhereCondition where;
};

// F8h statistics of a column.
struct StatisticsOperands {
  int statistic = 0;        // 1 Count ... 8 Rows, 0 all of them (B AND 0Fh)
  bool row_count = false;   // B bit 6: the number of rows, no column
  bool column_is_name = false;  // B bit 5; otherwise `expression` holds the compiled code
  std::optional<Name> result_variable;  // B bit 7
  Name column;
  Operand expression;
  Name table;
  WhereCondition where;
};

void op_set_variables_from_row(Engine& e, const SetVariablesOperands& o);
void op_append(Engine& e, const AppendOperands& o);
void op_change(Engine& e, const ChangeOperands& o);
void op_delete_current_row(Engine& e, const DeleteCurrentRowOperands& o);
void op_delete_duplicates(Engine& e, const DeleteDuplicatesOperands& o);
void op_drop_key(Engine& e, const DropKeyOperands& o);
void op_delete_rows(Engine& e, const DeleteRowsOperands& o);
void op_statistics(Engine& e, const StatisticsOperands& o);

}  // namespace zent
