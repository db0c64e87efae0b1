// The console instructions, run one at a time on an engine with a key script.
#include <sys/stat.h>

#include <cstring>

#include "messages/messages.h"
#include "program/block_dir.h"
#include "tests/support/console_fixture.h"
#include "values/conversions.h"
#include "values/temp_area.h"
#include "values/variables.h"
#include "vm/interp.h"
#include "vm/ops_internal.h"

namespace zent::testing_console {
namespace {

class ConsoleOpsTest : public ConsoleTest {
 protected:
  // The braces set all entries to null, so run() can tell an opcode that was never registered from
  // one with a handler.
  HandlerTable table{};
  std::vector<uint8_t> code;

  void SetUp() override {
    ConsoleTest::SetUp();
    register_console_ops(table);
  }
  // Runs one instruction with the given values pushed first (in push order).
  void run(std::vector<uint8_t> bytes, const std::vector<ValueRef>& pushed) {
    // The engine's code address points into this member, so the bytes must stay alive and unmoved
    // while the handler runs.
    code = std::move(bytes);
    e.vm.cur = CodeAddr{code.data(), uint32_t(code.size()), 0};
    e.vm.stack_base = 0;
    e.vm.stack.clear();
    for (ValueRef v : pushed) push(e, v);
    ASSERT_NE(table[code[0]], nullptr);
    table[code[0]](e, code[0]);
    // The handler must have read all its operand bytes and popped all its values. This holds for
    // runs that end in a pending error too, since a value left behind would upset the next
    // instruction.
    EXPECT_EQ(e.vm.cur.pc, code.size());
    EXPECT_TRUE(e.vm.stack.empty());
  }
  ValueRef text(std::string_view s) { return make_text(e, s); }
  ValueRef num(int32_t n) { return make_integer(e, n); }
  int32_t int_var(const char* name) {
    ValueRef v = var_find(e, name);
    // A missing variable gives -12345, a number no test expects.
    return v ? value_to_integer(e, v) : -12345;
  }
};

TEST_F(ConsoleOpsTest, TypedInputIntoANewVariableIsText) {
  keys("Ann Lee[Enter]");
  run({0x87, 0x00}, {text("Name? "), text("who")});
  ValueRef v = var_find(e, "who");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(value_type(v), T_TEXT);
  EXPECT_EQ(value_to_text(e, v), "Ann Lee");
  EXPECT_EQ(row(0), "Name? Ann Lee");
}

TEST_F(ConsoleOpsTest, TypedInputReadsTheVariablesType) {
  ASSERT_TRUE(var_set_integer(e, "n", 5));
  // One script feeds three runs. 12x is not a number, so error 480 is set and n keeps 5; 42 is
  // stored; -0- makes n null but leaves it an integer.
  keys("12x[Enter]42[Enter]-0-[Enter]");
  run({0x87, 0x00}, {text(""), text("n")});
  EXPECT_EQ(e.vm.pending_error, 480);
  EXPECT_EQ(int_var("n"), 5);
  e.vm.pending_error = 0;
  run({0x87, 0x00}, {text(""), text("n")});
  EXPECT_EQ(int_var("n"), 42);
  run({0x87, 0x00}, {text(""), text("n")});
  ValueRef v = var_find(e, "n");
  EXPECT_EQ(value_type(v), T_INTEGER);
  EXPECT_TRUE(is_null(v));
  EXPECT_EQ(e.vm.pending_error, 0);
}

TEST_F(ConsoleOpsTest, TypedInputOfAnHourAloneIntoATime) {
  var_declare(e, "t", T_TIME);
  keys("9[Enter]");
  run({0x87, 0x00}, {text(""), text("t")});
  // A time is held in seconds, so 9 becomes 32400.
  EXPECT_EQ(int_var("t"), 9 * 3600);
}

TEST_F(ConsoleOpsTest, TypedInputWithMaximumAndPosition) {
  keys("abcdef[Enter]");
  // With 0x12 the values after the prompt are the maximum, the row and the column; 0x02 leaves out
  // the maximum. Positions count from 1, so row 4, column 10 is screen row 3 after nine blanks.
  run({0x87, 0x12}, {text(">"), num(3), num(4), num(10), text("s")});
  EXPECT_EQ(value_to_text(e, var_find(e, "s")), "abc");
  EXPECT_EQ(row(3), std::string(9, ' ') + ">abc");
  keys("x[Enter]");
  // Row 26 and column 81 are each one past the 25 by 80 screen and have their own error numbers.
  // The check comes before any key is read.
  run({0x87, 0x02}, {text(">"), num(26), num(1), text("s")});
  EXPECT_EQ(e.vm.pending_error, 561);
  e.vm.pending_error = 0;
  run({0x87, 0x02}, {text(">"), num(1), num(81), text("s")});
  EXPECT_EQ(e.vm.pending_error, 562);
  EXPECT_EQ(e.console.script.pos, 0u);  // nothing was read
}

TEST_F(ConsoleOpsTest, TypedInputIsForcedToTheScreen) {
  select_output(e, "OUT.TXT");
  keys("y[Enter]");
  run({0x87, 0x00}, {text("Sure? "), text("a")});
  EXPECT_EQ(row(0), "Sure? y");
  EXPECT_TRUE(e.console.file_on);
  close_output(e);
  // Neither the prompt nor the typed answer went to the file, which holds just its end mark.
  EXPECT_EQ(file_bytes("OUT.TXT"), "\x1A");
}

TEST_F(ConsoleOpsTest, ShowVariableAtAPositionRestoresTheCursor) {
  ASSERT_TRUE(var_set_text(e, "v", "hi"));
  set_cursor(e, 5, 7);
  select_output(e, "OUT.TXT", "SCREEN");
  run({0x91, 0x0A}, {text("v"), num(5), num(2), num(3)});  // width 5, row 2 column 3
  // The position applies to the screen alone. The file gets the value padded to width 5 and a line
  // end, as the last check shows.
  EXPECT_EQ(row(1), "  hi");
  EXPECT_EQ(e.console.row, 5);
  EXPECT_EQ(e.console.col, 7);
  run({0x91, 0x00}, {text("v")});
  // Without a position, output starts at the restored cursor, column 7, and then moves to the next
  // line.
  EXPECT_EQ(row(5), "       hi");
  EXPECT_EQ(e.console.row, 6);
  run({0x91, 0x00}, {text("nosuch")});
  EXPECT_EQ(e.vm.pending_error, 20);
  close_output(e);
  EXPECT_EQ(file_bytes("OUT.TXT"), "hi   \r\nhi\r\n\x1A");
}

TEST_F(ConsoleOpsTest, WriteValueInAColourForThatOutputOnly) {
  run({0xC6, 0x12}, {num(42), num(1), num(1), text("YELLOW")});
  EXPECT_EQ(row(0), "42");
  // A cell is two bytes, the character and then its colour, so index 1 is the colour of column 0
  // and index 5 that of column 2, just past the 42.
  EXPECT_EQ(e.console.cells[1], 0x0E);
  EXPECT_EQ(e.console.cells[5], 0x07);  // the rest of the screen keeps its colours
  EXPECT_EQ(e.console.attr, 0x07);
  run({0xC6, 0x10}, {num(1), text("BLACK")});
  EXPECT_EQ(e.vm.pending_error, 486);
}

TEST_F(ConsoleOpsTest, SelectColourErrorFlagsAndClear) {
  run({0x57, 0x01}, {text("pri"), text("scr")});
  EXPECT_TRUE(e.console.printer_on && e.console.screen_on);
  run({0x86, 0x01}, {text("light green")});
  EXPECT_EQ(e.console.fg, 10);
  run({0x8E, 0x01}, {});
  EXPECT_FALSE(e.vm.show_errors);
  run({0x8E, 0x00}, {});
  EXPECT_TRUE(e.vm.show_errors);
  for (int r = 0; r < kScreenRows; ++r) screen_write_at(e, r, 0, "x");
  // Both rows count from 1 and are included: 3 and 4 clear screen rows 2 and 3. With one number,
  // as in the next clear, everything from that row down goes, and with none the whole screen.
  run({0xD2, 0x02}, {num(3), num(4)});
  EXPECT_EQ(row(1), "x");
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(row(4), "x");
  run({0xD2, 0x01}, {num(24)});
  EXPECT_EQ(row(22), "x");
  EXPECT_EQ(row(23), "");
  // Rows start at 1, so 0 is refused with 561.
  run({0xD2, 0x01}, {num(0)});
  EXPECT_EQ(e.vm.pending_error, 561);
  run({0xD2, 0x00}, {});
  EXPECT_EQ(row(0), "");
}

TEST_F(ConsoleOpsTest, ShowMessageWithoutAFileWarnsFirst) {
  ASSERT_TRUE(var_set_integer(e, "m", 2179));
  run({0x92, 0x00}, {text("m")});
  EXPECT_EQ(row(0), "-WARNING- Error message file does not exist");
  EXPECT_EQ(row(1), "Error : (2179)");
}

TEST_F(ConsoleOpsTest, TextFilesAndScreenBlocks) {
  {
    // The inner scope closes the file before it is shown. The 0x1A at its end must not appear on
    // the screen.
    std::ofstream f(dir / "HELP.TXT", std::ios::binary);
    f << "one\r\ntwo\tx\r\n\x1A";
  }
  run({0xC4}, {text("help.txt")});
  EXPECT_EQ(row(0), "one");
  EXPECT_EQ(row(1), "two     x");
  run({0xC4}, {text("none.txt")});
  EXPECT_EQ(e.vm.pending_error, 2077);
  // The name in the message is in upper case, though the program gave it in lower case.
  EXPECT_EQ(e.messages.arg_buf, "NONE.TXT");
  e.vm.pending_error = 0;
  // A directory and a FIFO are no text files: 2077 at once, no exception and no wait.
  std::filesystem::create_directory(dir / "SUB.TXT");
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
  // open would hang the test.
  ASSERT_EQ(mkfifo((dir / "PIPE.TXT").c_str(), 0644), 0);
  for (const char* name : {"sub.txt", "pipe.txt"}) {
    run({0xC4}, {text(name)});
    EXPECT_EQ(e.vm.pending_error, 2077) << name;
    e.vm.pending_error = 0;
  }
  run({0xC5, 0x02}, {text("help.txt"), num(10)});  // no such screen: the file, from row 10
  EXPECT_EQ(row(9), "one");
}

TEST_F(ConsoleOpsTest, BuiltInCommandsAreLookedUpInTheDirectory) {
  BlockEntry song;
  song.type = BLK_NATIVE_PROC;
  std::memcpy(song.name.data(), "QXSONG", 6);
  e.image.dir.entries.push_back(song);
  // The new entry is in no chain until they are rebuilt. The lookup then ignores case: qxsong
  // finds QXSONG.
  rebuild_hash_chains(e.image.dir);
  run({0x5C, 0x01}, {text("qxsong"), text("L8CDE")});
  EXPECT_EQ(e.console.tune.text, "L8CDE");
  try {
    // The handler throws here, so the checks at the end of run() are not reached.
    run({0x5C, 0x00}, {text("QXPRTSC")});  // a real routine, but not in this directory
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 1);
  }
  // The error text is put on the screen before the exception leaves the handler.
  EXPECT_NE(screen_text(e.console).find("FATAL ERROR : (30005)"), std::string::npos);
}

}  // namespace
}  // namespace zent::testing_console
