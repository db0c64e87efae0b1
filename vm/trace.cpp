/*
 * Writes a trace line per watched instruction and counts down an instruction budget. Opening the
 * trace and setting the budget both recompute the shared watched flag from both states, so either
 * may come first. Tracing precedes counting, so the instruction past the budget is still logged.
 */
#include "vm/trace.h"

#include <cstdio>
#include <string>

#include "core/errors.h"
#include "engine/engine.h"
#include "vm/opcodes.h"

namespace zent {

bool open_trace(Engine& e) {
  if (e.opts.trace_file.empty()) return true;
  e.vm.trace = std::fopen(e.opts.trace_file.c_str(), "w");
  e.vm.watched = e.vm.trace != nullptr || e.vm.budget_left != 0;
  return e.vm.trace != nullptr;
}

static std::string running_block_name(const Engine& e) {
  if (!in_code_area(e, e.vm.cur.base)) return "(expression)";
  // SHARED levels are skipped downwards; level 0 is used whatever its residency.
  int k = e.vm.depth;
  while (k > 0 && e.vm.frames[size_t(k)].residency == SHARED) --k;
  const int entry = e.vm.frames[size_t(k)].blk_entry;
  if (entry < 0 || size_t(entry) >= e.image.dir.entries.size()) return "?";
  return e.image.dir.entries[size_t(entry)].name_str();
}

void trace_instruction(Engine& e, uint8_t opcode) {
  std::fprintf(e.vm.trace, "%-13s %04X %02X %s\n", running_block_name(e).c_str(), e.vm.cur.pc, opcode,
               std::string(opcode_table()[opcode].mnemonic).c_str());
}

// UINT64_MAX is stored unchanged, since adding one would wrap to 0, meaning no bound.
void set_instruction_budget(Engine& e, uint64_t instructions) {
  // One more than may run: the count reaches 0 at the instruction past the budget.
  e.vm.budget_left = instructions == 0 || instructions == UINT64_MAX ? instructions : instructions + 1;
  e.vm.watched = e.vm.trace != nullptr || instructions != 0;
}

void watch_instruction(Engine& e, uint8_t opcode) {
  if (e.vm.trace) trace_instruction(e, opcode);
  // A budget of 3 starts the count at 4, so the fourth call ends the run.
  if (e.vm.budget_left != 0 && --e.vm.budget_left == 0) {
    e.console.end_note += "zent: the instruction budget is spent\n";
    orderly_end(e, kBudgetSpentExitCode);
  }
}

}  // namespace zent
