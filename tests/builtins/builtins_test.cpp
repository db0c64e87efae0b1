/*
 * Runs the built-in routines by name on a test engine and checks what they return and what they
 * leave on the screen, in the printer file or in the console state. Functions go through
 * call_native_fn and hand back a value, procedures through call_native_proc. Several routines keep
 * state between calls, such as the random seed, the record counter and the tune, so the order of
 * calls within a test matters.
 */
#include "builtins/builtins.h"
#include "tests/support/console_fixture.h"
#include "values/conversions.h"
#include "values/temp_area.h"

namespace zent::testing_console {
namespace {

class BuiltinsTest : public ConsoleTest {
 protected:
  // A null result does not fail here, since QXSRAND gives the generic null; an unknown name does.
  ValueRef call(std::string_view name, std::vector<ValueRef> args = {}) {
    ValueRef result = nullptr;
    EXPECT_TRUE(call_native_fn(e, name, args, result)) << name;
    return result;
  }
};

TEST_F(BuiltinsTest, RandomNumbersAreSeededAndInRange) {
  call("QXSRAND", {make_integer(e, 7)});
  std::vector<int32_t> first;
  for (int i = 0; i < 20; ++i) {
    ValueRef r = call("QXRAND", {make_integer(e, 6)});
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(value_type(r), T_INTEGER);
    first.push_back(value_to_integer(e, r));
    EXPECT_GE(first.back(), 0);
    EXPECT_LT(first.back(), 6);
  }
  call("QXSRAND", {make_integer(e, 7)});
  for (int i = 0; i < 20; ++i) EXPECT_EQ(value_to_integer(e, call("QXRAND", {make_integer(e, 6)})), first[size_t(i)]);
  EXPECT_EQ(value_to_integer(e, call("QXRAND", {make_integer(e, 0)})), 0);
  EXPECT_EQ(value_to_integer(e, call("QXRAND", {make_integer(e, -3)})), 0);
  EXPECT_EQ(call("QXSRAND", {make_integer(e, 1)}), nullptr);  // the generic null
}

TEST_F(BuiltinsTest, PrinterTestSeesTheSink) {
  const std::string good = e.console.printer.path;
  e.console.printer.path = (dir / "no" / "such" / "PRN").string();
  EXPECT_EQ(value_to_integer(e, call("ISPRTR")), 0);
  e.console.printer.path = good;  // the printer was made ready
  EXPECT_EQ(value_to_integer(e, call("ISPRTR")), 1);
  EXPECT_EQ(value_to_integer(e, call("ISPRTR", {make_integer(e, 1)})), 1);
  EXPECT_EQ(value_to_integer(e, call("ISPRTR", {make_integer(e, 2)})), 0);
}

TEST_F(BuiltinsTest, RecordCountWritesAtItsPlaceOutsideTheChannels) {
  select_output(e, "NUL");
  // Three arguments set row, column and total and draw nothing; the calls without arguments then
  // print the count and advance it.
  call("CNTRECS", {make_integer(e, 3), make_integer(e, 10), make_integer(e, 0)});
  EXPECT_EQ(row(3), "");
  call("CNTRECS");
  call("CNTRECS");
  EXPECT_EQ(row(3), std::string(10, ' ') + "1");  // 0, then 1 over it
  call("CNTRECS", {make_integer(e, 0)});           // 0 or less: nothing
  EXPECT_EQ(row(3), std::string(10, ' ') + "1");
  call("CNTRECS", {make_integer(e, 5), make_integer(e, 0), make_integer(e, 200000000)});
  // 150000000 * 100 does not fit in 32 bits, so the percentage can't be worked out that way in an
  // int32_t: 15000000000 / 200000000 = 75. The given count is printed first and then advanced, to
  // 150000001.
  call("CNTRECS", {make_integer(e, 150000000)});
  EXPECT_EQ(row(5), " 200000000 total records, 150000000 records processed. 75 percent complete.");
  EXPECT_EQ(e.console.routines.counter, 150000001);
}

TEST_F(BuiltinsTest, SongSetsTheTuneOfTheNextBeep) {
  std::vector<ValueRef> args = {make_text(e, "o3l8cde")};
  EXPECT_TRUE(call_native_proc(e, "QXSONG", args));
  EXPECT_EQ(e.console.tune.text, "o3l8cde");
  // The tune text is kept as given until a beep plays it; only then is it upper-cased.
  beep(e);
  EXPECT_EQ(e.console.tune.text, "O3L8CDE");
  EXPECT_EQ(e.console.beeps, 1u);
  e.console.bell = false;
  beep(e);
  EXPECT_EQ(e.console.beeps, 1u);
}

TEST_F(BuiltinsTest, PrintScreenSendsTheScreenToThePrinter) {
  put_text(e, "hello");
  set_cursor(e, 2, 1);
  put_text(e, "x");
  EXPECT_TRUE(call_native_proc(e, "QXPRTSC", {}));
  console_end(e);
  // Rows lose their trailing blanks but keep leading ones, and each of the kScreenRows rows ends
  // in CR LF, empty or not.
  std::string expect = "hello\r\n\r\n x\r\n";
  for (int r = 3; r < kScreenRows; ++r) expect += "\r\n";
  EXPECT_EQ(file_bytes("PRN.TXT"), expect);
}

TEST_F(BuiltinsTest, UnknownNamesAreNotRoutines) {
  ValueRef result = nullptr;
  // Functions and procedures are looked up separately, and the case of a name counts.
  EXPECT_FALSE(call_native_fn(e, "QXSONG", {}, result));
  EXPECT_FALSE(call_native_proc(e, "QXRAND", {}));
  EXPECT_FALSE(call_native_proc(e, "qxsong", {}));
}

}  // namespace
}  // namespace zent::testing_console
