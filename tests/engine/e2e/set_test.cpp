// The SET instruction run from compiled code: formats reach the variables as shown by
// the --vars dump, refused values report their messages, the password stays unseen.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/harness.h"

namespace zent::e2e {
namespace {

// SET with operand byte (group, item, bit 0) after pushing `value` (an assembler literal,
// or nothing).
std::string set(int group, int item, bool bit0, const std::string& value = "") {
  // No STEND is added here, so that several SETs can share one statement; callers append kEnd
  // where the statement is to end.
  std::string s = value.empty() ? "" : "        LIT " + value + "\n";
  // The group takes the bits from 32 up, the item the four below them, and bit 0 is the last:
  // set(3, 3, true) gives 96 + 6 + 1 = 103. An item above 15 would spill into the group, and a
  // group above 7 would not fit in the byte.
  return s + "        SET " + std::to_string(group * 32 + item * 2 + (bit0 ? 1 : 0)) + "\n";
}
const std::string kEnd = "        STEND\n";

std::string declare(const std::string& var, int type) {
  return "        LIT text \"" + var + "\"\n        DECLARE " + std::to_string(type) + "\n" + kEnd;
}
std::string assign(const std::string& var, const std::string& value) {
  return "        LIT text \"" + var + "\"\n        LIT " + value + "\n        ASSIGN\n" + kEnd;
}

TEST(Set, DateAndTimeFormatsAndSequences) {
  Scratch s;
  // The settings must run before the assignments, since the sequence decides how a text is read:
  // under DMY "4/7/88" is 4 July 1988, a Monday, not 7 April.
  assemble(s, ".module\n" + set(3, 3, false, "text \"WWW DD.MM.YYYY\"") + kEnd +   // DATE FORMAT
                  set(3, 3, true, "text \"DMY\"") + kEnd +                      // DATE SEQUENCE
                  set(3, 4, false, "text \"HH:MM AP\"") + kEnd +                // TIME FORMAT
                  declare("D", 4) + assign("D", "text \"4/7/88\"") +             // read day first
                  declare("T", 5) + assign("T", "text \"13:05\"") +
                  declare("S", 3) + assign("S", "date 2186892") +                // DATE into TEXT
                  declare("BAD", 4) + assign("BAD", "text \"7.4.88\"") +          // uncertain: refused
                  "        RET\n");
  const RunResult r = run_zent(s, "APP", {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(var_line(r, "D"), "DATE Mon 04.07.1988");
  // The hour fills both places of HH, with a blank for a missing digit, which accounts for the two
  // blanks after TIME.
  EXPECT_EQ(var_line(r, "T"), "TIME  1:05 PM");
  EXPECT_EQ(var_line(r, "S"), "TEXT Mon 04.07.1988");
  // The refused text leaves BAD at the null of its declared type, and message 2178 reports it.
  EXPECT_EQ(var_line(r, "BAD"), "DATE -0-");
  EXPECT_NE(r.screen.find("2178"), std::string::npos) << r.screen;
}

TEST(Set, CurrencyConventionNeedsAnotherDelimiter) {
  Scratch s;
  // This SET takes three values, the symbol, the number of digits and the convention, so it cannot
  // come from set(), which pushes one at most. The operand is built the same way: 3 * 32 + 2 * 2 +
  // 1 = 101.
  const std::string currency_a = "        LIT text \"DM\"\n        LIT integer 2\n        LIT text \"A\"\n"
                                 "        SET " + std::to_string(3 * 32 + 2 * 2 + 1) + "\n";
  // The same SET runs twice. The first is refused with 398, so "1234.5" is still read with a
  // decimal point. Once DELIMIT is ";" the comma is free, the second succeeds, and "1.234,5" is
  // read as 1234.5.
  assemble(s, ".module\n" + currency_a + kEnd +                // refused: "," is DELIMIT
                  declare("C1", 6) + assign("C1", "text \"1234.5\"") +
                  set(1, 2, true, "text \";\"") + kEnd +       // DELIMIT ";"
                  currency_a + kEnd +
                  declare("C2", 6) + assign("C2", "text \"1.234,5\"") +
                  declare("X", 7) + assign("X", "double 2.5") + "        RET\n");
  const RunResult r = run_zent(s, "APP", {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.screen.find("398"), std::string::npos) << r.screen;
  // C1 and C2 hold the same amount, and the format applies when a value is shown, so a value
  // assigned before the change also appears in the new form.
  EXPECT_EQ(var_line(r, "C1"), "CURRENCY 1.234,50DM") << "assigned under B, shown under A";
  EXPECT_EQ(var_line(r, "C2"), "CURRENCY 1.234,50DM");
  // The convention reaches beyond CURRENCY: a DOUBLE takes the decimal comma as well.
  EXPECT_EQ(var_line(r, "X"), "DOUBLE 2,5");
}

TEST(Set, RefusalsReportTheirMessagesAndSuccessClearsThePendingError) {
  Scratch s;
  // A refusal stays pending until STEND reports it. The first three SETs each end their own
  // statement and so show their numbers; the two DELIMIT SETs share one, and the second, which
  // succeeds, removes the 398 before STEND.
  assemble(s, ".module\n" + set(4, 1, true, "integer -1") + kEnd +      // page lines: 747
                  set(4, 5, true, "integer 300") + kEnd +                // page width: 207
                  set(4, 3, true, "text \"abc\"") + kEnd +               // tolerance: 732
                  set(1, 2, true, "text \".\"") +                        // DELIMIT ".": 398 ...
                  set(1, 2, true, "text \";\"") + kEnd +                 // ... cleared by success
                  set(4, 2, true, "text \"nil\"") + kEnd +               // NULL text
                  declare("N", 1) + "        RET\n");
  const RunResult r = run_zent(s, "APP", {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const char* n : {"747", "207", "732"}) EXPECT_NE(r.screen.find(n), std::string::npos) << n << "\n" << r.screen;
  EXPECT_EQ(r.screen.find("398"), std::string::npos) << r.screen;
  // N is declared and gets no value, so it shows the null text set just before.
  EXPECT_EQ(var_line(r, "N"), "INTEGER nil");
}

TEST(Set, PasswordNeverAppearsInTheTraceOrDumps) {
  Scratch s;
  assemble(s, ".module\n" + set(3, 5, true, "text \"hunter2\"") + kEnd + set(2, 7, true) + kEnd + "        RET\n");
  const RunResult r = run_zent(s, "APP", {"--trace", s.path("trace.txt")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string trace = s.read("trace.txt");
  // An empty trace would pass the search for the password, so this first makes sure that the SET
  // was traced.
  EXPECT_NE(trace.find("SET"), std::string::npos) << trace;
  for (const std::string& out : {trace, r.vars, r.screen, r.out, r.err}) EXPECT_EQ(out.find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace zent::e2e
