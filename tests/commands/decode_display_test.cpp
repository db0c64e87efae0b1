// Decoding of the display and editing commands: CEh, D4h, 69h, 9Ah, F6h, CBh, CCh.
#include "commands_fixture.h"

namespace zent::testing {
namespace {

using DisplayCommands = CommandsTest;

std::string keys(const SortList& l) {
  std::string s;
  for (const SortKey& k : l) s += k.column + (k.descending ? "-" : "+");
  return s;
}

TEST_F(DisplayCommands, RowDisplayOrderingForms) {
  // B = 0: a sort list of w (entry 0, the last pushed, descending); w bit 15 asks for totals.
  texts({"ORDERS", "CITY", "DATE"});
  run(Code{0xCE, 0}.w(0x8012).d({1}));
  const RowDisplayOperands& rows = last<RowDisplayOperands>();
  EXPECT_EQ(rows.table.text, "ORDERS");
  EXPECT_EQ(keys(rows.order), "CITY+DATE-");
  EXPECT_TRUE(rows.totals);
  EXPECT_TRUE(rows.all_columns);
  EXPECT_TRUE(rows.where.present());

  // B bit 4: w names give the groups, ascending.
  texts({"ORDERS", "CITY", "DATE", "QTY"});
  run(Code{0xCE, 0x11}.w(3).d());
  EXPECT_TRUE(last<RowDisplayOperands>().groups_by_list);
  EXPECT_EQ(keys(last<RowDisplayOperands>().order), "CITY+DATE+QTY+");
  EXPECT_FALSE(last<RowDisplayOperands>().totals);

  // Groups by the shown columns: no ordering entries.
  texts({"ORDERS"});
  run(Code{0xCE, 0x01}.w(5).d());
  EXPECT_FALSE(last<RowDisplayOperands>().groups_by_list);
  EXPECT_TRUE(last<RowDisplayOperands>().order.empty());
  EXPECT_TRUE(stack_balanced());
}

TEST_F(DisplayCommands, ChosenColumnsWithDescriptorBytes) {
  // Items: NAME (width 10, total), compiled code (width 150, an expression), QTY (SUM),
  // then an expanded list of (name, width, total) triples; the table; one sort entry.
  text("NAME");
  integer(10);
  code_address(5);
  integer(150);
  text("QTY");
  integer(0);
  list("A=7=S, B", 2);
  integer(0);
  texts({"ORDERS", "DATE"});
  run(Code{0xD4, 0, 4, 0x02, 0x01, 5 << 2, 0}.w(0x001).d());
  const RowDisplayOperands& o = last<RowDisplayOperands>();
  EXPECT_FALSE(o.all_columns);
  EXPECT_EQ(o.table.text, "ORDERS");
  EXPECT_EQ(keys(o.order), "DATE+");
  ASSERT_EQ(o.items.size(), 5u);
  EXPECT_EQ(o.items[0].column.text, "NAME");
  EXPECT_EQ(o.items[0].width, 10);
  EXPECT_TRUE(o.items[0].total);
  EXPECT_TRUE(o.items[1].is_expression);
  EXPECT_TRUE(o.items[1].expression.is_code);
  EXPECT_EQ(o.items[1].expression.code.pc, 5);
  EXPECT_EQ(o.items[1].width, 100);  // a width above 100 counts as 100
  EXPECT_EQ(o.items[2].summary, uint8_t(SummaryKind::Sum));
  EXPECT_FALSE(o.items[2].total);
  EXPECT_EQ(o.items[3].column.text, "A");
  EXPECT_EQ(o.items[3].width, 7);
  EXPECT_TRUE(o.items[3].total);
  EXPECT_EQ(o.items[4].column.text, "B");
  EXPECT_FALSE(o.items[4].total);
  EXPECT_TRUE(stack_balanced());
}

TEST_F(DisplayCommands, ChosenColumnsReadNamesAndWidthsPushedAsCodeRelativeLiterals) {
  // Constants in the code, each after its type word: TEXT "QTY" at 2, INTEGER 12 at 10,
  // TEXT "T" at 16.
  expr_code = {0x03, 0x00, 0x03, 0x00, 'Q', 'T', 'Y', 0x00, 0x01, 0x00, 12, 0, 0, 0, 0x03, 0x00, 0x01, 0x00, 'T', 0x00};
  code_address(2);
  code_address(10);
  code_address(16);
  run(Code{0xD4, 0, 1, 0}.w(0).d());
  const RowDisplayOperands& o = last<RowDisplayOperands>();
  EXPECT_EQ(o.table.text, "T");
  ASSERT_EQ(o.items.size(), 1u);
  EXPECT_EQ(o.items[0].column.text, "QTY");
  EXPECT_EQ(o.items[0].width, 12);
  EXPECT_TRUE(stack_balanced());
}

TEST_F(DisplayCommands, ChosenColumnsAllAndThe210Cut) {
  text("All");
  integer(0);
  text("T");
  run(Code{0xD4, 0, 1, 0}.w(0).d());
  EXPECT_TRUE(last<RowDisplayOperands>().all_columns);
  EXPECT_TRUE(last<RowDisplayOperands>().items.empty());

  // 212 items: the 210th is kept, the two after it dropped.
  const ValueRef name = make_text(e, "C"), last_kept = make_text(e, "KEPT"), width = make_integer(e, 5);
  Code c{0xD4, 0, 212};
  for (int i = 0; i < 212; ++i) {
    push(e, i == 209 ? last_kept : name);
    push(e, width);
    c.b(0);
  }
  text("T");
  run(c.w(0).d());
  const RowDisplayOperands& o = last<RowDisplayOperands>();
  ASSERT_EQ(o.items.size(), 210u);
  EXPECT_EQ(o.items[209].column.text, "KEPT");
  EXPECT_EQ(o.items[209].width, 5);
  EXPECT_TRUE(stack_balanced());
}

TEST_F(DisplayCommands, TableEditorGuardItemsAndEscCheck) {
  text("NAME");
  integer(250);
  list("CITY=12, ZIP", 1);
  integer(0);
  texts({"CUSTOMERS", "NAME"});
  run(Code{0x69, 0x02}.w(0x011).d({3}));
  const TableEditorOperands& o = last<TableEditorOperands>();
  EXPECT_FALSE(o.browse);
  ASSERT_EQ(o.columns.size(), 3u);
  EXPECT_EQ(o.columns[0].width, 100);
  EXPECT_EQ(o.columns[1].column.text, "CITY");
  EXPECT_EQ(o.columns[1].width, 12);
  EXPECT_EQ(o.columns[2].column.text, "ZIP");
  EXPECT_EQ(o.columns[2].width, 0);
  EXPECT_EQ(o.table.text, "CUSTOMER");
  EXPECT_EQ(keys(o.order), "NAME-");
  EXPECT_FALSE(esc_check_in_tap);
  EXPECT_TRUE(e.vm.esc_check);  // restored
  EXPECT_TRUE(stack_balanced());

  // Read-only: EDIT is skipped with 41, BROWSE (bit 7) runs.
  e.vm.db_readonly = true;
  seen.clear();
  texts({"T"});
  run(Code{0x69, 0x00}.w(0).d());
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(e.vm.pending_error, 41);
  texts({"T"});
  run(Code{0x69, 0x80}.w(0).d());
  EXPECT_TRUE(last<TableEditorOperands>().browse);
  EXPECT_TRUE(stack_balanced());
}

TEST_F(DisplayCommands, EnterAndEditUsingAForm) {
  texts({"Order_Entry", "orders.txt"});
  integer(3);
  run(Code{0x9A, 0x12});
  const EnterFormOperands& o = last<EnterFormOperands>();
  EXPECT_EQ(o.form.text, "Order_Entry");
  EXPECT_EQ(o.file->text, "ORDERS.TXT");
  EXPECT_EQ(o.start_line.value_or(-1), 2);
  EXPECT_FALSE(o.row_limit.has_value());

  text("F");
  integer(100000);
  run(Code{0x9A, 0x01});
  EXPECT_EQ(last<EnterFormOperands>().row_limit.value_or(0), 100000);
  EXPECT_FALSE(last<EnterFormOperands>().start_line.has_value());

  // A start line outside the screen: 561, the command is skipped.
  seen.clear();
  text("F");
  integer(26);
  run(Code{0x9A, 0x10});
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(e.vm.pending_error, 561);
  EXPECT_TRUE(stack_balanced());

  texts({"F", "DATE"});
  integer(1);
  run(Code{0xF6, 1}.w(0x011).d({4}));
  const EditUsingFormOperands& u = last<EditUsingFormOperands>();
  EXPECT_EQ(keys(u.order), "DATE-");
  EXPECT_EQ(u.start_line.value_or(-1), 0);
  EXPECT_TRUE(u.where.present());
  EXPECT_TRUE(stack_balanced());
}

TEST_F(DisplayCommands, ReportAndProject) {
  texts({"Sales", "REGION", "AMOUNT"});
  run(Code{0xCB}.w(0x022).d());
  EXPECT_EQ(last<ReportOperands>().report.text, "Sales");
  EXPECT_EQ(keys(last<ReportOperands>().order), "REGION-AMOUNT+");

  texts({"NEWTAB", "#2", "A", "B", "A"});
  run(Code{0xCC, 2}.w(0x001).d({1}));
  const ProjectOperands& p = last<ProjectOperands>();
  EXPECT_EQ(p.new_table.text, "NEWTAB");
  EXPECT_EQ(p.source.pointer, 2);
  ASSERT_EQ(p.columns.size(), 2u);
  EXPECT_EQ(p.columns[1].text, "B");
  EXPECT_EQ(keys(p.order), "A+");

  texts({"NEWTAB", "ORDERS", "#3"});  // "#3" as a column: the third column of the source
  run(Code{0xCC, 1}.w(0).d());
  EXPECT_EQ(last<ProjectOperands>().source.table.text, "ORDERS");
  EXPECT_EQ(last<ProjectOperands>().columns[0].text, "#3");
  EXPECT_TRUE(stack_balanced());
}

}  // namespace
}  // namespace zent::testing
