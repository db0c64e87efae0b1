// The table editor's screen: line 0 (the prompt and the "More" arrows), the column names and
// dashes on lines 1 and 2, and the row bands from line 3, scrolled sideways by `hoff`.
#include <algorithm>

#include "console/console.h"
#include "engine/engine.h"
#include "screens/field_editor.h"
#include "screens/table_editor_grid.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"

namespace zent {

namespace {

// Rows are known by their positions in g.loaded, which grid_fetch extends from the selection and
// grid_load_current shortens when a row has vanished; cur and top are indexes into that list. To
// paint a band, grid_draw_row takes the current row from the edit buffer and the others through
// row_data, then draw_band formats each visible cell. The current row must therefore be loaded
// before it is drawn. Drawing and loading share g.scratch, so its bytes last only until the next
// row is read.
constexpr char kArrowLeft = 27;
constexpr char kArrowRight = 26;

uint8_t highlight(uint8_t attr) { return reversed_attr(attr); }

FieldBox cell_box(const Grid& g, int band, int column) {
  const GridColumn& gc = g.cols[size_t(column)];
  FieldBox b;
  b.top = kGridTop + band * g.lines_per_row;
  // Negative when the column begins left of the screen: x 11 with hoff 15 gives -4. The width is
  // not cropped here.
  b.left = gc.x - g.hoff;
  b.width = gc.width;
  b.lines = g.lines_per_row;
  return b;
}

// Draws one row's cells (its data, `len` bytes) on the band of screen row `band`.
void draw_band(Grid& g, int band, const uint8_t* data, size_t len, const EditRow* conflicts) {
  Engine& e = g.e;
  const int line = kGridTop + band * g.lines_per_row;
  // Blanked first, so a band without data, past the end of the list or for a vanished row, simply
  // stays empty.
  for (int i = 0; i < g.lines_per_row; ++i) blank_cells(e, line + i, 0, kScreenCols, g.attr);
  if (!data) return;
  for (size_t c = 0; c < g.cols.size(); ++c) {
    const GridColumn& gc = g.cols[c];
    // Only columns wholly off the screen are skipped: x 0 with width 10 disappears at hoff 10 but
    // is still partly drawn at 9.
    if (gc.x + gc.width <= g.hoff || gc.x >= g.hoff + kScreenCols) continue;
    const TempMark mark = temp_mark(e);
    const ValueRef v = row_value(e, g.row.layout, gc.layout, data, len);
    const std::string text = field_start_text(e, v, false);
    // The text is a string of its own by now, so the temporary value can be released after every
    // cell; v must not be used beyond this point.
    temp_reset(e, mark);
    uint8_t attr = g.attr;
    if (conflicts && conflicts->blink_conflicts && edit_row_conflicting(*conflicts, gc.layout)) attr |= 0x80;
    draw_field_text(e, cell_box(g, band, int(c)), text, 0, attr);
  }
}

}  // namespace

// Meant for the current row only; cur must lie within the bands on the screen.
FieldBox grid_cell_box(const Grid& g, int column) { return cell_box(g, g.cur - g.top, column); }

void grid_draw_line0(Grid& g) {
  Engine& e = g.e;
  // The arrows come after the prompt, so they win wherever both use the same cells.
  prompt_restore(e, g.prompt);
  if (g.hoff > 0) put_cells(e, 0, 0, std::string(1, kArrowLeft) + "More", highlight(g.attr));
  if (g.total_width() > g.hoff + kScreenCols)
    put_cells(e, 0, kScreenCols - 5, std::string("More") + kArrowRight, highlight(g.attr));
}

void grid_draw_header(Grid& g) {
  Engine& e = g.e;
  blank_cells(e, 1, 0, kScreenCols, g.attr);
  blank_cells(e, 2, 0, kScreenCols, g.attr);
  for (const GridColumn& gc : g.cols) {
    if (gc.x + gc.width <= g.hoff || gc.x >= g.hoff + kScreenCols) continue;
    const int at = gc.x - g.hoff;
    std::string name = gc.name.substr(0, 8);
    // Cut again to the column width, so a column of width 3 shows three letters and does not run
    // into its neighbour.
    name = name.substr(0, size_t(gc.width));
    put_cells(e, 1, at, name, g.attr);
    put_cells(e, 2, at, std::string(size_t(gc.width), '-'), g.attr);
  }
  grid_draw_line0(g);
}

namespace {

// The row at loaded[index]: from the delivered bytes, else from the file. False when it is gone.
bool row_data(Grid& g, int index, std::vector<uint8_t>& data, size_t& len) {
  int32_t pos = g.loaded[size_t(index)];
  data.resize(kMaxRowLength);
  const auto it = g.delivered.find(pos);
  if (it != g.delivered.end()) {
    len = std::min(it->second.size(), size_t(kMaxRowLength));
    std::copy(it->second.begin(), it->second.begin() + long(len), data.begin());
  } else {
    g.record.resize(kRecordBufferSize);
    if (read_row_at(g.e, pos, g.record.data()) != kRecordLive) return false;
    // Stored back only after a live read, so a failed read leaves the list entry as it was.
    g.loaded[size_t(index)] = pos;
    len = std::min<size_t>(size_t(std::max(0, rec_length(g.record.data()))), kMaxRowLength);
    std::copy(g.record.begin() + kRowHeaderSize, g.record.begin() + kRowHeaderSize + long(len), data.begin());
  }
  // The buffer is reused between rows; without this a short row would be followed by the bytes of
  // a longer one.
  std::fill(data.begin() + long(len), data.end(), 0);
  if (g.row.layout.notes) len = row_used_length(g.row.layout, data.data(), len);
  return true;
}

// Keeps the delivered bytes of the rows from a screen above the current one onwards.
void forget_delivered(Grid& g) {
  // With 22 rows on the screen, trimming starts above 8 * 22 + 16 = 192 entries. Only bytes are
  // dropped, not positions, so scrolling far back reads those rows from the file again.
  const size_t keep = size_t(8 * g.rows_on_screen + 16);
  if (g.delivered.size() <= keep) return;
  const size_t from = size_t(std::max(0, g.top - g.rows_on_screen));
  std::unordered_map<int32_t, std::vector<uint8_t>> near;
  for (size_t i = from; i < g.loaded.size(); ++i) {
    auto it = g.delivered.find(g.loaded[i]);
    if (it != g.delivered.end()) near.emplace(it->first, std::move(it->second));
  }
  g.delivered.swap(near);
}

}  // namespace

void grid_draw_row(Grid& g, int index) {
  const int band = index - g.top;
  if (band < 0 || band >= g.rows_on_screen) return;
  if (index >= int(g.loaded.size())) return draw_band(g, band, nullptr, 0, nullptr);
  // Taken from the buffer, so unsaved changes and conflict marks show.
  if (index == g.cur) return draw_band(g, band, g.row.data.data(), g.row.len, &g.row);
  size_t len = 0;
  if (!row_data(g, index, g.scratch, len)) return draw_band(g, band, nullptr, 0, nullptr);
  draw_band(g, band, g.scratch.data(), len, nullptr);
}

void grid_draw_rows(Grid& g) {
  for (int r = 0; r < g.rows_on_screen; ++r) grid_draw_row(g, g.top + r);
}

bool grid_show_column(Grid& g) {
  const GridColumn& gc = g.cols[size_t(g.col)];
  const int before = g.hoff;
  if (gc.x < g.hoff) g.hoff = gc.x;
  // On 80 columns, a column at x 100 with width 15 moves hoff from 0 to 35, just enough to show
  // its right edge. Nothing is drawn here.
  if (gc.x + gc.width > g.hoff + kScreenCols) g.hoff = gc.x + gc.width - kScreenCols;
  return g.hoff != before;
}

bool grid_fetch(Grid& g) {
  // The end is remembered, so the selection is not asked again; any result other than 1, a failure
  // included, counts as the end.
  if (g.exhausted) return false;
  if (selection_next(g.e, g.sel) != 1) {
    g.exhausted = true;
    return false;
  }
  g.loaded.push_back(g.sel.current);
  if (g.browse && !g.view && g.sel.data) {
    g.delivered[g.sel.current].assign(g.sel.data, g.sel.data + std::min(g.sel.length, size_t(kMaxRowLength)));
    forget_delivered(g);
  }
  return true;
}

bool grid_load_current(Grid& g) {
  Engine& e = g.e;
  std::vector<uint8_t>& data = g.scratch;
  // Each pass either returns or removes one vanished row, so the loop ends once the list and the
  // selection are both used up.
  for (;;) {
    if (g.loaded.empty() && !grid_fetch(g)) return false;
    g.cur = std::clamp(g.cur, 0, int(g.loaded.size()) - 1);
    size_t len = 0;
    if (row_data(g, g.cur, data, len)) {
      edit_row_load(e, g.row, g.table, g.loaded[size_t(g.cur)], data.data(), len);
      return true;
    }
    // Gone meanwhile: it leaves the list.
    g.loaded.erase(g.loaded.begin() + g.cur);
    // After the removal cur already names the following row. If there was none, another is
    // fetched, and at the selection's end cur steps back: the last of 5 rows, index 4, becomes 3.
    if (g.cur >= int(g.loaded.size()) && !grid_fetch(g) && g.cur > 0) --g.cur;
  }
}

}  // namespace zent
