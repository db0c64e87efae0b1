// Decoding of menus, choice lists, listings, file commands, the dump, the restore and
// data loading: 99h, EDh, 88h, DCh, DDh, 9Bh, AFh, DBh, 9Eh, 95h, CFh, EBh, FDh, 63h.
#include "commands_fixture.h"

namespace zent::testing {
namespace {

using FileCommands = CommandsTest;

// With second byte 3 the module and the start line are both on the stack above the menu name; with
// 0 neither is, and both optionals stay empty.
TEST_F(FileCommands, MenuAndChoiceList) {
  texts({"ANSWER", "main_menu", "shop_module"});
  integer(5);
  run(Code{0x99, 3});
  const MenuOperands& m = last<MenuOperands>();
  EXPECT_EQ(m.result_variable.text, "ANSWER");
  EXPECT_EQ(m.menu.text, "MAIN_MENU");
  EXPECT_EQ(m.module->text, "SHOP_MODULE");
  // Start lines are pushed counting from 1 and stored counting from 0, so 5 becomes 4.
  EXPECT_EQ(m.start_line.value_or(-1), 4);

  texts({"ANSWER", "menu.txt"});
  run(Code{0x99, 0});
  EXPECT_FALSE(last<MenuOperands>().module.has_value());
  EXPECT_FALSE(last<MenuOperands>().start_line.has_value());

  texts({"PICK", "ORDERS"});
  integer(2);
  // The high four bits of the byte are the kind and bit 0 announces a start line: 0x61 is kind 6
  // with a line. Kind 6 also takes a table, which kind 2 below does not.
  run(Code{0xED, 0x61});
  const ChoiceListOperands& c = last<ChoiceListOperands>();
  EXPECT_EQ(c.kind, 6);
  EXPECT_EQ(c.table->text, "ORDERS");
  EXPECT_EQ(c.start_line.value_or(-1), 1);

  texts({"PICK"});
  run(Code{0xED, 0x20});
  EXPECT_EQ(last<ChoiceListOperands>().kind, 2);
  EXPECT_FALSE(last<ChoiceListOperands>().table.has_value());

  // Earlier results are dropped so that an empty list afterwards proves this command recorded
  // nothing.
  seen.clear();
  text("PICK");
  integer(0);
  run(Code{0xED, 0x21});
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(e.vm.pending_error, 561);
  EXPECT_TRUE(stack_balanced());
}

// Where the second byte of DCh, DDh or 9Bh is odd here, one entry is popped. For 9Bh bit 1 chooses
// between directory and drive: 0 shows the directory, 1 changes it, 2 shows the drive, 3 selects
// one.
TEST_F(FileCommands, ListingsDirectoriesAndFiles) {
  text("ORDERS");
  run(Code{0x88, 8});
  EXPECT_EQ(last<ListOperands>().name->text, "ORDERS");
  run(Code{0x88, 4});
  EXPECT_FALSE(last<ListOperands>().name.has_value());

  text("a:");
  run(Code{0xDC, 1});
  EXPECT_EQ(last<DiskSpaceOperands>().drive->text, "A:");
  text("*.qdx");
  run(Code{0xDD, 1});
  EXPECT_EQ(last<DirectoryListingOperands>().pattern->text, "*.QDX");

  text("\\data");
  run(Code{0x9B, 1});
  EXPECT_EQ(last<ChangeDirectoryOperands>().directory.text, "\\DATA");
  run(Code{0x9B, 0});
  EXPECT_TRUE(std::holds_alternative<ShowDirectoryOperands>(seen.back()));
  text("b:");
  run(Code{0x9B, 3});
  EXPECT_EQ(last<SelectDriveOperands>().drive.text, "B:");
  run(Code{0x9B, 2});
  EXPECT_TRUE(std::holds_alternative<ShowDriveOperands>(seen.back()));

  text("*.bak");
  run(Code{0xAF});
  EXPECT_EQ(last<DeleteFilesOperands>().pattern.text, "*.BAK");
  texts({"old.txt", "new.txt"});
  run(Code{0xDB});
  EXPECT_EQ(last<RenameFilesOperands>().from.text, "OLD.TXT");
  EXPECT_EQ(last<RenameFilesOperands>().to.text, "NEW.TXT");
  EXPECT_TRUE(stack_balanced());
}

// The second byte tells whether a destination was pushed. Without one, the source must name a
// drive or directory: "a:\a.txt" passes, while plain "a.txt" is skipped with 2088 and still
// popped.
TEST_F(FileCommands, CopyWithOneNameNeedsADriveOrDirectory) {
  texts({"a.txt", "b.txt"});
  run(Code{0x9E, 1});
  EXPECT_EQ(last<CopyFilesOperands>().destination->text, "B.TXT");
  text("a:\\a.txt");
  run(Code{0x9E, 0});
  EXPECT_FALSE(last<CopyFilesOperands>().destination.has_value());

  seen.clear();
  text("a.txt");
  run(Code{0x9E, 0});
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(e.vm.pending_error, 2088);
  EXPECT_TRUE(stack_balanced());
}

TEST_F(FileCommands, BackupWords) {
  // 2 columns, options 5 (bits 10 and 12), a table, what 1; one sort entry, descending.
  texts({"ORDERS", "A", "B", "DATE"});
  // The first word is 0x7402: bits 14 and 15 hold what (1), bit 13 announces the table, bits 10 to
  // 12 hold the options (0x1400 / 0x400 = 5), and the low bits count two columns. In the second
  // word the low digit counts one sort entry and bit 4 makes it descending.
  run(Code{0x95}.w(0x2000 | 0x4000 | 0x1400 | 2).w(0x011).d({8}));
  const BackupOperands& o = last<BackupOperands>();
  EXPECT_EQ(o.what, 1);
  EXPECT_EQ(o.options, 5);
  EXPECT_EQ(o.table->text, "ORDERS");
  ASSERT_EQ(o.columns.size(), 2u);
  EXPECT_EQ(o.columns[1].text, "B");
  ASSERT_EQ(o.order.size(), 1u);
  EXPECT_TRUE(o.order[0].descending);
  EXPECT_TRUE(o.where.present());

  // Bits 14 and 15 give 3 here, and with bit 13 clear and no counts nothing is popped.
  run(Code{0x95}.w(0xC000).w(0).d());
  EXPECT_EQ(last<BackupOperands>().what, 3);
  EXPECT_FALSE(last<BackupOperands>().table.has_value());
  EXPECT_TRUE(stack_balanced());

  text("dump.txt");
  run(Code{0xCF});
  EXPECT_EQ(last<RestoreOperands>().file.text, "DUMP.TXT");
}

TEST_F(FileCommands, Loading) {
  texts({"A", "B", "data.txt", "ORDERS"});
  // The low bits count the columns, which lie below the file and the table; bit 15 sets fill.
  run(Code{0xEB}.w(0x8000 | 0x4000 | 0x2000 | 2));
  const LoadRowsOperands& l = last<LoadRowsOperands>();
  EXPECT_EQ(l.columns.size(), 2u);
  EXPECT_EQ(l.file.text, "DATA.TXT");
  EXPECT_EQ(l.table.text, "ORDERS");
  EXPECT_EQ(l.rules, RuleOption::NoCheck);  // bit 14 wins over bit 13
  EXPECT_TRUE(l.fill);
  texts({"x", "T"});
  run(Code{0xEB}.w(0x2000));
  EXPECT_EQ(last<LoadRowsOperands>().rules, RuleOption::Check);

  texts({"A", "ORDERS"});
  // Kind 0 has no file entry, so the one counted column lies directly below the table.
  run(Code{0xFD}.w(0x0001));
  EXPECT_EQ(last<LoadBeginOperands>().kind, 0);
  EXPECT_FALSE(last<LoadBeginOperands>().file.has_value());
  EXPECT_EQ(last<LoadBeginOperands>().table.text, "ORDERS");
  texts({"f.dat", "ORDERS"});
  run(Code{0xFD}.w(0x2000));
  EXPECT_EQ(last<LoadBeginOperands>().file->text, "F.DAT");
  run(Code{0xFD}.w(0x5000));
  EXPECT_TRUE(std::holds_alternative<LoadEndOperands>(seen.back()));

  // Other kinds take nothing and call nothing.
  seen.clear();
  // The low bits would count three entries, but none were pushed: this kind must leave the stack
  // alone and still clear the busy flag.
  run(Code{0xFD}.w(0x7003));
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(e.vm.cmd_busy);

  run(Code{0x63}.w(7).b('1').b(',').b('"').b('A').b('B').b('"').b(0));
  // The word 7 counts the closing zero byte as part of the line. The explicit length keeps that
  // byte in the expected string, which would otherwise end before it.
  EXPECT_EQ(last<LoadLineOperands>().line, std::string("1,\"AB\"\0", 7));
  EXPECT_TRUE(stack_balanced());
}

}  // namespace
}  // namespace zent::testing
