// A database with a REPORTS table: definitions written as rows, reports printed through the
// command to the output file, the printer sink or the screen.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "commands/reports.h"
#include "console/console.h"
#include "tests/commands/rows/rows_fixture.h"

namespace zent::storage_test {

class ReportTest : public RowsTest {
 protected:
  int reports = -1;

  // Database DB with table T of `cols` and the REPORTS table.
  void make(const std::vector<ColumnSpec>& cols) {
    t = make_db_with(e(), cols, "T");
    reports = create_table(e(), "REPORTS", {text_col("RNAME", 8), text_col("RDATA", 200)}, false);
    ASSERT_GE(reports, 0);
  }
  void define(const std::string& name, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) append_texts(e(), reports, {name, l.empty() ? " " : l});
  }
  void rows(const std::vector<std::vector<std::string>>& values) {
    for (const auto& r : values) append_texts(e(), t, r);
  }
  void run(const std::string& name, const std::string& where = "", const SortList& order = {}) {
    e().vm.pending_error = 0;
    op_print_report(e(), ReportOperands{Name{name, false}, order, cond(where)});
  }
  // The report's bytes in the output file.
  std::string to_file(const std::string& name, const std::string& where = "", const SortList& order = {}) {
    select_output(e(), "OUT.TXT");
    run(name, where, order);
    const int error = e().vm.pending_error;
    close_output(e());
    e().console.screen_on = true;
    e().vm.pending_error = error;
    const Bytes b = read_file("OUT.TXT");
    return std::string(b.begin(), b.end());
  }
  // The report's bytes in the printer sink.
  std::string to_printer(const std::string& name) {
    e().console.printer.path = path("PRN.TXT");
    select_output(e(), "PRINTER");
    run(name);
    if (e().console.printer.file) std::fclose(e().console.printer.file);
    e().console.printer.file = nullptr;
    e().console.screen_on = true;
    e().console.printer_on = false;
    const Bytes b = read_file("PRN.TXT");
    return std::string(b.begin(), b.end());
  }

  // Lines joined with CR LF, each ended by one.
  static std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
  }
  // A line of texts placed at columns from 1.
  static std::string at(const std::vector<std::pair<int, std::string>>& parts) {
    std::string s;
    for (const auto& [col, text] : parts) {
      const size_t c = size_t(col - 1);
      if (s.size() < c + text.size()) s.resize(c + text.size(), ' ');
      s.replace(c, text.size(), text);
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

}  // namespace zent::storage_test
