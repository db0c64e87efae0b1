// CBh: printing a stored report over the selected rows of its table or view.
#include "commands/reports.h"

#include <vector>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "reports/report_bind.h"
#include "reports/report_load.h"
#include "reports/report_run.h"
#include "security/access.h"
#include "selection/cond_run.h"
#include "selection/selection.h"
#include "selection/sort_compare.h"
#include "storage/locks/command_locks.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/rows/rows_source.h"

namespace zent {

namespace {

// CASE off and null numbers read as zero while the report runs; both put back on every way out.
class ReportSettings {
 public:
  explicit ReportSettings(Engine& e)
      : e_(e), case_(e.values.fmt.case_sensitive), null_zero_(e.values.null_as_zero) {
    e.values.fmt.case_sensitive = false;
    e.values.null_as_zero = true;
  }
  ~ReportSettings() {
    e_.values.fmt.case_sensitive = case_;
    e_.values.null_as_zero = null_zero_;
  }
  ReportSettings(const ReportSettings&) = delete;
  ReportSettings& operator=(const ReportSettings&) = delete;

 private:
  Engine& e_;
  bool case_, null_zero_;
};

// The selection's rows; the first one already taken.
class SelectionFeed : public ReportRowFeed {
 public:
  explicit SelectionFeed(Selection& s) : s_(s) {}
  int next(Engine& e) override {
    if (primed_) {
      primed_ = false;
      return 1;
    }
    if (selection_next(e, s_) == 1) return 1;
    return s_.failed ? -1 : 0;
  }
  const uint8_t* data() const override { return s_.data; }
  size_t length() const override { return s_.length; }
  void prime() { primed_ = true; }

 private:
  Selection& s_;
  bool primed_ = false;
};

void fail(Engine& e, int message) {
  if (message != 0 && e.vm.pending_error == 0) set_error(e, message);
}

}  // namespace

void op_print_report(Engine& e, const ReportOperands& o) {
  if (!e.storage.open) return set_error(e, kMsgNoDatabase);
  if (command_lock_start(e, kLockReport) != 0) return;
  ReportSettings settings(e);

  LoadedReport r;
  if (const int m = load_report(e, o.report.text, r)) return fail(e, m);
  if (!check_access(e, r.table, AccessKind::Read)) return;

  CondRun cond;
  if (cond_run_open(e, cond, o.where.header, o.where.bytes, r.table) != 0) return;
  SortOrder order;
  if (!o.order.empty()) {
    for (const SortKey& k : o.order) order.push_back(SortBy{k.column, k.descending});
  } else {
    for (const std::string& c : r.def.sort_columns) order.push_back(SortBy{c, false});
  }
  Selection s;
  if (open_selection(e, s, r.table, &cond, order.empty() ? nullptr : &order) != 0) return close_selection(e, s);
  // An empty selection has warned; nothing is printed.
  if (selection_next(e, s) != 1) return close_selection(e, s);

  // The variables are created once rows are there; a row of nulls gives the types of
  // expressions declared without one.
  TableRow probe(e, r.table);
  std::vector<uint8_t> empty(kRecordBufferSize);
  probe.set_row(empty.data(), row_init(probe.layout(), empty.data()));
  if (const int m = bind_report(e, r.def, r.columns, probe)) {
    close_selection(e, s);
    return fail(e, m);
  }

  SelectionFeed feed(s);
  feed.prime();
  ReportRunSettings run;
  run.table = r.table;
  run.view = r.view;
  run.page_lines = e.console.page_lines;
  run_report(e, r.def, feed, run);
  close_selection(e, s);
  if (r.def.flag(17)) remove_report_variables(e, r.def);
}

}  // namespace zent
