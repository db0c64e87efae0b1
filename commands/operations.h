// The command operations as the interpreter hands them over: one plain struct of decoded
// operands and one entry point per operation. The instruction handlers (vm/ops_commands*)
// decode, run the command guard, call the entry point, then clear cmd_busy, reset the
// stack and end the command; an operation only does its work and reports through
// pending_error.
//
// Values (ValueRef) and code addresses in these structs stay valid while the operation
// runs; names are copies.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/operand_forms.h"

namespace zent {

struct Engine;

// A table, or a row pointer (#1-#3) whose current row or selection stands for one.
struct TableOrPointer {
  int pointer = 0;  // 1-3; 0: the table below
  Name table;
};

// ---- user and rows -------------------------------------------------------------------

// 60h USER: the current password; without one the operation asks for it.
struct UserOperands {
  std::optional<Name> password;  // at most 8 characters (cut: too long)
};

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

// CAh: step a row pointer.
struct StepRowPointerOperands {
  int pointer = 0;                       // 1-3; 0 when the name is no pointer's
  std::optional<Name> status_variable;   // receives the status as an INTEGER
};

// 8Fh: set a row pointer on the first selected row, or release it.
struct SetRowPointerOperands {
  int pointer = 0;                      // 1-3; 0 when the name is no pointer's
  std::optional<Name> status_variable;  // B = 2
  Name table;
  SortList order;
  WhereCondition where;
};
struct ReleaseRowPointerOperands {
  int pointer = 0;  // 1-3; 0 when the name is no pointer's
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

// ---- catalog maintenance -------------------------------------------------------------

// 61h REDEFINE a column.
struct RedefineOperands {
  Name table;
  Name column;
  int type = 0;                      // B AND 0Fh
  std::optional<Name> new_name;
  std::optional<Operand> expression;  // as pushed: expression text, or the entry passed on
  std::optional<int32_t> length;      // B bit 4
};

// ABh RELOAD into a new database.
struct ReloadOperands {
  Name database;  // at most 70 characters, upper-cased
};

// ACh REMOVE.
enum class RemoveKind : uint8_t { Column = 0, Form = 1, Report = 2, Rule = 3, Table = 4, View = 5 };
struct RemoveOperands {
  RemoveKind kind = RemoveKind::Table;
  Name name;         // column, form, report, table or view
  Name table;        // Column: the table
  int32_t rule = 0;  // Rule: its number
};

// F5h PACK.
struct PackOperands {
  std::optional<Name> database;  // none: the open database
};

// BEh RENAME of a catalog object.
struct RenameOperands {
  int form = 0;               // 1-11
  std::optional<Name> old_name;  // the entry below the top (not in forms 8 and 10)
  Name new_name;              // the top entry
  std::optional<Name> table;  // form 2: the third name
};

// 6Bh definition statements.
struct DefineBeginOperands {
  std::optional<Name> database;  // at most 70 characters, upper-cased
};
struct DefineOwnerPasswordOperands {
  Name password;  // at most 8 characters (cut: too long)
};
struct DefineColumnOperands {
  Name column;
  int type = 0;   // (W / 256) AND 0Fh
  int key = 0;    // W AND 0Fh
  std::optional<int32_t> length;  // W AND F0h not 0
  std::optional<std::string> expression;  // statement 3
};
struct DefineTableOperands {
  Name table;
  std::vector<Name> columns;
};
// The seven entries of one rule condition; a null entry is empty (codes 0).
struct RuleCondition {
  int32_t connector = 0;
  Name column1, table1;
  int32_t boolean = 0;
  Name column2, table2;
  std::string value;  // at most 40 characters
};
struct DefineRuleOperands {
  std::string message;  // at most 40 characters
  std::vector<RuleCondition> conditions;
};
struct DefineTablePasswordOperands {
  bool modify = false;  // statement 7; statement 6 is the read password
  Name table;
  Name password;        // at most 8 characters (cut: too long)
};
struct DefineEndOperands {};

// ---- display, editing, forms, reports ------------------------------------------------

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

// 9Ah ENTER with a form.
struct EnterFormOperands {
  Name form;
  std::optional<int32_t> row_limit;  // B AND 0Fh = 1
  std::optional<Name> file;          // B AND 0Fh = 2
  std::optional<int> start_line;     // 0-based
};

// F6h EDIT USING a form.
struct EditUsingFormOperands {
  Name form;
  SortList order;
  std::optional<int> start_line;  // 0-based
  WhereCondition where;
};

// CBh print a report.
struct ReportOperands {
  Name report;
  SortList order;
  WhereCondition where;
};

// CCh PROJECT.
struct ProjectOperands {
  Name new_table;
  TableOrPointer source;
  std::vector<Name> columns;
  SortList order;
  WhereCondition where;
};

// 99h menu.
struct MenuOperands {
  Name result_variable;
  Name menu;                   // block or file name, at most 70 characters, upper-cased
  std::optional<Name> module;  // at most 14 characters, upper-cased
  std::optional<int> start_line;
};

// EDh choice list.
struct ChoiceListOperands {
  int kind = 0;  // B / 16
  Name result_variable;
  std::optional<Name> table;  // kind 6
  std::optional<int> start_line;
};

// ---- listings and files ----------------------------------------------------------------

// 88h LIST.
struct ListOperands {
  int kind = 0;
  std::optional<Name> name;  // kinds 8 and 11
};
// DCh disk space and memory sizes.
struct DiskSpaceOperands {
  std::optional<Name> drive;  // a drive or path
};
// DDh directory listing.
struct DirectoryListingOperands {
  std::optional<Name> pattern;
};
// 9Bh directories and drives.
struct ChangeDirectoryOperands {
  Name directory;
};
struct ShowDirectoryOperands {};
struct SelectDriveOperands {
  Name drive;  // a letter and ":"
};
struct ShowDriveOperands {};
// AFh delete files.
struct DeleteFilesOperands {
  Name pattern;
};
// DBh RENAME of files.
struct RenameFilesOperands {
  Name from;
  Name to;
};
// 9Eh copy files; with one name the destination is the current directory.
struct CopyFilesOperands {
  Name source;
  std::optional<Name> destination;
};

// ---- dump, restore, loading ---------------------------------------------------------------

// 95h BACKUP.
struct BackupOperands {
  int what = 0;     // first word bits 14-15
  int options = 0;  // first word bits 10-12
  std::optional<Name> table;  // bit 13
  std::vector<Name> columns;
  SortList order;
  WhereCondition where;
};
// CFh restore.
struct RestoreOperands {
  Name file;
};
// EBh load rows from a data file.
enum class RuleOption : uint8_t { Unchanged, Check, NoCheck };
struct LoadRowsOperands {
  std::vector<Name> columns;
  Name file;
  Name table;
  RuleOption rules = RuleOption::Unchanged;  // W bits 13-14
  bool fill = false;                          // W bit 15
};
// FDh begin (kinds 0-3) and end (kind 5) of a load block.
struct LoadBeginOperands {
  int kind = 0;
  std::vector<Name> columns;
  std::optional<Name> file;  // kinds 2 and 3
  Name table;
};
struct LoadEndOperands {};
// 63h one data line of an open load block.
struct LoadLineOperands {
  std::string line;
};

// ---- the entry points --------------------------------------------------------------------

void op_user(Engine& e, const UserOperands& o);
void op_set_variables_from_row(Engine& e, const SetVariablesOperands& o);
void op_append(Engine& e, const AppendOperands& o);
void op_change(Engine& e, const ChangeOperands& o);
void op_delete_current_row(Engine& e, const DeleteCurrentRowOperands& o);
void op_delete_duplicates(Engine& e, const DeleteDuplicatesOperands& o);
void op_drop_key(Engine& e, const DropKeyOperands& o);
void op_delete_rows(Engine& e, const DeleteRowsOperands& o);
void op_step_row_pointer(Engine& e, const StepRowPointerOperands& o);
void op_set_row_pointer(Engine& e, const SetRowPointerOperands& o);
void op_release_row_pointer(Engine& e, const ReleaseRowPointerOperands& o);
void op_statistics(Engine& e, const StatisticsOperands& o);

void op_redefine(Engine& e, const RedefineOperands& o);
void op_reload(Engine& e, const ReloadOperands& o);
void op_remove(Engine& e, const RemoveOperands& o);
void op_pack(Engine& e, const PackOperands& o);
void op_rename(Engine& e, const RenameOperands& o);
void op_define_begin(Engine& e, const DefineBeginOperands& o);
void op_define_owner_password(Engine& e, const DefineOwnerPasswordOperands& o);
void op_define_column(Engine& e, const DefineColumnOperands& o);
void op_define_table(Engine& e, const DefineTableOperands& o);
void op_define_rule(Engine& e, const DefineRuleOperands& o);
void op_define_table_password(Engine& e, const DefineTablePasswordOperands& o);
void op_define_end(Engine& e, const DefineEndOperands& o);

void op_row_display(Engine& e, const RowDisplayOperands& o);
void op_table_editor(Engine& e, const TableEditorOperands& o);
void op_enter_form(Engine& e, const EnterFormOperands& o);
void op_edit_using_form(Engine& e, const EditUsingFormOperands& o);
void op_print_report(Engine& e, const ReportOperands& o);
void op_project(Engine& e, const ProjectOperands& o);
void op_menu(Engine& e, const MenuOperands& o);
void op_choice_list(Engine& e, const ChoiceListOperands& o);

void op_list(Engine& e, const ListOperands& o);
void op_disk_space(Engine& e, const DiskSpaceOperands& o);
void op_directory_listing(Engine& e, const DirectoryListingOperands& o);
void op_change_directory(Engine& e, const ChangeDirectoryOperands& o);
void op_show_directory(Engine& e, const ShowDirectoryOperands& o);
void op_select_drive(Engine& e, const SelectDriveOperands& o);
void op_show_drive(Engine& e, const ShowDriveOperands& o);
void op_delete_files(Engine& e, const DeleteFilesOperands& o);
void op_rename_files(Engine& e, const RenameFilesOperands& o);
void op_copy_files(Engine& e, const CopyFilesOperands& o);

void op_backup(Engine& e, const BackupOperands& o);
void op_restore(Engine& e, const RestoreOperands& o);
void op_load_rows(Engine& e, const LoadRowsOperands& o);
void op_load_begin(Engine& e, const LoadBeginOperands& o);
void op_load_end(Engine& e, const LoadEndOperands& o);
void op_load_line(Engine& e, const LoadLineOperands& o);

// Any one operation's operands: what the engine's command tap receives.
using CommandOperands = std::variant<
    UserOperands, SetVariablesOperands, AppendOperands, ChangeOperands, DeleteCurrentRowOperands,
    DeleteDuplicatesOperands, DropKeyOperands, DeleteRowsOperands, StepRowPointerOperands,
    SetRowPointerOperands, ReleaseRowPointerOperands, StatisticsOperands, RedefineOperands,
    ReloadOperands, RemoveOperands, PackOperands, RenameOperands, DefineBeginOperands,
    DefineOwnerPasswordOperands, DefineColumnOperands, DefineTableOperands, DefineRuleOperands,
    DefineTablePasswordOperands, DefineEndOperands, RowDisplayOperands, TableEditorOperands,
    EnterFormOperands, EditUsingFormOperands, ReportOperands, ProjectOperands, MenuOperands,
    ChoiceListOperands, ListOperands, DiskSpaceOperands, DirectoryListingOperands,
    ChangeDirectoryOperands, ShowDirectoryOperands, SelectDriveOperands, ShowDriveOperands,
    DeleteFilesOperands, RenameFilesOperands, CopyFilesOperands, BackupOperands, RestoreOperands,
    LoadRowsOperands, LoadBeginOperands, LoadEndOperands, LoadLineOperands>;

}  // namespace zent
