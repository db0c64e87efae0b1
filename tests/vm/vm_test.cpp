// The interpreter's rules that need no program file: list expansion, the command guard,
// the statement end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "engine/engine.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/list_expansion.h"
#include "values/temp_area.h"
#include "values/variables.h"
#include "vm/interp.h"
#include "vm/opcodes.h"
#include "vm/ops_internal.h"
#include "vm/pending_opcodes.h"

namespace zent {
namespace {

struct VmTest : ::testing::Test {
  Engine e;
  void SetUp() override {
    e.opts.headless = true;
    ASSERT_TRUE(values_init(e, StoreSizes{}));
    e.vm.frames[0].temp_mark = temp_mark(e);
  }
  // The items of a list as "TEXT:NAME" / "INTEGER:1" strings.
  std::vector<std::string> items(ValueRef list) {
    std::vector<std::string> out;
    for (ValueRef v : list_items(list)) {
      const char* t = value_type(v) == T_INTEGER ? "INTEGER" : value_type(v) == T_TEXT ? "TEXT" : "OTHER";
      out.push_back(std::string(t) + ":" + value_to_text(e, v));
    }
    return out;
  }
};

using Items = std::vector<std::string>;

TEST_F(VmTest, ListExpansionModes) {
  struct Case {
    const char* text;
    int mode;
    Items want;
  } cases[] = {
      {"NAME=D, CITY", 3, {"TEXT:NAME", "INTEGER:1", "TEXT:CITY", "INTEGER:0"}},
      {"A=10=S, B=S", 2, {"TEXT:A", "TEXT:10", "INTEGER:1", "TEXT:B", "INTEGER:0", "INTEGER:1"}},
      {"  X Y,Z", 0, {"TEXT:X", "TEXT:Y", "TEXT:Z"}},
      {"COL=12, OTHER", 1, {"TEXT:COL", "TEXT:12", "TEXT:OTHER", "INTEGER:0"}},
      {"K=down", 3, {"TEXT:K", "INTEGER:1"}},
      {"K=up", 3, {"TEXT:K", "INTEGER:0"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(var_set_text(e, "L", c.text));
    EXPECT_EQ(items(expand_list(e, "L", c.mode)), c.want) << c.text << " mode " << c.mode;
    temp_reset(e, e.vm.frames[0].temp_mark);
  }
}

TEST_F(VmTest, ListExpansionOfOtherVariables) {
  ASSERT_TRUE(var_set_integer(e, "N", 7));
  EXPECT_EQ(items(expand_list(e, "N", 1)), (Items{"INTEGER:7", "INTEGER:0"}));
  EXPECT_EQ(items(expand_list(e, "MISSING", 2)), (Items{"TEXT:&MISSING", "INTEGER:0", "INTEGER:0"}));
  // A ".NAME" word is that variable's value.
  ASSERT_TRUE(var_set_text(e, "L", ".N, B"));
  EXPECT_EQ(items(expand_list(e, "L", 0)), (Items{"INTEGER:7", "TEXT:B"}));
  // A text without entries gives the TEXT null form.
  ASSERT_TRUE(var_set_text(e, "B", "   "));
  EXPECT_EQ(items(expand_list(e, "B", 0)), (Items{"TEXT:-0-"}));
}

TEST_F(VmTest, CommandGuard) {
  EXPECT_TRUE(check_command(e, Guard::None));
  EXPECT_FALSE(e.vm.cmd_busy);

  e.vm.db_readonly = true;
  EXPECT_FALSE(check_command(e, Guard::CommandChanges));  // skipped with error 41
  EXPECT_EQ(e.vm.pending_error, 41);
  EXPECT_FALSE(e.vm.cmd_busy);

  EXPECT_TRUE(check_command(e, Guard::Command));  // reading is allowed
  EXPECT_TRUE(e.vm.cmd_busy);
  try {
    check_command(e, Guard::Command);  // a command while another runs
    FAIL() << "no fatal error";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 1);
  }
}

TEST_F(VmTest, StatementEndReportsAndRearms) {
  e.vm.last_error = 5;
  statement_end(e);
  EXPECT_EQ(e.vm.last_error, 0);  // nothing pending clears last_error

  e.vm.pending_error = 2179;
  e.vm.msg_rearm = false;  // the command already printed its message
  statement_end(e);
  EXPECT_EQ(e.vm.last_error, 2179);
  EXPECT_EQ(e.vm.pending_error, 0);
  EXPECT_TRUE(e.vm.msg_rearm);

  e.vm.text_error = true;
  statement_end(e);
  EXPECT_EQ(e.vm.last_error, 501);
  EXPECT_FALSE(e.vm.text_error);
}

}  // namespace
}  // namespace zent

namespace zent {
namespace {

// Every opcode has a handler; the pending list names no opcode that is wired already,
// and the commands the engine does not carry stay unwired.
TEST(DispatchTable, EveryOpcodeIsWiredPendingOrNotCarried) {
  for (int op = 0; op < 256; ++op)
    EXPECT_NE(opcode_status(uint8_t(op)), OpcodeStatus::Undefined) << std::hex << op;
  for (uint8_t op : kNotProvidedOpcodes) EXPECT_EQ(opcode_status(op), OpcodeStatus::NotProvided) << std::hex << int(op);
  for (uint8_t op : kPendingOpcodes) EXPECT_EQ(opcode_status(op), OpcodeStatus::Pending) << std::hex << int(op);
}

// The dispatch table follows the opcode list: a wired opcode has its own handler, a command
// not carried the shared fallback, and a pending command either of them.
TEST(DispatchTable, HandlersFollowTheOpcodeList) {
  for (int op = 0; op < 256; ++op) {
    const Handler h = handler_table()[size_t(op)];
    switch (listed_status(uint8_t(op))) {
      case OpcodeStatus::Wired: EXPECT_NE(h, pending_handler()) << std::hex << op; break;
      case OpcodeStatus::NotProvided: EXPECT_EQ(h, pending_handler()) << std::hex << op; break;
      case OpcodeStatus::Pending: EXPECT_NE(opcode_status(uint8_t(op)), OpcodeStatus::Undefined) << std::hex << op; break;
      case OpcodeStatus::Undefined: ADD_FAILURE() << std::hex << op << " is not in the opcode list"; break;
    }
  }
  // The mnemonics are the list's, unique, and find their opcode again.
  for (int op = 0; op < 256; ++op)
    EXPECT_EQ(opcode_by_mnemonic(opcode_table()[size_t(op)].mnemonic), op) << opcode_table()[size_t(op)].mnemonic;
  EXPECT_EQ(opcode_table()[byte_of(Opcode::kADD)].mnemonic, "ADD");
  EXPECT_EQ(opcode_table()[byte_of(Opcode::kNULL)].mnemonic, "NULL");
}

}  // namespace
}  // namespace zent
