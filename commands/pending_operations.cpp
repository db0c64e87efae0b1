// The command operations not carried yet: each ends the program with fatal error 30007, as
// a command this engine does not carry would. The work that carries an operation moves
// its entry point into its own subsystem, deletes the body here and, once no entry point
// of an opcode is left here, takes the opcode out of kOperationPending below and out of
// kPendingOpcodes (vm/pending_opcodes.h).
#include "commands/operations.h"
#include "core/errors.h"
#include "commands/pending.h"

namespace zent {

namespace {

// The command opcodes whose operation (or one of whose operations) is still a body below.
constexpr uint8_t kOperationPending[] = {
    0x60, 0x8A, 0x94, 0x98, 0xFB, 0xFC, 0x61, 0xAB, 0xAC, 0xF5, 0xBE, 0xCE,
    0xD4, 0xCA, 0x8F, 0x69, 0x9A, 0xF6, 0xCB, 0xCC, 0xED, 0x88, 0xDC, 0xDD, 0x9B, 0xAF,
    0xDB, 0x9E, 0xF8, 0x95, 0xCF, 0xEB, 0x63, 0xFD, 0x99,
};

[[noreturn]] void not_carried_yet(Engine& e) { fatal_error(e, 7); }

}  // namespace

bool operation_pending(uint8_t opcode) {
  for (uint8_t op : kOperationPending)
    if (op == opcode) return true;
  return false;
}

// Filled by the row-changing commands.
void op_append(Engine& e, const AppendOperands&) { not_carried_yet(e); }
void op_change(Engine& e, const ChangeOperands&) { not_carried_yet(e); }
void op_delete_current_row(Engine& e, const DeleteCurrentRowOperands&) { not_carried_yet(e); }
void op_delete_duplicates(Engine& e, const DeleteDuplicatesOperands&) { not_carried_yet(e); }
void op_drop_key(Engine& e, const DropKeyOperands&) { not_carried_yet(e); }
void op_delete_rows(Engine& e, const DeleteRowsOperands&) { not_carried_yet(e); }

// Filled by the row pointers of the selection layer.
void op_set_variables_from_row(Engine& e, const SetVariablesOperands&) { not_carried_yet(e); }
void op_step_row_pointer(Engine& e, const StepRowPointerOperands&) { not_carried_yet(e); }
void op_set_row_pointer(Engine& e, const SetRowPointerOperands&) { not_carried_yet(e); }
void op_release_row_pointer(Engine& e, const ReleaseRowPointerOperands&) { not_carried_yet(e); }

// Filled by the statistics command.
void op_statistics(Engine& e, const StatisticsOperands&) { not_carried_yet(e); }

// Filled by the projection to a new table.
void op_project(Engine& e, const ProjectOperands&) { not_carried_yet(e); }

// Filled by the maintenance commands.
void op_redefine(Engine& e, const RedefineOperands&) { not_carried_yet(e); }
void op_reload(Engine& e, const ReloadOperands&) { not_carried_yet(e); }
void op_remove(Engine& e, const RemoveOperands&) { not_carried_yet(e); }
void op_pack(Engine& e, const PackOperands&) { not_carried_yet(e); }
void op_rename(Engine& e, const RenameOperands&) { not_carried_yet(e); }

// Filled by passwords and access rights.
void op_user(Engine& e, const UserOperands&) { not_carried_yet(e); }

// Filled by the row display.
void op_row_display(Engine& e, const RowDisplayOperands&) { not_carried_yet(e); }

// Filled by the table editor.
void op_table_editor(Engine& e, const TableEditorOperands&) { not_carried_yet(e); }

// Filled by the form run-time.
void op_enter_form(Engine& e, const EnterFormOperands&) { not_carried_yet(e); }
void op_edit_using_form(Engine& e, const EditUsingFormOperands&) { not_carried_yet(e); }

// Filled by report printing.
void op_print_report(Engine& e, const ReportOperands&) { not_carried_yet(e); }

// Filled by menus and choice lists.
void op_menu(Engine& e, const MenuOperands&) { not_carried_yet(e); }
void op_choice_list(Engine& e, const ChoiceListOperands&) { not_carried_yet(e); }

// Filled by listings and file utilities.
void op_list(Engine& e, const ListOperands&) { not_carried_yet(e); }
void op_disk_space(Engine& e, const DiskSpaceOperands&) { not_carried_yet(e); }
void op_directory_listing(Engine& e, const DirectoryListingOperands&) { not_carried_yet(e); }
void op_change_directory(Engine& e, const ChangeDirectoryOperands&) { not_carried_yet(e); }
void op_show_directory(Engine& e, const ShowDirectoryOperands&) { not_carried_yet(e); }
void op_select_drive(Engine& e, const SelectDriveOperands&) { not_carried_yet(e); }
void op_show_drive(Engine& e, const ShowDriveOperands&) { not_carried_yet(e); }
void op_delete_files(Engine& e, const DeleteFilesOperands&) { not_carried_yet(e); }
void op_rename_files(Engine& e, const RenameFilesOperands&) { not_carried_yet(e); }
void op_copy_files(Engine& e, const CopyFilesOperands&) { not_carried_yet(e); }

// Filled by the definition dump.
void op_backup(Engine& e, const BackupOperands&) { not_carried_yet(e); }

// Filled by the restore of a definition dump.
void op_restore(Engine& e, const RestoreOperands&) { not_carried_yet(e); }

// Filled by data loading.
void op_load_rows(Engine& e, const LoadRowsOperands&) { not_carried_yet(e); }
void op_load_begin(Engine& e, const LoadBeginOperands&) { not_carried_yet(e); }
void op_load_end(Engine& e, const LoadEndOperands&) { not_carried_yet(e); }
void op_load_line(Engine& e, const LoadLineOperands&) { not_carried_yet(e); }

}  // namespace zent
