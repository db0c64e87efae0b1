/*
 * Writes the instruction trace and the closing list of variables to the files named in the
 * options; an empty name turns that output off. open_trace leaves its handle in e.vm.trace, which
 * must be open when trace_instruction runs, and write_end_reports closes and clears it.
 */
#include "startup/end_reports.h"

#include <cstdio>
#include <string>

#include "startup/engine.h"
#include "values/conversions.h"
#include "values/variables.h"
#include "vm/opcodes.h"

namespace zent {

bool open_trace(Engine& e) {
  if (e.opts.trace_file.empty()) return true;
  e.vm.trace = std::fopen(e.opts.trace_file.c_str(), "w");
  return e.vm.trace != nullptr;
}

static std::string running_block_name(const Engine& e) {
  if (!in_code_area(e, e.vm.cur.base)) return "(expression)";
  // Steps down past SHARED frames to the nearest one that is not; frame 0 ends the search whatever
  // its residency.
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

static const char* type_name(int16_t t) {
  static const char* const names[] = {"?", "INTEGER", "REAL", "TEXT", "DATE", "TIME", "CURRENCY", "DOUBLE", "NOTE"};
  return is_data_type(t) ? names[t] : "?";
}

void write_end_reports(Engine& e) {
  if (e.vm.trace) {
    std::fclose(e.vm.trace);
    e.vm.trace = nullptr;
  }
  // The trace is closed before this return, so it is complete even without a variables file.
  if (e.opts.vars_file.empty()) return;
  std::FILE* f = std::fopen(e.opts.vars_file.c_str(), "w");
  if (!f) return;
  if (!e.values.entries.empty()) {
    for (const auto& [name, v] : list_variables(e)) {
      const std::string text = value_to_text(e, v);
      std::fprintf(f, "%s %s %s\n", name.c_str(), type_name(value_type(v)), text.c_str());
    }
  }
  std::fclose(f);
}

}  // namespace zent
