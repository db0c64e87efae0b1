// The ring of report lines and their output through the channels.
#include "reports/report_output.h"

#include <algorithm>

#include "console/console.h"

namespace zent {

// Holds the report lines not yet sent and sends them in order. ahead adds blank lines up to the
// one asked for, so continuation lines can be filled before their turn; send_next removes the
// front line, which moves every later one a place nearer.
ReportLine& ReportRing::ahead(size_t k) {
  k = std::min(k, capacity_ - 1);
  while (lines_.size() <= k) lines_.emplace_back();
  return lines_[k];
}

bool ReportRing::send_next(Engine& e) {
  if (lines_.empty()) return false;
  send_report_line(e, lines_.front());
  lines_.pop_front();
  return true;
}

void send_report_line(Engine& e, const ReportLine& line) {
  std::string_view text = line.text;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (line.controls.empty()) {
    put_text(e, text);
  } else {
    std::vector<std::pair<int, std::string>> controls = line.controls;
    // Stable, so controls at the same column go out in the order they were added.
    std::stable_sort(controls.begin(), controls.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t at = 0;
    for (const auto& [col, bytes] : controls) {
      const size_t c = size_t(std::max(col, 0));
      if (c > at) {
        const std::string_view part = c <= text.size() ? text.substr(at, c - at)
                                                       : at < text.size() ? text.substr(at) : std::string_view();
        put_text(e, part);
        // Pads to a control beyond the text: "ab" with a control at column 5 sends "ab", 3 blanks,
        // then the bytes.
        if (c > std::max(at, text.size())) put_text(e, std::string(c - std::max(at, text.size()), ' '));
        at = c;
      }
      put_text(e, bytes);
    }
    if (at < text.size()) put_text(e, text.substr(at));
  }
  new_line(e);
}

}  // namespace zent
