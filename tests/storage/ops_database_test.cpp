// The open and close instructions.
#include "tests/support/storage_fixture.h"
#include "vm/interp.h"

namespace zent::storage_test {
namespace {

// Calls the opcode handlers directly through the handler table, with no program around them. run
// builds a two-byte instruction, points the program counter at its start and pushes the name, if
// any; the test then checks the storage and vm state left behind.
class DatabaseOps : public StorageTest {
 protected:
  uint8_t code[4] = {};
  // Runs one instruction (opcode, operand byte) with `name` pushed.
  void run(uint8_t op, uint8_t operand, const char* name) {
    code[0] = op;
    code[1] = operand;
    e().vm.cur = CodeAddr{code, sizeof code, 0};
    if (name) push(e(), make_text(e(), name));
    handler_table()[op](e(), op);
  }
};

TEST_F(DatabaseOps, OpenReadOnlyAndClose) {
  ASSERT_EQ(create_database(e(), "DB"), 0);
  close_database(e());
  // Padding and lower case still find DB.
  run(0xB3, 1, "  db ");
  EXPECT_TRUE(e().storage.open);
  EXPECT_TRUE(e().storage.read_only);
  EXPECT_TRUE(e().vm.db_readonly);
  EXPECT_FALSE(e().vm.cmd_busy);
  EXPECT_TRUE(e().vm.stack.empty());
  // Opening consumed its operand byte; closing below advances by one.
  EXPECT_EQ(e().vm.cur.pc, 2);
  run(0x9F, 0, nullptr);
  EXPECT_FALSE(e().storage.open);
  EXPECT_FALSE(e().vm.db_readonly);
  EXPECT_EQ(e().vm.cur.pc, 1);

  run(0xB3, 0, "NOPE");
  EXPECT_FALSE(e().storage.open);
  EXPECT_EQ(e().vm.pending_error, 7);
}

}  // namespace
}  // namespace zent::storage_test
