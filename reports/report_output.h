// The output lines of a report: a ring of line buffers ahead of the channels. A band line is
// laid over the line it goes to (continuation lines of earlier items may already be there),
// items are placed in their areas, their continuation lines go to the following buffers,
// and the line is sent through the console's channels with its trailing blanks cut and its
// control texts sent as raw bytes at their columns.
#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace zent {

struct Engine;

struct ReportLine {
  std::string text;
  std::vector<std::pair<int, std::string>> controls;  // (column from 0, bytes)
};

class ReportRing {
 public:
  explicit ReportRing(size_t capacity) : capacity_(capacity < 2 ? 2 : capacity) {}
  // The line k places after the next one to be sent (0: the next), blank when new; k is
  // kept below the capacity.
  ReportLine& ahead(size_t k);
  size_t capacity() const { return capacity_; }
  size_t pending() const { return lines_.size(); }
  // Sends the next line and a line end; false when none is pending.
  bool send_next(Engine& e);

 private:
  size_t capacity_;
  std::deque<ReportLine> lines_;
};

// Sends one line: its text without trailing blanks, with the control texts at their columns.
void send_report_line(Engine& e, const ReportLine& line);

}  // namespace zent
