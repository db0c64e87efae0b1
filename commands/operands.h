// The command operations as the interpreter hands them over: per family one header with
// the plain structs of decoded operands and one entry point per operation. The instruction
// handlers (vm/ops_commands*) decode, run the command guard, call the entry point, then
// clear cmd_busy, reset the stack and end the command; an operation only does its work and
// reports through pending_error.
//
// Values (ValueRef) and code addresses in these structs stay valid while the operation
// runs; names are copies.
#pragma once
#include <variant>

#include "commands/definitions.h"
#include "commands/display.h"
#include "commands/exchange.h"
#include "commands/files.h"
#include "commands/forms.h"
#include "commands/maintenance.h"
#include "commands/reports.h"
#include "commands/rows.h"
#include "commands/security.h"
#include "commands/selections.h"

namespace zent {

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
