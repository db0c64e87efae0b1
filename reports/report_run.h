// Printing a bound report over its rows: row values, break detection, the bands in their
// order, the page test with the page footing, page ends, resets and the page prompt.
#pragma once
#include <cstddef>
#include <cstdint>

#include "reports/report_def.h"

namespace zent {

struct Engine;

// The rows a report prints, in their order.
class ReportRowFeed {
 public:
  virtual ~ReportRowFeed() = default;
  // 1: the next row is current, 0: no more rows, -1: a failure (the pending error says why).
  virtual int next(Engine& e) = 0;
  // The current row's data and length, valid until the next call.
  virtual const uint8_t* data() const = 0;
  virtual size_t length() const = 0;
};

struct ReportRunSettings {
  int table = -1;       // the table or view the rows belong to
  bool view = false;    // a view: the ring holds 81 lines
  int page_lines = 0;   // without a PAGESIZE line (0 or less: no page length)
};

enum class ReportEnd : uint8_t { Done, Escaped, Failed };

// Prints the report. Failed leaves the pending error set; what was sent stays sent.
ReportEnd run_report(Engine& e, ReportDef& def, ReportRowFeed& rows, const ReportRunSettings& s);

// The page length a definition gives, or 0 for none.
int report_page_length(const ReportDef& def, int page_lines);

}  // namespace zent
