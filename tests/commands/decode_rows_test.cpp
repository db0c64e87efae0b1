// Decoding of the row commands: 8Ah, 94h, 98h, FBh, FCh, CAh, 8Fh, F8h.
#include "commands_fixture.h"

namespace zent::testing {
namespace {

using RowCommands = CommandsTest;

TEST_F(RowCommands, AppendNamesAndWhere) {
  texts({"source_table", "Target"});
  // The WHERE bytes are copied unread, even though the first equals the command's own code. The
  // header 0x1003 combines the 1 given here, times 0x1000, with the length of three bytes.
  run(Code{0x94}.d({0x94, 0x01, 0x02}, 1));
  const AppendOperands& o = last<AppendOperands>();
  // Names in row commands keep their case; only the length is limited, here from twelve characters
  // to eight.
  EXPECT_EQ(o.source.text, "source_t");
  EXPECT_TRUE(o.source.cut);
  EXPECT_EQ(o.target.text, "Target");
  EXPECT_EQ(o.where.header, 0x1003);
  EXPECT_EQ(o.where.bytes, (std::vector<uint8_t>{0x94, 0x01, 0x02}));
  EXPECT_TRUE(stack_balanced());
  // The busy flag is set while the operation is called and cleared again by the time the command
  // returns.
  EXPECT_TRUE(busy_in_tap);
  EXPECT_FALSE(e.vm.cmd_busy);
}

TEST_F(RowCommands, ChangeTakesPairsFromTheTop) {
  // Form 2: (column, value) pairs, then the table on top; a value may be compiled code.
  texts({"PRICE"});
  code_address(4);
  texts({"CITY", "Paris", "ORDERS"});
  // The high byte of the word is the form and the low byte the number of pairs: 0x0202 is form 2
  // with two pairs.
  run(Code{0x98}.w(0x0202).d({7}));
  const ChangeOperands& o = last<ChangeOperands>();
  EXPECT_EQ(o.form, ChangeForm::OneTable);
  EXPECT_EQ(o.table.text, "ORDERS");
  ASSERT_EQ(o.assignments.size(), 2u);
  EXPECT_EQ(o.assignments[0].column.text, "CITY");  // the last pushed pair first
  EXPECT_EQ(text_of(o.assignments[0].value.value), "Paris");
  EXPECT_EQ(o.assignments[1].column.text, "PRICE");
  EXPECT_TRUE(o.assignments[1].value.is_code);
  EXPECT_EQ(o.assignments[1].value.code.pc, 4);
  EXPECT_TRUE(o.where.present());

  // Form 1: no top entry.
  texts({"QTY"});
  integer(3);
  // In form 1 the topmost entry is already a value. Taking a table name first would shift the
  // pairs by one entry.
  run(Code{0x98}.w(0x0101).d({1}));
  const ChangeOperands& all = last<ChangeOperands>();
  EXPECT_EQ(all.form, ChangeForm::AllTables);
  EXPECT_EQ(all.assignments.size(), 1u);
  EXPECT_TRUE(stack_balanced());
}

TEST_F(RowCommands, ChangeReadsNamesPushedAsCodeRelativeLiterals) {
  // TEXT constants in the code: "QTY" at 2, "T" at 9 (each after its type word).
  expr_code = {0x03, 0x00, 0x03, 0x00, 'Q', 'T', 'Y', 0x03, 0x00, 0x01, 0x00, 'T', 0xBF, 0xBF, 0xBF, 0xBF};
  code_address(2);
  // The same address is pushed twice on purpose: as a column it is read into "QTY", as a value it
  // must stay code.
  code_address(2);  // the assigned value keeps its code address
  code_address(9);
  run(Code{0x98}.w(0x0201).d({7}));
  const ChangeOperands& o = last<ChangeOperands>();
  EXPECT_EQ(o.table.text, "T");
  ASSERT_EQ(o.assignments.size(), 1u);
  EXPECT_EQ(o.assignments[0].column.text, "QTY");
  EXPECT_TRUE(o.assignments[0].value.is_code);
  EXPECT_TRUE(stack_balanced());
}

// Form 0 changes the row of a pointer, so the top entry must name one: "#2" gives pointer 2, and
// the two WHERE bytes are read past but not kept.
TEST_F(RowCommands, ChangeOfAPointerRowIgnoresWhereAndRefusesOtherNames) {
  texts({"QTY", "1", "#2"});
  run(Code{0x98}.w(0x0001).d({1, 2}));
  const ChangeOperands& o = last<ChangeOperands>();
  EXPECT_EQ(o.form, ChangeForm::CurrentRow);
  EXPECT_EQ(o.pointer, 2);
  EXPECT_FALSE(o.where.present());

  seen.clear();
  texts({"QTY", "1", "#5"});
  // "#5" names no pointer. The command is skipped with 493 instead of ending in a fatal error, and
  // its three entries are popped all the same.
  run(Code{0x98}.w(0x0001).d());
  EXPECT_TRUE(seen.empty());  // skipped
  EXPECT_EQ(e.vm.pending_error, 493);
  EXPECT_TRUE(stack_balanced());
  EXPECT_FALSE(e.vm.cmd_busy);

  texts({"QTY", "1", "T"});
  expect_fatal(0, [&] { run(Code{0x98}.w(0x0301).d()); });  // no form 3
}

// The second byte of FBh picks the form and with it the entries: 0 takes a pointer, 1 a table, 2 a
// column and a table. Value 3 is fatal, unlike a bad pointer name, which only sets an error.
TEST_F(RowCommands, DeleteForms) {
  text("#3");
  run(Code{0xFB, 0});
  EXPECT_EQ(last<DeleteCurrentRowOperands>().pointer, 3);
  text("orders");
  run(Code{0xFB, 1});
  EXPECT_EQ(last<DeleteDuplicatesOperands>().table.text, "orders");
  texts({"CITY", "ORDERS"});
  run(Code{0xFB, 2});
  EXPECT_EQ(last<DropKeyOperands>().column.text, "CITY");
  EXPECT_EQ(last<DropKeyOperands>().table.text, "ORDERS");
  EXPECT_TRUE(stack_balanced());

  seen.clear();
  text("ORDERS");
  run(Code{0xFB, 0});  // a pointer is required
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(e.vm.pending_error, 493);
  expect_fatal(0, [&] { run(Code{0xFB, 3}); });

  text("T");
  run(Code{0xFC}.d({9}));
  EXPECT_EQ(last<DeleteRowsOperands>().table.text, "T");
  EXPECT_EQ(last<DeleteRowsOperands>().where.bytes, std::vector<uint8_t>{9});
}

TEST_F(RowCommands, SetVariablesFromAPointerOrATable) {
  texts({"V1", "NAME", "V2", "CITY", "#1"});
  // The low bits of 0x82 count two pairs and bit 7 is passed on as the flags. The pairs come out
  // in the order pushed, whereas those of 98h start with the last one.
  run(Code{0x8A, 0x82}.d({5}));
  const SetVariablesOperands& p = last<SetVariablesOperands>();
  EXPECT_EQ(p.source.pointer, 1);
  ASSERT_EQ(p.pairs.size(), 2u);
  EXPECT_EQ(p.pairs[0].variable.text, "V1");
  EXPECT_EQ(p.pairs[0].column.text, "NAME");
  EXPECT_EQ(p.pairs[1].column.text, "CITY");
  EXPECT_EQ(p.flags, 0x80);
  // As with 98h, a pointer as the source makes the WHERE bytes meaningless, so they are dropped.
  EXPECT_FALSE(p.where.present());

  texts({"V1", "NAME", "CUSTOMERS"});
  run(Code{0x8A, 0x01}.d({5}));
  const SetVariablesOperands& t = last<SetVariablesOperands>();
  // Pointer 0 means that the source is a table.
  EXPECT_EQ(t.source.pointer, 0);
  EXPECT_EQ(t.source.table.text, "CUSTOMER");
  EXPECT_TRUE(t.where.present());

  seen.clear();
  // A name starting with # that is no pointer is refused with 493, not taken for a table.
  texts({"V1", "NAME", "#7"});
  run(Code{0x8A, 0x01}.d());
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(e.vm.pending_error, 493);
  EXPECT_TRUE(stack_balanced());
}

TEST_F(RowCommands, RowPointers) {
  texts({"#2", "STATUS"});
  // A second byte of 1 means that a status variable lies above the pointer name.
  run(Code{0xCA, 1});
  EXPECT_EQ(last<StepRowPointerOperands>().pointer, 2);
  EXPECT_EQ(last<StepRowPointerOperands>().status_variable->text, "STATUS");
  // A name that is no pointer's reaches the operation, which reports it and stores the status.
  texts({"#9"});
  run(Code{0xCA, 0});
  EXPECT_EQ(last<StepRowPointerOperands>().pointer, 0);
  EXPECT_FALSE(last<StepRowPointerOperands>().status_variable.has_value());

  texts({"#1", "ST", "ORDERS", "DATE", "AMOUNT"});
  // The word 0x012 counts two sort entries and marks entry 0 as descending. Entries are numbered
  // from the top of the stack, so entry 0 is AMOUNT, which ends up last in the order list.
  run(Code{0x8F, 2}.w(0x012).d({3}));
  const SetRowPointerOperands& s = last<SetRowPointerOperands>();
  EXPECT_EQ(s.pointer, 1);
  EXPECT_EQ(s.status_variable->text, "ST");
  EXPECT_EQ(s.table.text, "ORDERS");
  ASSERT_EQ(s.order.size(), 2u);
  EXPECT_FALSE(s.order[0].descending);
  EXPECT_TRUE(s.order[1].descending);
  EXPECT_TRUE(s.where.present());

  texts({"#3", "ORDERS"});
  // With 1 there is no status variable, and the table comes directly after the pointer.
  run(Code{0x8F, 1}.w(0).d());
  EXPECT_FALSE(last<SetRowPointerOperands>().status_variable.has_value());

  text("#3");
  // A release pops the pointer alone, but the sort word and the WHERE part still follow in the
  // instruction.
  run(Code{0x8F, 0}.w(0).d());
  EXPECT_EQ(last<ReleaseRowPointerOperands>().pointer, 3);
  EXPECT_TRUE(stack_balanced());
}

TEST_F(RowCommands, StatisticsSelectorBits) {
  // Bit 7 a variable, bit 5 a named column, statistic 4.
  texts({"RESULT", "AMOUNT", "ORDERS"});
  // 0xA4 is bit 7 plus bit 5 plus 4, so the variable, the column and the table are all on the
  // stack.
  run(Code{0xF8, 0xA4}.d({1}));
  const StatisticsOperands& a = last<StatisticsOperands>();
  EXPECT_EQ(a.statistic, 4);
  EXPECT_EQ(a.result_variable->text, "RESULT");
  EXPECT_TRUE(a.column_is_name);
  EXPECT_EQ(a.column.text, "AMOUNT");
  EXPECT_EQ(a.table.text, "ORDERS");

  // Bit 6: the number of rows, no column.
  texts({"ORDERS"});
  // 0x48 has bit 6 set and bit 7 clear, so the table is the single entry.
  run(Code{0xF8, 0x48}.d());
  EXPECT_TRUE(last<StatisticsOperands>().row_count);
  EXPECT_FALSE(last<StatisticsOperands>().result_variable.has_value());

  // Neither bit 5 nor 6: the column entry is compiled code.
  code_address(2);
  text("ORDERS");
  run(Code{0xF8, 0x05}.d());
  EXPECT_TRUE(last<StatisticsOperands>().expression.is_code);
  EXPECT_EQ(last<StatisticsOperands>().statistic, 5);
  EXPECT_TRUE(stack_balanced());
}

}  // namespace
}  // namespace zent::testing
