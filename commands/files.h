// Files, directories and drives.
#pragma once
#include <optional>

#include "commands/operand_forms.h"

namespace zent {

struct Engine;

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

void op_disk_space(Engine& e, const DiskSpaceOperands& o);
void op_directory_listing(Engine& e, const DirectoryListingOperands& o);
void op_change_directory(Engine& e, const ChangeDirectoryOperands& o);
void op_show_directory(Engine& e, const ShowDirectoryOperands& o);
void op_select_drive(Engine& e, const SelectDriveOperands& o);
void op_show_drive(Engine& e, const ShowDriveOperands& o);
void op_delete_files(Engine& e, const DeleteFilesOperands& o);
void op_rename_files(Engine& e, const RenameFilesOperands& o);
void op_copy_files(Engine& e, const CopyFilesOperands& o);

}  // namespace zent
