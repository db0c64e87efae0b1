// The printing order of a report: headings, breaks, detail lines, footings and pages.
#include "reports/report_run.h"

#include <algorithm>

#include "console/console.h"
#include "console/keys.h"
#include "engine/engine.h"
#include "reports/item_placement.h"
#include "reports/report_printer.h"
#include "values/variables.h"

namespace zent {

namespace {

// Prints a bound report row by row through a ring of lines being built. run fetches a row,
// evaluates the expressions, compares the break values, prints the footings of the closed group,
// adds the row to the sums and then prints headings and detail. print_band asks page_test for room
// and place_line fills the next ring line, whose long items spill into the lines after it. used_
// and body_ count the lines of the page, and shown_ says which row column items read. An ESC at a
// prompt or a failed expression leaves through an exception that run turns into its result.
constexpr size_t kRingLines = 161;
constexpr size_t kWideRingLines = 81;
// Compared with def.width, which is one past the last column: a report that ends in column 80 has
// width 81 and still gets the longer ring.
constexpr int kWideReport = 81;
constexpr int kKeyPollRows = 16;
// The number of BandKind values, which sizes the band table; a new kind needs a higher number here
// or its slot lies outside.
constexpr int kBandKinds = 7;
constexpr std::string_view kPagePrompt = "Press [ESC] to abort, anything else to continue";

// Each kind has a row of kReportMaxLevels + 1 slots, and slot 0 serves the bands without a level.
// The clamp keeps a stray level inside its row.
size_t band_slot(BandKind kind, int level) {
  return size_t(kind) * size_t(kReportMaxLevels + 1) + size_t(std::clamp(level, 0, kReportMaxLevels));
}

}  // namespace

// A PAGESIZE line wins even when it gives 0 or less, which means no pages at all.
int report_page_length(const ReportDef& def, int page_lines) {
  const int n = def.has_page_size ? def.page_size : page_lines;
  return n > 0 ? std::min(n, kReportMaxPageLines) : 0;
}

ReportPrinter::ReportPrinter(Engine& e, ReportDef& def, const ReportRunSettings& s)
    : e_(e),
      def_(def),
      settings_(s),
      ring_(def.width > kWideReport || s.view ? kWideRingLines : kRingLines),
      current_(e, s.table),
      previous_(e, s.table) {
  // Builds the lists used for every row: items by band line, band lines by kind and level, breaks
  // by level. They hold indexes into def, so def must not gain, lose or reorder entries while the
  // printer lives.
  items_on_line_.resize(def.bands.size());
  for (size_t i = 0; i < def.items.size(); ++i) {
    const LayoutItem& it = def.items[i];
    if (it.line >= 1 && size_t(it.line) <= def.bands.size()) items_on_line_[size_t(it.line - 1)].push_back(int(i));
  }
  bands_.resize(size_t(kBandKinds) * size_t(kReportMaxLevels + 1));
  for (size_t i = 0; i < def.bands.size(); ++i) bands_[band_slot(def.bands[i].band, def.bands[i].level)].push_back(int(i));
  breaks_by_level_.resize(size_t(kReportMaxLevels + 1));
  for (size_t i = 0; i < def.breaks.size(); ++i) breaks_by_level_[size_t(def.breaks[i].level)].push_back(int(i));
  sums_.resize(def.variables.size());
  page_length_ = report_page_length(def, s.page_lines);
  footing_lines_ = int(band(BandKind::PageFooting, 0).size());
}

const std::vector<int>& ReportPrinter::band(BandKind kind, int level) const { return bands_[band_slot(kind, level)]; }

// ---- lines ------------------------------------------------------------------------

void ReportPrinter::send_line() {
  ring_.send_next(e_);
  ++used_;
  // Heading and footing lines stay out of body_, so page_test can tell a page with nothing but its
  // heading.
  if (!in_heading_) ++body_;
  page_has_output_ = true;
}

void ReportPrinter::flush_ring() {
  while (ring_.pending() > 0) send_line();
}

// Column items read the row behind shown_, which is the previous row while break footings print;
// variables are fetched by name with the value they have now. Callers bracket it with temp_mark
// and temp_reset.
ValueRef ReportPrinter::item_value(const LayoutItem& it) {
  if (it.source == ItemSource::Column) return shown_->column_at(e_, it.index);
  const ReportVariable& v = def_.variables[size_t(it.index)];
  ValueRef ref = var_find(e_, v.name);
  if (!ref) return nullptr;
  if (value_type(ref) == T_TEXT && !is_null(ref) && text_length(ref) > kReportTextMax)
    return make_text(e_, text_view(ref).substr(0, kReportTextMax));
  return ref;
}

void ReportPrinter::place_line(int index) {
  const TempMark mark = temp_mark(e_);
  // The next line to go out may already hold wrapped text from an item of an earlier line; the
  // band text is laid over it.
  ReportLine& line = ring_.ahead(0);
  lay_over_line(line.text, 0, def_.bands[size_t(index)].text);
  for (int i : items_on_line_[size_t(index)]) {
    const LayoutItem& it = def_.items[size_t(i)];
    // Columns count from 1 in the definition and from 0 here. An item that starts outside the line
    // is skipped, and one that runs over the edge is narrowed below.
    const int col = it.column - 1;
    if (col < 0 || col >= kReportMaxLineWidth) continue;
    ItemArea area;
    area.width = std::clamp(it.width, 0, kReportMaxLineWidth - col);
    area.line_count = std::max(it.line_count, 0);
    area.indent = std::max(it.indent, 0);
    area.star_fill = it.star_fill && it.type == T_CURRENCY;
    area.decimals = it.decimals;
    area.max_lines = int(ring_.capacity()) - 1;
    // Blanks the area first, so band text under the item does not show through a short or missing
    // value.
    put_in_line(line.text, col, std::string(size_t(area.width), ' '));
    if (it.source == ItemSource::Variable && def_.variables[size_t(it.index)].kind == VariableKind::Control) {
      // Control codes travel beside the text with their column, because they take up no printed
      // characters.
      line.controls.emplace_back(col, def_.variables[size_t(it.index)].control);
      continue;
    }
    const ValueRef v = item_value(it);
    if (!v || area.width == 0) continue;
    const std::vector<std::string> lines = place_item(e_, v, area);
    // The first line of a value lands on the line being built, the others on lines not yet sent,
    // where following band lines join them.
    for (size_t j = 0; j < lines.size() && j < ring_.capacity(); ++j) put_in_line(ring_.ahead(j).text, col, lines[j]);
  }
  temp_reset(e_, mark);
  send_line();
}

// ---- bands and pages ----------------------------------------------------------------

int ReportPrinter::band_need(const std::vector<int>& lines) {
  // Counts the lines a band will take, wrapped text included. Only text columns without a line
  // limit are measured: a note on the second line that wraps to 5 lines needs 1 + 5 = 6.
  int need = int(lines.size());
  const TempMark mark = temp_mark(e_);
  for (size_t r = 0; r < lines.size(); ++r)
    for (int i : items_on_line_[size_t(lines[r])]) {
      const LayoutItem& it = def_.items[size_t(i)];
      if (it.source != ItemSource::Column || it.type != T_TEXT || it.line_count != 0 || it.width <= 0) continue;
      const ValueRef v = item_value(it);
      if (!v || is_null(v)) continue;
      const int first = std::max(it.width - std::max(it.indent, 0), 0);
      const int n = int(break_text(text_view(v), first, it.width, int(ring_.capacity()) - 1).size());
      need = std::max(need, int(r) + n);
    }
  temp_reset(e_, mark);
  return need;
}

void ReportPrinter::print_band(BandKind kind, int level, bool test) {
  const std::vector<int>& lines = band(kind, level);
  if (lines.empty()) return;
  // Page headings and footings pass test as false. The footing prints from page_end while body_ is
  // still above 0, so a test there could start page_end again.
  if (test) page_test(band_need(lines));
  for (int i : lines) place_line(i);
}

void ReportPrinter::page_test(int need) {
  if (page_length_ == 0) return;
  // With 60 lines and a 3-line footing, 57 are left for the body; a footing start of 50 lowers
  // that to 49.
  int avail = page_length_ - footing_lines_;
  if (def_.page_footing_start > 0) avail = std::min(avail, std::min(def_.page_footing_start, kReportMaxPageLines) - 1);
  // A band taller than what a page offers goes on a page that holds only its heading.
  if (used_ + std::max(need, int(ring_.pending())) > avail && body_ > 0) page_end();
}

void ReportPrinter::print_footing_at_bottom() {
  // The filler lines below go straight to the console, so what waits in the ring has to go out
  // before them.
  flush_ring();
  if (band(BandKind::PageFooting, 0).empty()) return;
  const int start = def_.page_footing_start > 0 ? std::min(def_.page_footing_start, kReportMaxPageLines)
                                                : page_length_ - footing_lines_ + 1;
  in_heading_ = true;
  while (used_ < start - 1) {
    new_line(e_);
    ++used_;
  }
  print_band(BandKind::PageFooting, 0, false);
  flush_ring();
  in_heading_ = false;
}

// The end of a page on every channel: the prompt on the screen, then a form feed to the
// printer and the file and a cleared screen.
void ReportPrinter::page_boundary() {
  flush_ring();
  if (e_.console.screen_on && page_has_output_) {
    new_line(e_);
    put_prompt(e_, kPagePrompt);
    if (read_key(e_) == KEY_ESC) throw ReportEscaped{};
  }
  new_page(e_);
  used_ = body_ = 0;
  page_has_output_ = false;
}

void ReportPrinter::page_end() {
  // The footing prints before list 1 is reset and the page number rises, so it shows the totals
  // and number of the page it closes; the heading after them shows the new number.
  if (page_length_ > 0) print_footing_at_bottom();
  page_boundary();
  reset_list(1);
  ++page_;
  set_page_variables();
  in_heading_ = true;
  print_band(BandKind::PageHeading, 0, false);
  in_heading_ = false;
}

void ReportPrinter::check_key() {
  if (++rows_seen_ % kKeyPollRows != 0 || !e_.vm.esc_check || !key_waiting(e_)) return;
  // This takes the key that interrupted the report; the answer to the prompt is the second read.
  read_key(e_);
  flush_ring();
  new_line(e_);
  put_prompt(e_, kPagePrompt);
  const uint16_t k = read_key(e_);
  new_line(e_);
  if (k == KEY_ESC) throw ReportEscaped{};
}

// ---- the run ----------------------------------------------------------------------

ReportEnd ReportPrinter::run(ReportRowFeed& rows) {
  try {
    // The first row is fetched before anything prints, so a report without rows gives no output
    // and still ends as Done.
    int got = rows.next(e_);
    if (got < 0) return ReportEnd::Failed;
    if (got == 0) return ReportEnd::Done;
    // The feed's data is only valid until its next call, so the row is copied.
    current_buf_.assign(rows.data(), rows.data() + rows.length());
    current_.set_row(current_buf_.data(), current_buf_.size());
    set_page_variables();
    for (const ReportVariable& v : def_.variables)
      if (v.kind == VariableKind::Control) var_set_text(e_, v.name, v.control);
    if (!def_.flag(16)) {
      // A carriage return to the printer and the file.
      const bool screen = e_.console.screen_on;
      // The screen is switched off for this one character and put back to its former state.
      e_.console.screen_on = false;
      put_char(e_, '\r');
      e_.console.screen_on = screen;
    }
    if (def_.flag(1)) new_page(e_);
    print_band(BandKind::ReportHeading, 0, false);
    if (def_.flag(2)) page_boundary();
    in_heading_ = true;
    print_band(BandKind::PageHeading, 0, false);
    in_heading_ = false;

    const int n = def_.levels;
    bool first = true;
    while (true) {
      const TempMark mark = temp_mark(e_);
      int level = 0;
      if (first) {
        evaluate_expressions();
      } else {
        // Taken before the evaluation overwrites the values, since the footings of a closed group
        // need the old ones.
        std::vector<TempCopy> before = snapshot_expressions();
        evaluate_expressions();
        level = break_level();
        if (level > 0) {
          // The footings show the previous group, without the new row.
          std::vector<TempCopy> after = snapshot_expressions();
          restore_expressions(before);
          shown_ = &previous_;
          // From the innermost level outwards: a break at level 1 of 3 prints footings 3, 2, 1.
          for (int l = n; l >= level; --l) print_band(BandKind::BreakFooting, l, true);
          if (def_.flag(15)) {
            // Flag 15 limits the reset to the level that broke; otherwise the deeper levels are
            // reset with it.
            reset_list(level + 1);
          } else {
            for (int l = level; l <= kReportMaxLevels; ++l) reset_list(l + 1);
          }
          shown_ = &current_;
          // Comes after the resets, so an expression named in a reset list still gets its value
          // for the new row.
          restore_expressions(after);
        }
      }
      bool new_page_wanted = false;
      // Flag 4 + l asks for a new page at level l. A break at level 2 of 3 looks at flags 6 and 7,
      // as the deeper group ends too.
      for (int l = level; level > 0 && l <= std::max(n, level); ++l) new_page_wanted |= def_.flag(4 + l);
      if (!first && !new_page_wanted) {
        // The lines this row prints are tested before it is added, so that a page footing
        // shows the rows of its own page.
        int need = band_need(band(BandKind::Detail, 0));
        for (int l = level; level > 0 && l <= n; ++l) need += band_need(band(BandKind::BreakHeading, l));
        page_test(need);
      }
      // Added after the footings of the closed group, which must not count this row, and before
      // the detail line, which shows sums that include it.
      add_sums();
      if (first) {
        for (int l = 1; l <= n; ++l) print_band(BandKind::BreakHeading, l, true);
      } else if (level > 0) {
        if (new_page_wanted) page_end();
        for (int l = level; l <= n; ++l) print_band(BandKind::BreakHeading, l, true);
      }
      print_band(BandKind::Detail, 0, true);
      // Has to come before temp_reset, while the temporaries behind the values still exist.
      save_break_values();
      temp_reset(e_, mark);
      first = false;
      check_key();

      got = rows.next(e_);
      if (got < 0) return ReportEnd::Failed;
      if (got == 0) break;
      // The swap keeps the old row for the footings without copying it. Both rows are pointed at
      // their buffers again, because the storage behind them has changed.
      previous_buf_.swap(current_buf_);
      previous_.set_row(previous_buf_.data(), previous_buf_.size());
      current_buf_.assign(rows.data(), rows.data() + rows.length());
      current_.set_row(current_buf_.data(), current_buf_.size());
    }

    // The last row is still the current one here, so these footings need no restoring.
    for (int l = n; l >= 1; --l) print_band(BandKind::BreakFooting, l, true);
    if (page_length_ > 0) {
      print_footing_at_bottom();
    } else {
      flush_ring();
      in_heading_ = true;
      print_band(BandKind::PageFooting, 0, false);
      in_heading_ = false;
    }
    if (def_.flag(3)) page_boundary();
    print_band(BandKind::ReportFooting, 0, false);
    flush_ring();
    if (def_.flag(4)) page_boundary();
    return ReportEnd::Done;
  } catch (const ReportEscaped&) {
    return ReportEnd::Escaped;
  } catch (const ReportFailed&) {
    return ReportEnd::Failed;
  }
}

ReportEnd run_report(Engine& e, ReportDef& def, ReportRowFeed& rows, const ReportRunSettings& s) {
  ReportPrinter p(e, def, s);
  return p.run(rows);
}

}  // namespace zent
