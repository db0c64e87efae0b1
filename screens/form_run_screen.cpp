// Drawing a form: pages of text lines, fields in their colours and rectangles, regions of
// rows. Every write is clipped to the 25 x 80 screen, whatever the stored rectangles say.
#include <algorithm>

#include "console/console.h"
#include "engine/engine.h"
#include "screens/form_run_internal.h"
#include "storage/rows/rows_format.h"
#include "values/constants.h"
#include "values/formats.h"
#include "values/temp_area.h"
#include "values/variables.h"

namespace zent {

// A negative colour falls back to the system attribute. Foreground 14 on background 9 gives 9 % 8
// = 1 and so 0x1E. The top bit stays clear, which leaves it free for draw_field to set for
// blinking.
uint8_t form_attr(const FormRun& run, int fg, int bg) {
  const int f = fg >= 0 ? fg & 0x0F : run.system_attr & 0x0F;
  const int b = bg >= 0 ? bg % 8 : (run.system_attr >> 4) & 0x07;
  return uint8_t((b << 4) | f);
}

bool shows_lines(const FormRun& run) { return run.f.shows_status_lines(); }

// With status lines on, the two lowest screen rows are kept out of the form's reach.
int last_form_line(const FormRun& run) { return shows_lines(run) ? kLastRow - 2 : kLastRow; }

int form_row_line(const FormRun& run, int form_row) {
  if (form_row < 1) return -1;
  if ((form_row - 1) / kFormPageRows != run.page) return -1;
  // Worked out in 64 bits, so a large start_line cannot overflow before the range check.
  const int64_t line = int64_t((form_row - 1) % kFormPageRows) + run.start_line;
  if (line < 0 || line > last_form_line(run)) return -1;
  return int(line);
}

// In a region a field's rectangle is relative to the band, and the band repeats downwards. With
// area top 5, band rows 1 to 2 and region_row 3, the band starts at 5 + 1 + 3 * 2 = 12, and a
// field with top 0 lies on row 12.
FormRect field_form_rect(const FormRun& run, int t, int fi, int region_row) {
  const FormTable& ft = run.f.tables[size_t(t)];
  const FormRect& r = ft.fields[size_t(fi)].rect;
  if (!ft.has_region()) return r;
  const FormRegion& g = *ft.region;
  // A height of at least 1 keeps the region rows from being drawn over each other when the stored
  // band is upside down.
  const int64_t band_h = std::max(1, g.band.bottom - g.band.top + 1);
  const int64_t top = int64_t(g.area.top) + g.band.top + region_row * band_h;
  const int64_t left = int64_t(g.area.left) + g.band.left;
  auto clamp = [](int64_t v) { return int(std::clamp<int64_t>(v, -100000, 100000)); };
  return FormRect{clamp(top + r.top), clamp(left + r.left), clamp(top + r.bottom), clamp(left + r.right)};
}

// A column is read from the edit buffer, so typed changes show before they are saved. A variable
// that does not exist, a table without a row and a column outside the layout all give a null of
// the field's type.
ValueRef field_value(FormRun& run, int t, int fi) {
  Engine& e = run.e;
  const FormField& f = run.def(t).fields[size_t(fi)];
  if (f.variable) {
    const ValueRef v = var_find(e, f.name);
    return v ? v : null_of(e, int16_t(f.type));
  }
  FormTableRun& tr = run.run(t);
  if (!tr.has_row() || f.column < 0 || size_t(f.column) >= tr.row.layout.columns.size())
    return null_of(e, int16_t(f.type));
  return row_value(e, tr.row.layout, size_t(f.column), tr.row.data.data(), tr.row.len);
}

namespace {

std::string display_of(FormRun& run, const uint8_t* v) {
  // During ENTER a null shows as blank, so an unfilled field looks empty; otherwise it goes
  // through the normal formatting.
  if (is_null(v) && run.enter) return {};
  std::string s = format_value(run.e, v);
  if (value_type(v) == T_TEXT && !is_null(v)) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
  }
  return s;
}

// Draws a text over a rectangle, line by line, blank-filled.
void draw_rect_text(FormRun& run, const FormRect& r, std::string_view text, uint8_t attr) {
  const int width = r.right - r.left + 1;
  if (width <= 0 || r.bottom < r.top) return;
  size_t at = 0;
  for (int row = r.top; row <= r.bottom; ++row) {
    const int line = form_row_line(run, row);
    std::string piece;
    if (at < text.size()) piece = std::string(text.substr(at, size_t(width)));
    // Moves on even when the row is not visible, so each piece of text stays tied to its own row.
    // At width 10, a text of 14 characters puts 10 on the first row, then 4 and 6 blanks on the
    // second.
    at += size_t(width);
    piece.resize(size_t(width), ' ');
    // Rectangle columns count from 1, screen columns from 0.
    if (line >= 0) put_cells(run.e, line, r.left - 1, piece, attr);
  }
}

// The data of region row `index` of table t: the buffer for the current row, else read.
bool region_row_data(FormRun& run, int t, int index, std::vector<uint8_t>& rec, const uint8_t** data,
                     size_t* len) {
  FormTableRun& tr = run.run(t);
  // The returned pointer leads into the edit buffer here and into rec for other rows, so it must
  // be used before either changes.
  if (index == tr.current) {
    *data = tr.row.data.data();
    *len = tr.row.len;
    return true;
  }
  const FormRowRef& ref = tr.rows[size_t(index)];
  // A new row that is not current has no record to read and is drawn blank.
  if (ref.is_new || ref.pos <= 0) return false;
  rec.resize(kRecordBufferSize);
  int32_t pos = ref.pos;
  if (read_row_at(run.e, pos, rec.data()) != kRecordLive) return false;
  *data = rec.data() + kRowHeaderSize;
  *len = size_t(rec_length(rec.data()));
  return true;
}

}  // namespace

std::string field_display_text(FormRun& run, int t, int fi) {
  // A table that shows no row shows blank fields.
  if (!run.def(t).fields[size_t(fi)].variable && !run.run(t).has_row()) return {};
  // The text is copied into a string before the reset, so the temporary value may go.
  const TempMark mark = temp_mark(run.e);
  std::string s = display_of(run, field_value(run, t, fi));
  temp_reset(run.e, mark);
  return s;
}

void draw_field(FormRun& run, int t, int fi, bool blink) {
  if (run.no_screen) return;
  const FormTable& ft = run.def(t);
  const FormField& f = ft.fields[size_t(fi)];
  if (f.page != run.page) return;
  uint8_t attr = form_attr(run, f.fg, f.bg);
  if (blink) attr |= 0x80;
  FormTableRun& tr = run.run(t);
  if (!ft.has_region() || f.variable) {
    // A variable in a region is not repeated on each row; it is drawn once, on the band of the
    // current row.
    const int row = ft.has_region() ? std::max(0, tr.current - tr.first_shown) : 0;
    draw_rect_text(run, field_form_rect(run, t, fi, row), field_display_text(run, t, fi), attr);
    return;
  }
  // Draws the full height of the region, so lines past the end of the list are blanked and rows
  // shown there earlier disappear.
  const int shown = region_rows(ft);
  for (int i = 0; i < shown; ++i) {
    const int index = tr.first_shown + i;
    const FormRect r = field_form_rect(run, t, fi, i);
    std::string text;
    // The highlight swaps the colours: 0x1E becomes 0x61, the low three foreground bits turning
    // into the background and the bright bit being dropped. A blinking field keeps its own
    // colours.
    uint8_t a = attr;
    if (index < int(tr.rows.size())) {
      std::vector<uint8_t> rec;
      const uint8_t* data = nullptr;
      size_t len = 0;
      if (region_row_data(run, t, index, rec, &data, &len) && f.column >= 0 &&
          size_t(f.column) < tr.row.layout.columns.size()) {
        const TempMark mark = temp_mark(run.e);
        text = display_of(run, row_value(run.e, tr.row.layout, size_t(f.column), data, len));
        temp_reset(run.e, mark);
      }
      // The current row of a region is highlighted.
      if (index == tr.current && !blink) a = uint8_t(((attr & 0x07) << 4) | ((attr >> 4) & 0x07));
    }
    draw_rect_text(run, r, text, a);
  }
}

void draw_table(FormRun& run, int t) {
  if (run.no_screen) return;
  const FormTable& ft = run.def(t);
  for (size_t fi = 0; fi < ft.fields.size(); ++fi) draw_field(run, t, int(fi));
}

// Later layers cover earlier ones: blank background, the form's text, the fields of each table,
// and last the form lines.
void draw_page(FormRun& run) {
  if (run.no_screen) return;
  Engine& e = run.e;
  const uint8_t attr = form_attr(run, run.f.fg, run.f.bg);
  const std::string blank(kScreenCols, ' ');
  const int first = std::max(0, run.start_line);
  for (int line = first; line <= last_form_line(run); ++line) put_cells(e, line, 0, blank, attr);
  for (size_t i = 0; i < run.f.text_lines.size(); ++i) {
    // Text lines are kept for all pages in one list, so index i is form row i + 1, and rows of
    // other pages come back as -1.
    const int line = form_row_line(run, int(i) + 1);
    if (line >= 0) put_cells(e, line, 0, run.f.text_lines[i], attr);
  }
  for (int t = 0; t < run.tables(); ++t) draw_table(run, t);
  draw_form_lines(run);
}

}  // namespace zent
