// Files, directories and drives: the decoded operands handed to utilities/. A name cut at
// 70 characters could name another file, so it is refused.
#include "commands/files.h"

#include "core/errors.h"
#include "core/message_numbers.h"
#include "utilities/directories.h"
#include "utilities/disk_listings.h"
#include "utilities/file_commands.h"

namespace zent {

namespace {

// The view points into the operand's own text, so the operand must outlive the call that uses it;
// passing a temporary would leave the view dangling.
std::optional<std::string_view> text_of(const std::optional<Name>& n) {
  if (!n) return std::nullopt;
  return std::string_view(n->text);
}

}  // namespace

void op_disk_space(Engine& e, const DiskSpaceOperands& o) {
  // An absent drive passes this test and goes on as nullopt.
  if (o.drive && o.drive->cut) return set_error(e, kMsgInvalidName);
  show_disk_space(e, text_of(o.drive));
}

void op_directory_listing(Engine& e, const DirectoryListingOperands& o) {
  if (o.pattern && o.pattern->cut) return set_error(e, kMsgInvalidName);
  list_directory(e, text_of(o.pattern));
}

void op_change_directory(Engine& e, const ChangeDirectoryOperands& o) {
  // Refused with the directory message, unlike the other commands here, which report an invalid
  // name.
  if (o.directory.cut) return set_error(e, kMsgCannotChangeDirectory);
  change_directory(e, o.directory.text);
}

void op_show_directory(Engine& e, const ShowDirectoryOperands&) { show_directory(e); }
void op_select_drive(Engine& e, const SelectDriveOperands& o) { select_drive(e, o.drive.text); }
void op_show_drive(Engine& e, const ShowDriveOperands&) { show_drive(e); }

void op_delete_files(Engine& e, const DeleteFilesOperands& o) {
  // Checked before anything is deleted, since a shortened pattern could match files the program
  // never meant.
  if (o.pattern.cut) return set_error(e, kMsgInvalidName);
  delete_files(e, o.pattern.text);
}

void op_rename_files(Engine& e, const RenameFilesOperands& o) {
  // One cut name is enough to stop the command before any file is renamed.
  if (o.from.cut || o.to.cut) return set_error(e, kMsgInvalidName);
  rename_files(e, o.from.text, o.to.text);
}

void op_copy_files(Engine& e, const CopyFilesOperands& o) {
  // The destination is optional, so its presence must be tested before its cut flag is read.
  if (o.source.cut || (o.destination && o.destination->cut)) return set_error(e, kMsgInvalidName);
  copy_files(e, o.source.text, text_of(o.destination));
}

}  // namespace zent
