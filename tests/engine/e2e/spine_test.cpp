// Assembled programs run by the real zent: calls, levels, overlays, transfer of control,
// the command line and the fatal paths with their exit codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/harness.h"

namespace zent::e2e {
namespace {

// What the user saw: the screen dump (and stdout, where a fatal start-up text goes).
std::string shown(const RunResult& r) { return r.screen + r.out; }

// A module that assigns `value` (an assembler literal) to variable `var`.
std::string assign(const std::string& var, const std::string& value) {
  return "        LIT text \"" + var + "\"\n        LIT " + value + "\n        ASSIGN\n        STEND\n";
}

// Just the module name is pushed. For params above 0 the values would have to be pushed after the
// name and before RUN, which this helper does not do; the parameter test writes out that sequence.
std::string run(const std::string& module, int params = 0) {
  return "        LIT text \"" + module + "\"\n        RUN " + std::to_string(params) + "\n        STEND\n";
}

TEST(Spine, AssignmentsAndTypesReachTheVariables) {
  Scratch s;
  assemble(s, ".module\n" + assign("N", "integer 42") + assign("T", "text \"abc\"") +
                  assign("E", "text \"\"") + "        RET\n");
  const RunResult r = run_zent(s, "APP", {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(var_line(r, "N"), "INTEGER 42");
  EXPECT_EQ(var_line(r, "T"), "TEXT abc");
}

// Module Mk runs at call level k and calls M(k+1) up to M`levels`.
std::string nested_program(int levels) {
  // With levels = 2 the start module runs M1, M1 sets D1 = 1 and runs M2, and M2 sets D2 = 2 and
  // returns. Each module assigns before it calls, so the highest D present tells how deep the
  // program came.
  std::string src = ".module\n" + run("M1") + "        RET\n";
  for (int k = 1; k <= levels; ++k) {
    src += ".module M" + std::to_string(k) + "\n" + assign("D" + std::to_string(k), "integer " + std::to_string(k));
    // The last module calls nothing, so the chain ends with a normal return and not with a missing
    // block.
    if (k < levels) src += run("M" + std::to_string(k + 1));
    src += "        RET\n";
  }
  return src;
}

TEST(Spine, TwentyThreeLevelsRunAndTheTwentyFourthIsFatal) {
  Scratch s;
  assemble(s, nested_program(23), "OK");
  const RunResult ok = run_zent(s, "OK", {});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_EQ(var_line(ok, "D23"), "INTEGER 23");

  // M23 still assigns D23, then its RUN of M24 ends the program with 30003 before any code of M24
  // runs. The variables are dumped on this fatal path too, which is how the last level reached can
  // be checked.
  assemble(s, nested_program(24), "DEEP");
  const RunResult deep = run_zent(s, "DEEP", {});
  EXPECT_EQ(deep.exit_code, 1);
  EXPECT_NE(shown(deep).find("30003"), std::string::npos) << shown(deep);
  EXPECT_EQ(var_line(deep, "D23"), "INTEGER 23");
  EXPECT_EQ(var_line(deep, "D24"), "");
}

// Modules large enough that a small code area must overwrite callers; every return
// re-reads the overwritten block and goes on at the same offset.
std::string overlay_program() {
  // The start module runs BIG1, BIG2 and BIG1 again with an assignment between the calls, and BIG1
  // itself runs BIG2. A, B, C, D and BACK1 thus each need a caller that resumes at the right
  // place.
  std::string src = ".module\n" + assign("A", "integer 1") + run("BIG1") + assign("B", "integer 2") + run("BIG2") +
                    assign("C", "integer 3") + run("BIG1") + assign("D", "integer 4") + "        RET\n";
  for (int m = 1; m <= 2; ++m) {
    const std::string name = "BIG" + std::to_string(m);
    src += ".module " + name + "\n" + assign("IN" + std::to_string(m), "text \"" + name + "\"");
    if (m == 1) src += run("BIG2") + assign("BACK1", "integer 11");
    src += "        RET\n        .byte 0";  // padding that makes the module large
    // With the zero before the loop this makes 601 bytes. They stand after RET and are not
    // executed; they just take up room. Two such modules need over 1202 bytes, so a code area of
    // 700 cannot hold both at once.
    for (int i = 0; i < 600; ++i) src += ",0";
    src += "\n";
  }
  return src;
}

TEST(Spine, ForcedOverlaysGiveTheSameResults) {
  Scratch s;
  assemble(s, overlay_program());
  const RunResult roomy = run_zent(s, "APP", {});
  ASSERT_EQ(roomy.exit_code, 0) << roomy.err;
  // In 700 bytes BIG2 has to overwrite BIG1, its caller. The run in the default area serves as the
  // reference for the whole variable dump.
  const RunResult tight = run_zent(s, "APP", {"--code-area", "700"});
  ASSERT_EQ(tight.exit_code, 0) << tight.err;
  EXPECT_EQ(roomy.vars, tight.vars);
  // Equal dumps would prove little if both lacked the same variable, so each one is also required
  // to be there.
  for (const char* v : {"A", "B", "C", "D", "BACK1", "IN1", "IN2"}) EXPECT_NE(var_line(tight, v), "") << v;
}

TEST(Spine, APieceThatCallsAnOverlayReturnsIntoItsReloadedBlock) {
  Scratch s;
  // The piece runs at a shared level; BIG1 overwrites the start block under it.
  std::string src = ".module\n        LIT text \"R\"\n        PUSHREL piece\n        ASSIGNCODE\n        STEND\n" +
                    assign("AFTER", "integer 1") + "        RET\n" +
                    "piece:  LIT text \"BIG1\"\n        RUN 0\n        INT8 7\n        RETVAL\n" +
                    ".module BIG1\n        RET\n        .byte 0";
  // Padding as in overlay_program: with its RET, BIG1 takes at least 602 bytes, which nearly fills
  // an area of 608.
  for (int i = 0; i < 600; ++i) src += ",0";
  assemble(s, src + "\n");
  for (const char* area : {"100000", "608"}) {  // 608: BIG1 no longer fits above the start block
    const RunResult r = run_zent(s, "APP", {"--code-area", area});
    ASSERT_EQ(r.exit_code, 0) << area << r.err << shown(r);
    // The 7 is pushed after RUN inside the piece, so R is right only if the start block was read
    // again and the piece went on at its old offset. AFTER then shows that the statement which
    // called the piece also found its way back.
    EXPECT_EQ(var_line(r, "R"), "INTEGER 7") << area;
    EXPECT_EQ(var_line(r, "AFTER"), "INTEGER 1") << area;
  }
}

TEST(Spine, TransferOfControlKeepsVariablesAndAbandonsLevels) {
  Scratch s;
  // CHAIN replaces MID by OTHER and drops the levels below, so neither the rest of MID nor that of
  // the start module runs, even when OTHER returns. OTHER runs LEAF to show that calls still work
  // after the transfer.
  assemble(s, ".module\n" + assign("X", "integer 1") + run("MID") + assign("NEVER", "integer 1") + "        RET\n" +
                  ".module MID\n" + "        LIT text \"OTHER\"\n        CHAIN 1\n" + assign("NEVER2", "integer 1") +
                  "        RET\n" + ".module OTHER\n" + assign("Y", "integer 2") + run("LEAF") + "        RET\n" +
                  ".module LEAF\n" + assign("Z", "integer 3") + "        RET\n");
  const RunResult r = run_zent(s, "APP", {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(var_line(r, "X"), "INTEGER 1");
  EXPECT_EQ(var_line(r, "Y"), "INTEGER 2");
  EXPECT_EQ(var_line(r, "Z"), "INTEGER 3");
  EXPECT_EQ(var_line(r, "NEVER"), "");
  EXPECT_EQ(var_line(r, "NEVER2"), "");
}

TEST(Spine, CommandLineVariables) {
  Scratch s;
  assemble(s, ".module\n        RET\n");
  // The leading "!" is not counted as a user argument: the list has twelve entries, #ARGC is 11
  // and %1-0 is a1. It also makes the index in args equal to the argument's number, so args[3] is
  // %3-0.
  std::vector<std::string> args = {"!"};
  for (int i = 1; i <= 11; ++i) args.push_back("a" + std::to_string(i));
  args[3] = "";  // the third user argument is empty
  const RunResult r = run_zent(s, "APP", {}, args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(var_line(r, "#ARGC"), "INTEGER 11");
  EXPECT_EQ(var_line(r, "%1-0"), "TEXT a1");
  EXPECT_EQ(var_line(r, "%3-0"), "TEXT -0-");  // empty: the TEXT null form
  EXPECT_EQ(var_line(r, "%10-0"), "TEXT a10");
  EXPECT_EQ(var_line(r, "%11-0"), "TEXT a11");
  // One past the last argument there is no variable at all, unlike the empty third one, which
  // exists and is null.
  EXPECT_EQ(var_line(r, "%12-0"), "");
  EXPECT_EQ(var_line(r, "%0-0"), "TEXT " + s.path("APP"));
}

TEST(Spine, ParametersAndFunctionResultsSurviveEachOther) {
  Scratch s;
  // F returns its first argument; both results are passed on as parameters of SHOW.
  assemble(s, ".module\n"
              "        LIT text \"SHOW\"\n"
              "        LIT text \"F\"\n        LIT integer 1\n        CALLFN 2\n"
              "        LIT text \"F\"\n        LIT integer 2\n        CALLFN 2\n"
              "        RUN 2\n        STEND\n        RET\n"
              ".module SHOW\n"
              "        LIT text \"P1\"\n        LIT text \"%1\"\n        VAR\n        ASSIGN\n        STEND\n"
              "        LIT text \"P2\"\n        LIT text \"%2\"\n        VAR\n        ASSIGN\n        STEND\n"
              "        RET\n"
              ".module F\n.function F\n"
              "        LIT text \"%1\"\n        VAR\n        RETVAL\n");
  const RunResult r = run_zent(s, "APP", {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The first result of F waits on the stack while F is called again, and each call has a %1 of
  // its own. Were the waiting result overwritten by the second call, P1 would be 2. SHOW's %1 and
  // %2 in turn must be the two results, not F's arguments.
  EXPECT_EQ(var_line(r, "P1"), "INTEGER 1");
  EXPECT_EQ(var_line(r, "P2"), "INTEGER 2");
}

TEST(Spine, ResultsOfTwoPiecesDoNotShareReleasedSpace) {
  Scratch s;
  // Each piece builds its result in temporary space that its return releases.
  assemble(s, ".module\n        LIT text \"SUM\"\n"
              "        PUSHREL p1\n        EVAL\n        PUSHREL p2\n        EVAL\n        ADD\n"
              "        ASSIGN\n        STEND\n        RET\n"
              "p1:     INT8 10\n        INT8 1\n        ADD\n        RETVAL\n"
              "p2:     INT8 20\n        INT8 2\n        ADD\n        RETVAL\n");
  const RunResult r = run_zent(s, "APP", {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // 10 + 1 = 11 and 20 + 2 = 22 add up to 33. If the second piece built its result in the space of
  // the first, the sum would be 22 + 22 = 44.
  EXPECT_EQ(var_line(r, "SUM"), "INTEGER 33");
}

TEST(Spine, AnAbortUnwindsNestedBlocksToTheGuardedInvocation) {
  Scratch s;
  // The piece runs FAIL, which runs FAIL2, which executes the error instruction: the
  // assignment gets nothing, the error is reported, and the program goes on at level 0.
  assemble(s, ".module\n"
              "        LIT text \"X\"\n        PUSHREL piece\n        ASSIGNCODE\n        STEND\n" +
                  run("AFTER", 0) + "        RET\n"
                  "piece:  LIT text \"FAIL\"\n        RUN 0\n        INT8 1\n        RETVAL\n"
                  ".module FAIL\n" + run("FAIL2") + "        RET\n"
                  ".module FAIL2\n        ERR\n        RET\n"
                  ".module AFTER\n" + assign("DONE", "integer 1") + "        RET\n");
  const RunResult r = run_zent(s, "APP", {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The abort leaves FAIL2, FAIL and the piece at once, so the INT8 1 that would have become the
  // value of X is not reached and X is not created.
  EXPECT_EQ(var_line(r, "X"), "");
  // AFTER is run by a normal RUN, so this also shows that calls work again once the nested levels
  // have been dropped.
  EXPECT_EQ(var_line(r, "DONE"), "INTEGER 1");
  EXPECT_NE(shown(r).find("2179"), std::string::npos) << shown(r);
}

TEST(Spine, ConditionalBranchTakesTheTargetUnlessTrue) {
  Scratch s;
  // Each piece returns one kind of result; only true (2) falls through.
  std::string src = ".module\n";
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    // The assignment sits between BRANCH and its label, so FELL with the piece's number exists
    // only if the branch was not taken.
    src += "        PUSHREL p" + n + "\n        BRANCH skip" + n + "\n" + assign("FELL" + n, "integer 1") + "skip" + n +
           ":\n";
  }
  src += "        RET\n";
  // The four results are true, false, an abort and a return without a value. Just p0 falls
  // through; the abort in p2 ends its condition and not the program, which still comes to p3 and
  // exits with 0.
  src += "p0:     RETTRUE\np1:     FALSE\n        CONDEND\np2:     ERR\np3:     RET\n";
  assemble(s, src);
  const RunResult r = run_zent(s, "APP", {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(var_line(r, "FELL0"), "INTEGER 1");
  EXPECT_EQ(var_line(r, "FELL1"), "");
  EXPECT_EQ(var_line(r, "FELL2"), "");
  EXPECT_EQ(var_line(r, "FELL3"), "");
}

// The body gets a module header in front and nothing behind it, so it must reach its fatal error
// by itself. The number is looked for as a part of what the user saw.
struct FatalCase {
  const char* name;
  const char* body;  // code of the start module
  const char* number;
};

TEST(Spine, FatalPathsEndWithExitCodeOne) {
  const FatalCase cases[] = {
      {"invalid instruction", "        INVALID\n", "30000"},
      {"second invalid instruction", "        INVALID2\n", "30000"},
      {"missing block", "        LIT text \"NOWHERE\"\n        RUN 0\n", "30004"},
      {"command not carried", "        CMDE2\n", "30007"},
      {"jump outside the block", "        JMPA 0x7FF0\n", "30000"},
      {"literal longer than the block", "        .byte 0xBD, 0x00, 0x40\n", "30000"},
      {"popping below the invocation base", "        ASSIGN\n", "30000"},
      {"undeclared type", "        LIT text \"V\"\n        DECLARE 9\n", "30001"},
      {"running off the end of the block",
       "        NOP\n        NOP\n        NOP\n        NOP\n        NOP\n        NOP\n        NOP\n        NOP\n"
       "        NOP\n        NOP\n        NOP\n        NOP\n        NOP\n        NOP\n        NOP\n        NOP\n",
       "30000"},
  };
  // Each body has its own scratch directory, so no program, dump or screen of one case can be
  // taken for that of the next.
  for (const FatalCase& c : cases) {
    Scratch s;
    assemble(s, std::string(".module\n") + c.body);
    const RunResult r = run_zent(s, "APP", {});
    EXPECT_EQ(r.exit_code, 1) << c.name;
    EXPECT_NE(shown(r).find(c.number), std::string::npos) << c.name << ": " << shown(r);
  }
}

TEST(Spine, AnAbortWithNothingToReceiveItEndsInOrder) {
  Scratch s;
  assemble(s, ".module\n" + assign("BEFORE", "integer 1") + "        ERR\n" + assign("AFTER", "integer 1") +
                  "        RET\n");
  const RunResult r = run_zent(s, "APP", {});
  // Unlike the fatal paths, an ERR at the start level with no piece around it gives exit code 0.
  // The error is still reported and the rest of the module is skipped, so BEFORE is there and
  // AFTER is not.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(shown(r).find("2179"), std::string::npos) << shown(r);
  EXPECT_EQ(var_line(r, "BEFORE"), "INTEGER 1");
  EXPECT_EQ(var_line(r, "AFTER"), "");
}

TEST(Spine, StartUpFailures) {
  Scratch s;
  // No code file: the user is asked for another name; a wrong one ends with exit code 1.
  assemble(s, ".module\n        RET\n");
  // Just the overlay file is moved; APP.DIR stays, so start-up gets past the directory and fails
  // on the code file.
  std::rename(s.path("APP.OVL").c_str(), s.path("ELSEWHERE.OVL").c_str());
  RunResult r = run_zent(s, "APP", {"--keys", "NOPE.OVL[Enter]"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(shown(r).find("Cannot find overlay file : " + s.path("APP.OVL")), std::string::npos) << shown(r);
  EXPECT_NE(shown(r).find("Enter new file spec:"), std::string::npos);
  EXPECT_NE(shown(r).find("Cannot open file : NOPE.OVL"), std::string::npos);

  // The right name is taken.
  r = run_zent(s, "APP", {"--keys", s.path("ELSEWHERE.OVL") + "[Enter]"});
  EXPECT_EQ(r.exit_code, 0) << shown(r);

  // A damaged directory is refused with a clear message.
  s.write("APP.DIR", "garbage");
  r = run_zent(s, "APP", {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("block directory"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zent::e2e

namespace zent::e2e {
namespace {

TEST(Cli, HelpVersionAndTrace) {
  const std::string zent = std::string(ZENT_BIN_DIR) + "/zent";
  RunResult r = run_command({zent, "--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("usage: zent [OPTIONS] PROGRAM [ARG...]"), std::string::npos);
  r = run_command({zent, "--version"});
  EXPECT_EQ(r.exit_code, 0);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix and leaves the version itself open.
  EXPECT_EQ(r.out.rfind("zent ", 0), 0u);
  r = run_command({zent, "--no-such-option", "APP"});
  // A wrong option gives 2, which sets a mistake on the command line apart from the 1 of a program
  // that fails.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "zent: unknown option --no-such-option (zent --help shows the usage)\n");

  Scratch s;
  assemble(s, ".module\n        LIT text \"PW\"\n        LIT text \"secret\"\n        ASSIGN\n        STEND\n        RET\n");
  r = run_zent(s, "APP", {"--trace", s.path("trace.txt")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string trace = s.read("trace.txt");
  // A trace line holds the block, the offset, the opcode byte and the instruction name. The start
  // module, which has no name in the source, appears as ZENT, and its first instruction is at
  // offset 0000.
  EXPECT_NE(trace.find("ZENT          0000 BD LIT"), std::string::npos) << trace;
  EXPECT_NE(trace.find("A9 ASSIGN"), std::string::npos);
  EXPECT_EQ(trace.find("secret"), std::string::npos);  // operands never appear
}

}  // namespace
}  // namespace zent::e2e

namespace zent::e2e {
namespace {

TEST(TextOperands, ExpressionsWrittenAsTextRunInBlocks) {
  Scratch s;
  // A must be assigned before calc runs, because the expression reads it by name. The quotes in
  // join are escaped twice, once for C++ and once for the assembler, whose own string holds the
  // expression "ab" + "cd".
  assemble(s, ".module\n"
              "        LIT text \"A\"\n        LIT integer 5\n        ASSIGN\n        STEND\n"
              "        LIT text \"R\"\n        PUSHREL calc\n        ASSIGNCODE\n        STEND\n"
              "        LIT text \"T\"\n        PUSHREL join\n        ASSIGNCODE\n        STEND\n"
              "        RET\n"
              "calc:   .expr \"(A + 1) * 4 - 3 % 2\"\n"
              "join:   .expr \"\\\"ab\\\" + \\\"cd\\\"\"\n");
  const RunResult r = run_zent(s, "APP", {});
  EXPECT_EQ(r.exit_code, 0) << r.err << r.screen;
  // With A = 5 the product is (5 + 1) * 4 = 24, and 3 % 2 is 3 percent of 2, or 0.06, which leaves
  // 23.94.
  EXPECT_EQ(var_line(r, "R"), "DOUBLE 23.94");  // % (a percentage) binds between * and +
  EXPECT_EQ(var_line(r, "T"), "TEXT abcd");
}

TEST(TextOperands, ConditionsAndBadTextAreCheckedByTheAssembler) {
  Scratch s;
  // A WHERE operand assembles and survives the disassembler's round trip.
  const std::string stem = assemble(s, ".module\n        LIT text \"T\"\n        DELROWS where \"A > 3 AND B = 'X'\"\n        RET\n");
  const RunResult dis = run_command({std::string(ZENT_BIN_DIR) + "/zdis", stem});
  EXPECT_EQ(dis.exit_code, 0) << dis.err;
  EXPECT_TRUE(dis.err.empty()) << dis.err;  // no warning: the round trip gives the same bytes
  EXPECT_NE(dis.out.find("; where: 0 list(s)"), std::string::npos) << dis.out;
  // A column name in a condition is compiled to a pushed text followed by ROWCOL, so it is looked
  // up by name when the condition runs.
  EXPECT_NE(dis.out.find("PUSHREL(text \"A\") ROWCOL"), std::string::npos) << dis.out;

  // The expression breaks off after the plus sign and stands on the third line of the source,
  // which is the line the message must name.
  s.write("BAD.zas", ".module\n        PUSHREL x\nx:      .expr \"(1 +\"\n");
  const RunResult bad = run_command({std::string(ZENT_BIN_DIR) + "/zasm", s.path("BAD.zas"), "-o", s.path("BAD")});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find(":3:"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("does not compile"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace zent::e2e

namespace zent::e2e {
namespace {

// #DATE and #TIME come from the platform clock, which ZENT_FAKE_TIME fixes.
TEST(SystemVariables, DateAndTimeFollowTheClock) {
  Scratch s;
  // Each piece packs three parts into one integer so that they stay apart: 126 * 10000 + 12 * 100
  // + 23 = 1261223, and 10 * 10000 + 42 * 100 + 17 = 104217.
  assemble(s, ".module\n"
              "        LIT text \"Y\"\n        PUSHREL y\n        ASSIGNCODE\n        STEND\n"
              "        LIT text \"T\"\n        PUSHREL t\n        ASSIGNCODE\n        STEND\n        RET\n"
              "y:      .expr \"IYR(#DATE) * 10000 + IMON(#DATE) * 100 + IDAY(#DATE)\"\n"
              "t:      .expr \"IHR(#TIME) * 10000 + IMIN(#TIME) * 100 + ISEC(#TIME)\"\n");
  ::setenv("ZENT_FAKE_TIME", "2026-12-23 10:42:17", 1);
  // zent inherits the variable from this process, so it has to be set before the run; it is
  // removed right after, or later tests in the same process would run under the fixed clock.
  const RunResult r = run_zent(s, "APP", {});
  ::unsetenv("ZENT_FAKE_TIME");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(var_line(r, "Y"), "INTEGER 1261223");  // the default picture has no YYYY: 2026 - 1900
  EXPECT_EQ(var_line(r, "T"), "INTEGER 104217");
}

}  // namespace
}  // namespace zent::e2e
