// The frame around every command operation: the guard after decoding, cmd_busy, the
// stack reset, the pending operations, malformed operands, and the dispatch status.
#include "commands/pending.h"
#include "commands_fixture.h"
#include "vm/opcodes.h"
#include "vm/ops_internal.h"
#include "vm/pending_opcodes.h"

namespace zent::testing {
namespace {

using CommandFrame = CommandsTest;

TEST_F(CommandFrame, ReadOnlyDatabaseSkipsChangingCommandsOnly) {
  e.vm.db_readonly = true;
  texts({"A", "B"});
  run(Code{0x94}.d({1, 2}));  // APPEND changes the database
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(e.vm.pending_error, 41);
  EXPECT_TRUE(stack_balanced());
  EXPECT_EQ(e.vm.cur.pc, 5u);  // the instruction was read whole: the program goes on after it

  e.vm.pending_error = 0;
  texts({"ORDERS"});
  run(Code{0xCB}.w(0).d());  // a report only reads
  EXPECT_EQ(last<ReportOperands>().report.text, "ORDERS");
  EXPECT_EQ(e.vm.pending_error, 0);
}

TEST_F(CommandFrame, TheStackIsResetAfterTheOperation) {
  text("BELOW");  // an entry under the command's operands stays only until the reset
  texts({"A", "B"});
  run(Code{0x94}.d());
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_TRUE(stack_balanced());
}

TEST_F(CommandFrame, UnguardedCommandsLeaveCmdBusyAlone) {
  // A file command reached while another command runs must not end that command's state.
  e.vm.cmd_busy = true;
  text("*.*");
  run(Code{0xDD, 1});
  EXPECT_TRUE(e.vm.cmd_busy);  // not cleared by the file command
  EXPECT_EQ(last<DirectoryListingOperands>().pattern->text, "*.*");
}

TEST_F(CommandFrame, CountsBeyondTheStackAreInvalidInstructions) {
  texts({"ONLY"});
  expect_fatal(0, [&] { run(Code{0x98}.w(0x0205).d()); });  // five pairs, one entry
  texts({"T"});
  expect_fatal(0, [&] { run(Code{0x6B}.w(0x5FFF).d()); });  // 4095 rule conditions
  // Operand bytes past the end of the code are refused, never read.
  texts({"A", "B"});
  expect_fatal(0, [&] { run(Code{0x94}.w(10).b(1)); });
  expect_fatal(0, [&] { run(Code{0xD4, 0, 5, 0}); });
}

TEST_F(CommandFrame, CommandsWithCodeWhereANameBelongsAreRefused) {
  code_address(0);
  text("B");
  expect_fatal(0, [&] { run(Code{0x94}.d()); });
}

TEST_F(CommandFrame, EveryCommandOpcodeIsDecodedWithItsOperationPending) {
  for (uint8_t op : kPendingOpcodes) {
    EXPECT_TRUE(operation_pending(op)) << std::hex << int(op);
    EXPECT_EQ(opcode_status(op), OpcodeStatus::Pending) << std::hex << int(op);
  }
  int pending = 0;
  for (int op = 0; op < 256; ++op) pending += operation_pending(uint8_t(op)) ? 1 : 0;
  EXPECT_EQ(pending, int(std::size(kPendingOpcodes)));
  // The commands others carry are wired.
  for (uint8_t op : {uint8_t(0xB3), uint8_t(0x9F), uint8_t(0x97)})
    EXPECT_EQ(opcode_status(op), OpcodeStatus::Wired) << std::hex << int(op);
}

}  // namespace
}  // namespace zent::testing
