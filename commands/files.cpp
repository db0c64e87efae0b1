#include "commands/files.h"

#include "commands/pending.h"

namespace zent {

void op_disk_space(Engine& e, const DiskSpaceOperands&) { not_carried_yet(e); }
void op_directory_listing(Engine& e, const DirectoryListingOperands&) { not_carried_yet(e); }
void op_change_directory(Engine& e, const ChangeDirectoryOperands&) { not_carried_yet(e); }
void op_show_directory(Engine& e, const ShowDirectoryOperands&) { not_carried_yet(e); }
void op_select_drive(Engine& e, const SelectDriveOperands&) { not_carried_yet(e); }
void op_show_drive(Engine& e, const ShowDriveOperands&) { not_carried_yet(e); }
void op_delete_files(Engine& e, const DeleteFilesOperands&) { not_carried_yet(e); }
void op_rename_files(Engine& e, const RenameFilesOperands&) { not_carried_yet(e); }
void op_copy_files(Engine& e, const CopyFilesOperands&) { not_carried_yet(e); }

}  // namespace zent
