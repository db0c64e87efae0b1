// The instruction budget: a run that spends it ends in order with its own exit code; a run
// within it ends as it would without one.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "asm/assembler.h"
#include "engine/engine.h"
#include "engine/startup.h"
#include "tests/support/harness.h"
#include "vm/trace.h"

namespace zent {
namespace {

// Runs `source` in this process with a budget of `budget` instructions (0: none); the exit
// code, and the notes left for stderr in `note`.
int run_with_budget(const std::string& source, uint64_t budget, std::string* note = nullptr) {
  e2e::Scratch s;
  AsmOutput out;
  AsmDiagnostic diag;
  EXPECT_TRUE(assemble(source, out, diag)) << diag.message;
  std::ofstream(s.path("APP.OVL"), std::ios::binary).write(reinterpret_cast<const char*>(out.code.data()), std::streamsize(out.code.size()));
  std::ofstream(s.path("APP.DIR"), std::ios::binary).write(reinterpret_cast<const char*>(out.dir.data()), std::streamsize(out.dir.size()));
  Engine e;
  e.opts.headless = true;
  e.opts.program = s.path("APP");
  e.opts.drives = {{'C', s.dir()}};
  e.opts.screen_file = s.path("screen.txt");
  e.opts.keys_given = true;
  set_instruction_budget(e, budget);
  const int code = run_program(e);
  if (note) *note = e.console.end_note;
  return code;
}

TEST(InstructionBudget, EndsAnEndlessLoopInOrderAndLeavesABoundedRunAlone) {
  std::string note;
  EXPECT_EQ(run_with_budget(".app \"ZENT\"\n.module\nloop:   NOP\n        JMP loop\n", 1000, &note), kBudgetSpentExitCode);
  EXPECT_NE(note.find("instruction budget"), std::string::npos) << note;
  EXPECT_EQ(run_with_budget(".app \"ZENT\"\n.module\n        NOP\n        EXIT\n", 1000, &note), 0);
  EXPECT_EQ(note, "");
  // A budget of N lets exactly N instructions run.
  EXPECT_EQ(run_with_budget(".app \"ZENT\"\n.module\n        NOP\n        NOP\n        EXIT\n", 2), kBudgetSpentExitCode);
  EXPECT_EQ(run_with_budget(".app \"ZENT\"\n.module\n        NOP\n        NOP\n        EXIT\n", 3), 0);
}

}  // namespace
}  // namespace zent
