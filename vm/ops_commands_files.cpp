// Command instructions for menus and choice lists (99h, EDh), listings (88h), the disk
// (DCh, DDh), directories and drives (9Bh) and files (AFh, DBh, 9Eh).
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "vm/ops_commands.h"
#include "vm/program_image.h"

namespace zent {

namespace {

// 99h menu: the result variable's name, the menu name, the module name (B bit 0), a start
// line (B bit 1).
void handle_menu(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const bool has_module = b & 1, has_start = b & 2;
  const std::vector<ValueRef> v = pop_values(e, 2 + (has_module ? 1 : 0) + (has_start ? 1 : 0));
  size_t at = 0;
  MenuOperands o;
  o.result_variable = catalog_name(e, v[at++]);
  o.menu = file_name(e, v[at++]);
  if (has_module) o.module = block_name(e, v[at++]);
  if (has_start) {
    int row = 0;
    if (!read_start_line(e, v[at], row)) return command_skip(e);
    o.start_line = row;
  }
  const int entry = o.module ? find_block(e.image.dir, BLK_MENU, o.menu.text, o.module->text)
                             : find_in_current_module(e, BLK_MENU, o.menu.text);
  std::string bytes;
  if (entry >= 0 && read_block_bytes(e, entry, bytes)) o.block = std::move(bytes);
  run_command(e, table_guard(op), false, o, op_menu);
}

// EDh choice list, kind B / 16: the result variable's name, a table name for kind 6, a
// start line when B AND 0Fh is not 0.
void handle_choice(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  ChoiceListOperands o;
  o.kind = b >> 4;
  const bool has_table = o.kind == 6, has_start = (b & 0x0F) != 0;
  const std::vector<ValueRef> v = pop_values(e, 1 + (has_table ? 1 : 0) + (has_start ? 1 : 0));
  size_t at = 0;
  o.result_variable = catalog_name(e, v[at++]);
  if (has_table) o.table = catalog_name(e, v[at++]);
  if (has_start) {
    int row = 0;
    if (!read_start_line(e, v[at], row)) return command_skip(e);
    o.start_line = row;
  }
  run_command(e, table_guard(op), false, o, op_choice_list);
}

// 88h LIST, kind B; kinds 8 and 11 name a table or view on top.
void handle_list(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  ListOperands o;
  o.kind = fetch_b(e);
  if (o.kind == 8 || o.kind == 11) o.name = catalog_name(e, pop_value(e));
  run_command(e, table_guard(op), false, o, op_list);
}

// DCh: B not 0, a drive or path on top.
void handle_disk_space(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  DiskSpaceOperands o;
  if (fetch_b(e) != 0) o.drive = file_name(e, pop_value(e));
  run_command(e, table_guard(op), false, o, op_disk_space);
}

// DDh: B not 0, a file pattern on top.
void handle_directory_listing(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  DirectoryListingOperands o;
  if (fetch_b(e) != 0) o.pattern = file_name(e, pop_value(e));
  run_command(e, table_guard(op), false, o, op_directory_listing);
}

// 9Bh: B bit 1 selects drives instead of directories, B bit 0 a name on top to change to.
void handle_directory(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const Guard g = table_guard(op);
  const bool drive = b & 2;
  if (!(b & 1)) {
    if (drive) return run_command(e, g, false, ShowDriveOperands{}, op_show_drive);
    return run_command(e, g, false, ShowDirectoryOperands{}, op_show_directory);
  }
  const Name name = file_name(e, pop_value(e));
  if (drive) return run_command(e, g, false, SelectDriveOperands{name}, op_select_drive);
  run_command(e, g, false, ChangeDirectoryOperands{name}, op_change_directory);
}

// AFh: the pattern on top.
void handle_delete_files(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  DeleteFilesOperands o{file_name(e, pop_value(e))};
  run_command(e, table_guard(op), false, o, op_delete_files);
}

// DBh: the old name, then the new name.
void handle_rename_files(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const std::vector<ValueRef> v = pop_values(e, 2);
  RenameFilesOperands o{file_name(e, v[0]), file_name(e, v[1])};
  run_command(e, table_guard(op), false, o, op_rename_files);
}

// 9Eh: the source, then the destination unless B = 0. A lone source must name a drive or
// a directory (":" or "\"), else message 2088.
void handle_copy_files(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const std::vector<ValueRef> v = pop_values(e, b == 0 ? 1 : 2);
  CopyFilesOperands o;
  o.source = file_name(e, v[0]);
  if (b != 0) {
    o.destination = file_name(e, v[1]);
  } else if (o.source.text.find_first_of(":\\") == std::string::npos) {
    set_error(e, kMsgCannotCopy);
    return command_skip(e);
  }
  run_command(e, table_guard(op), false, o, op_copy_files);
}

}  // namespace

void register_file_command_ops(HandlerTable& t) {
  t[0x99] = handle_menu;
  t[0xED] = handle_choice;
  t[0x88] = handle_list;
  t[0xDC] = handle_disk_space;
  t[0xDD] = handle_directory_listing;
  t[0x9B] = handle_directory;
  t[0xAF] = handle_delete_files;
  t[0xDB] = handle_rename_files;
  t[0x9E] = handle_copy_files;
}

}  // namespace zent
