// The pending list against the operations: every entry point of an opcode the opcode list
// calls Pending ends with fatal error 30007 on its own, and no entry point of another does.
#include <functional>
#include <string>

#include "commands/database.h"
#include "commands/operands.h"
#include "console/console.h"
#include "tests/support/storage_fixture.h"
#include "vm/pending_opcodes.h"

namespace zent::storage_test {
namespace {

// Runs the engine's operations with default operands and holds the outcome against the opcode
// list. A table pairs opcodes with callables, the fixture runs one callable on an engine of its
// own and reports whether it ended with error 30007, and the test collects those answers in two
// arrays indexed by opcode. Several entries can share an opcode, so both arrays are filled
// completely before the comparison with opcode_status and kPendingOpcodes starts.
struct EntryPoint {
  uint8_t opcode;
  const char* name;
  // The operations take different operand types, so each table row wraps its call in a lambda;
  // this one signature lets them all stand in the same vector.
  std::function<void(Engine&)> run;
};

// Every operation's entry point, with default operands. A new entry point is added here.
const std::vector<EntryPoint>& entry_points() {
  // Built once, on the first call, and returned by reference afterwards. An opcode may appear in
  // several rows (0x6B has seven) and an operation under several opcodes (op_row_display under
  // 0xCE and 0xD4), so neither column is a unique key.
  static const std::vector<EntryPoint> all = {
      {0x60, "op_user", [](Engine& e) { op_user(e, UserOperands{}); }},
      {0x61, "op_redefine", [](Engine& e) { op_redefine(e, RedefineOperands{}); }},
      {0x63, "op_load_line", [](Engine& e) { op_load_line(e, LoadLineOperands{}); }},
      {0x69, "op_table_editor", [](Engine& e) { op_table_editor(e, TableEditorOperands{}); }},
      {0x6B, "op_define_begin", [](Engine& e) { op_define_begin(e, DefineBeginOperands{}); }},
      {0x6B, "op_define_column", [](Engine& e) { op_define_column(e, DefineColumnOperands{}); }},
      {0x6B, "op_define_end", [](Engine& e) { op_define_end(e, DefineEndOperands{}); }},
      {0x6B, "op_define_owner_password", [](Engine& e) { op_define_owner_password(e, DefineOwnerPasswordOperands{}); }},
      {0x6B, "op_define_rule", [](Engine& e) { op_define_rule(e, DefineRuleOperands{}); }},
      {0x6B, "op_define_table", [](Engine& e) { op_define_table(e, DefineTableOperands{}); }},
      {0x6B, "op_define_table_password", [](Engine& e) { op_define_table_password(e, DefineTablePasswordOperands{}); }},
      {0x88, "op_list", [](Engine& e) { op_list(e, ListOperands{}); }},
      {0x8A, "op_set_variables_from_row", [](Engine& e) { op_set_variables_from_row(e, SetVariablesOperands{}); }},
      {0x8F, "op_release_row_pointer", [](Engine& e) { op_release_row_pointer(e, ReleaseRowPointerOperands{}); }},
      {0x8F, "op_set_row_pointer", [](Engine& e) { op_set_row_pointer(e, SetRowPointerOperands{}); }},
      {0x94, "op_append", [](Engine& e) { op_append(e, AppendOperands{}); }},
      {0x95, "op_backup", [](Engine& e) { op_backup(e, BackupOperands{}); }},
      {0x97, "op_build_key", [](Engine& e) { op_build_key(e, BuildKeyOperands{}); }},
      {0x98, "op_change", [](Engine& e) { op_change(e, ChangeOperands{}); }},
      {0x99, "op_menu", [](Engine& e) { op_menu(e, MenuOperands{}); }},
      {0x9A, "op_enter_form", [](Engine& e) { op_enter_form(e, EnterFormOperands{}); }},
      {0x9B, "op_change_directory", [](Engine& e) { op_change_directory(e, ChangeDirectoryOperands{}); }},
      {0x9B, "op_select_drive", [](Engine& e) { op_select_drive(e, SelectDriveOperands{}); }},
      {0x9B, "op_show_directory", [](Engine& e) { op_show_directory(e, ShowDirectoryOperands{}); }},
      {0x9B, "op_show_drive", [](Engine& e) { op_show_drive(e, ShowDriveOperands{}); }},
      {0x9E, "op_copy_files", [](Engine& e) { op_copy_files(e, CopyFilesOperands{}); }},
      {0x9F, "op_close_database", [](Engine& e) { op_close_database(e); }},
      {0xAB, "op_reload", [](Engine& e) { op_reload(e, ReloadOperands{}); }},
      {0xAC, "op_remove", [](Engine& e) { op_remove(e, RemoveOperands{}); }},
      {0xAF, "op_delete_files", [](Engine& e) { op_delete_files(e, DeleteFilesOperands{}); }},
      {0xB3, "op_open_database", [](Engine& e) { op_open_database(e, OpenDatabaseOperands{}); }},
      {0xBE, "op_rename", [](Engine& e) { op_rename(e, RenameOperands{}); }},
      {0xCA, "op_step_row_pointer", [](Engine& e) { op_step_row_pointer(e, StepRowPointerOperands{}); }},
      {0xCB, "op_print_report", [](Engine& e) { op_print_report(e, ReportOperands{}); }},
      {0xCC, "op_project", [](Engine& e) { op_project(e, ProjectOperands{}); }},
      {0xCE, "op_row_display", [](Engine& e) { op_row_display(e, RowDisplayOperands{}); }},
      {0xCF, "op_restore", [](Engine& e) { op_restore(e, RestoreOperands{}); }},
      {0xD4, "op_row_display", [](Engine& e) { op_row_display(e, RowDisplayOperands{}); }},
      {0xDB, "op_rename_files", [](Engine& e) { op_rename_files(e, RenameFilesOperands{}); }},
      {0xDC, "op_disk_space", [](Engine& e) { op_disk_space(e, DiskSpaceOperands{}); }},
      {0xDD, "op_directory_listing", [](Engine& e) { op_directory_listing(e, DirectoryListingOperands{}); }},
      {0xEB, "op_load_rows", [](Engine& e) { op_load_rows(e, LoadRowsOperands{}); }},
      {0xED, "op_choice_list", [](Engine& e) { op_choice_list(e, ChoiceListOperands{}); }},
      {0xF5, "op_pack", [](Engine& e) { op_pack(e, PackOperands{}); }},
      {0xF6, "op_edit_using_form", [](Engine& e) { op_edit_using_form(e, EditUsingFormOperands{}); }},
      {0xF8, "op_statistics", [](Engine& e) { op_statistics(e, StatisticsOperands{}); }},
      {0xFB, "op_delete_current_row", [](Engine& e) { op_delete_current_row(e, DeleteCurrentRowOperands{}); }},
      {0xFB, "op_delete_duplicates", [](Engine& e) { op_delete_duplicates(e, DeleteDuplicatesOperands{}); }},
      {0xFB, "op_drop_key", [](Engine& e) { op_drop_key(e, DropKeyOperands{}); }},
      {0xFC, "op_delete_rows", [](Engine& e) { op_delete_rows(e, DeleteRowsOperands{}); }},
      {0xFD, "op_load_begin", [](Engine& e) { op_load_begin(e, LoadBeginOperands{}); }},
      {0xFD, "op_load_end", [](Engine& e) { op_load_end(e, LoadEndOperands{}); }},
  };
  return all;
}

class PendingList : public StorageTest {
 protected:
  // Whether the entry point ends the program with fatal error 30007 on a fresh engine.
  bool ends_not_carried(const EntryPoint& p) {
    // A new engine for each entry keeps the screen text and any state of an earlier operation out
    // of this result. It is declared outside the try block because the handler still reads its
    // console.
    std::unique_ptr<Engine> en = make_engine(dir);
    if (!en) {
      // An ASSERT macro cannot be used in a function that returns bool, so the failure is recorded
      // here and the return keeps the null engine from being dereferenced below.
      ADD_FAILURE() << "no engine";
      return false;
    }
    try {
      p.run(*en);
    } catch (const ProgramEnd&) {
      // ProgramEnd alone does not say why the program ended, so the number is looked for on the
      // screen. With its parentheses, 30007 does not match inside a longer number. An end for
      // another reason gives false.
      return screen_text(en->console).find("(30007)") != std::string::npos;
    }
    // Reached when the operation returned normally, which counts as carried even if it reported an
    // ordinary error. Exceptions other than ProgramEnd are not caught here and fail the test.
    return false;
  }
};

TEST_F(PendingList, NamesExactlyTheOpcodesWhoseOperationsAreNotCarried) {
  // The empty braces set all 256 flags to false; without them the arrays would start with
  // indeterminate values.
  std::array<bool, 256> has_entry{}, not_carried{};
  for (const EntryPoint& p : entry_points()) {
    has_entry[p.opcode] = true;
    // The flag is only ever set, never cleared, so a later entry of the same opcode cannot undo
    // it. An opcode that is not Pending therefore passes only if none of its entries ends with
    // 30007.
    if (ends_not_carried(p)) not_carried[p.opcode] = true;
  }
  // The counter is an int because a uint8_t wraps from 255 to 0 and the loop would not end.
  for (int op = 0; op < 256; ++op) {
    // Without an entry there is no observed behaviour to compare; the last loop catches the
    // pending opcodes among those skipped here.
    if (!has_entry[size_t(op)]) continue;
    // EXPECT lets the loop go on, so one run names each opcode that disagrees, in either
    // direction.
    EXPECT_EQ(opcode_status(uint8_t(op)) == OpcodeStatus::Pending, not_carried[size_t(op)])
        << std::hex << op << ": the opcode list and the operations disagree";
  }
  // Closes the gap left by the skip above: a pending opcode without a table row would otherwise
  // pass untested. The cast to int makes the message show a number, since a uint8_t is streamed as
  // a character.
  for (uint8_t op : kPendingOpcodes) EXPECT_TRUE(has_entry[op]) << std::hex << int(op) << " has no entry point here";
}

}  // namespace
}  // namespace zent::storage_test
