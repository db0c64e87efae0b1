// The state of one report being printed (used by report_run.cpp and report_values.cpp).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "reports/report_def.h"
#include "reports/report_output.h"
#include "reports/report_run.h"
#include "storage/rows/rows_source.h"
#include "values/temp_area.h"

namespace zent {

constexpr int kReportMaxLineWidth = 1024;  // items beyond are clipped
constexpr int kReportMaxPageLines = 32767; // page lengths and footing lines beyond count as this

// Thrown when the user ends the report with [ESC] at the page prompt.
struct ReportEscaped {};
// Thrown when a row's values cannot be computed (the pending error says why).
struct ReportFailed {};

// A sum's or average's running state since its last reset.
struct Accumulator {
  int64_t units = 0;   // INTEGER, DATE, TIME, CURRENCY units
  double real = 0;     // REAL, DOUBLE
  int64_t count = 0;   // values added
  bool overflow = false;
};

class ReportPrinter {
 public:
  ReportPrinter(Engine& e, ReportDef& def, const ReportRunSettings& s);
  ReportEnd run(ReportRowFeed& rows);

 private:
  // Bands.
  const std::vector<int>& band(BandKind kind, int level) const;
  void print_band(BandKind kind, int level, bool test);
  int band_need(const std::vector<int>& lines);
  void place_line(int index);
  void send_line();
  void flush_ring();
  // Pages.
  void page_test(int need);
  void page_end();
  void page_boundary();
  void print_footing_at_bottom();
  void set_page_variables();
  void check_key();
  // Row values (report_values.cpp).
  void evaluate_expressions();
  void add_sums();
  void reset_list(int level);
  void reset_variable(int index);
  std::vector<TempCopy> snapshot_expressions();
  void restore_expressions(const std::vector<TempCopy>& values);
  int break_level();
  void save_break_values();
  ValueRef item_value(const LayoutItem& it);

  Engine& e_;
  ReportDef& def_;
  ReportRunSettings settings_;
  ReportRing ring_;
  TableRow current_, previous_;
  TableRow* shown_ = &current_;  // the row whose columns the bands show
  std::vector<uint8_t> current_buf_, previous_buf_;
  std::vector<std::vector<int>> items_on_line_;    // layout items by band line
  std::vector<std::vector<int>> bands_;            // band line indexes by kind and level
  std::vector<std::vector<int>> breaks_by_level_;  // break items by level (1-10)
  std::vector<TempCopy> break_values_;             // the previous row's, by break item
  std::vector<Accumulator> sums_;                  // by variable
  int page_length_ = 0;                            // 0: none
  int footing_lines_ = 0;
  int page_ = 1;
  int used_ = 0;         // lines sent on this page
  int body_ = 0;         // of them, lines after the page heading
  bool in_heading_ = false;
  bool page_has_output_ = false;
  int64_t rows_seen_ = 0;
};

}  // namespace zent
