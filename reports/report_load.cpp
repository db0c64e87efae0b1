// Finding and reading a stored report.
#include "reports/report_load.h"

#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "reports/report_reader.h"
#include "screens/definition_rows.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/table_info.h"

namespace zent {

// Finds a stored report by name and reads it in steps that depend on each other: the opened rows
// give the table's name, the table gives the columns, and the body is read against those columns.
// The first step that fails returns its message number, and `out` keeps what was filled in until
// then.
std::vector<ReportColumn> report_columns(const Engine& e, int table) {
  std::vector<ReportColumn> out;
  for (const ColumnLayout& c : table_layout(e, table).columns) {
    std::string name(c.name.data());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    out.push_back(ReportColumn{name, int16_t(c.type)});
  }
  return out;
}

int load_report(Engine& e, std::string_view name, LoadedReport& out) {
  StoredDefinitionRows rows;
  const int found = rows.open(e, "REPORTS", "RNAME", "RDATA", name);
  if (found == kDefinitionTableMissing) return kMsgNoReports;
  if (found == kDefinitionNameMissing || !read_report_table(e, rows, out.def)) {
    set_message_arg(e, name, 1);
    return kMsgNoSuchReport;
  }
  const int kind = find_table(e, out.def.table, &out.table);
  if (kind != kTableFound && kind != kTableView) {
    set_message_arg(e, out.def.table, 1);
    // Set back to -1 so that a refused report carries no table number, whatever the search stored.
    out.table = -1;
    return kMsgNoSuchTable;
  }
  out.view = kind == kTableView;
  out.columns = report_columns(e, out.table);
  return read_report_body(e, rows, out.columns, out.def);
}

}  // namespace zent
