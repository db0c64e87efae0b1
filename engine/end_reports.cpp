/*
 * Closes the instruction trace and, if a variables file was named, writes each variable there as
 * name, type and value. A file that cannot be opened is passed over without a message.
 */
#include "engine/end_reports.h"

#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "values/conversions.h"
#include "values/variables.h"

namespace zent {

static const char* type_name(int16_t t) {
  static const char* const names[] = {"?", "INTEGER", "REAL", "TEXT", "DATE", "TIME", "CURRENCY", "DOUBLE", "NOTE"};
  return is_data_type(t) ? names[t] : "?";
}

void write_end_reports(Engine& e) {
  if (e.vm.trace) {
    std::fclose(e.vm.trace);
    e.vm.trace = nullptr;
  }
  if (e.opts.vars_file.empty()) return;
  std::FILE* f = std::fopen(e.opts.vars_file.c_str(), "w");
  if (!f) return;
  // The program can end before the value store is filled; the file is then created but stays
  // empty.
  if (!e.values.entries.empty()) {
    for (const auto& [name, v] : list_variables(e)) {
      const std::string text = value_to_text(e, v);
      std::fprintf(f, "%s %s %s\n", name.c_str(), type_name(value_type(v)), text.c_str());
    }
  }
  std::fclose(f);
}

}  // namespace zent
