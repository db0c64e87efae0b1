// A stored report found and read: its REPORTS rows compared by name, its table or view
// looked up, its lines read. Shared by the report command and `zdb report`.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "reports/report_def.h"

namespace zent {

struct Engine;

struct LoadedReport {
  ReportDef def;
  int table = -1;
  bool view = false;
  std::vector<ReportColumn> columns;
};

// 0, or the number of the message that refuses it: 651 (no REPORTS table), 138 (no row of
// that name), 2038 (no such table or view), 446, 2047. The message's argument is set.
int load_report(Engine& e, std::string_view name, LoadedReport& out);

// The table's columns as the reader resolves names against.
std::vector<ReportColumn> report_columns(const Engine& e, int table);

}  // namespace zent
