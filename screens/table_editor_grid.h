// The table editor's running state, shared by its start, its drawing and its keys.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "screens/prompt_line.h"
#include "screens/row_saving.h"
#include "selection/cond_run.h"
#include "selection/selection.h"

namespace zent {

struct Engine;

constexpr int kGridTop = 3;             // the first line of the row area
constexpr int kGridPromptCol = 13;      // the prompt text, after the left "More" and "Update"
constexpr int kGridUpdateCol = 6;
constexpr int kGridMaxWidth = 60;

struct GridColumn {
  std::string name;
  size_t layout = 0;  // index in the edited table's layout
  int type = 0;
  int x = 0;          // first character in the unscrolled grid
  int width = 1;
  int longest = 1;    // the length of its longest text
  bool edit = false;  // this user may change it
};

struct Grid {
  explicit Grid(Engine& en) : e(en) {}
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;

  Engine& e;
  bool browse = false;
  bool view = false;   // the rows come through a view of one table
  int source = -1;     // the table or view named
  int table = -1;      // the table whose rows are edited
  std::vector<GridColumn> cols;
  int lines_per_row = 1;
  int area = 17;       // row area height
  int rows_on_screen = 1;

  CondRun cond;
  Selection sel;
  bool exhausted = false;
  std::vector<int32_t> loaded;  // positions of the rows fetched so far
  // BROWSE of a table writes nothing: the rows near the screen are drawn from the bytes the
  // selection delivered instead of being read again (by position).
  std::unordered_map<int32_t, std::vector<uint8_t>> delivered;
  std::vector<uint8_t> scratch, record;  // a row and a record read for drawing
  int cur = 0, top = 0;         // current row, first row on the screen (indexes into loaded)
  int col = 0;                  // current grid column
  int hoff = 0;                 // grid position of the screen's first column
  EditRow row;                  // the current row's buffer
  PromptLine prompt;
  bool hold_message = false;    // a failure stays on line 0 until the next key
  uint8_t attr = 0x07;

  int total_width() const { return cols.empty() ? 0 : cols.back().x + cols.back().width; }
};

// Drawing.
void grid_draw_line0(Grid& g);
void grid_draw_header(Grid& g);
void grid_draw_rows(Grid& g);
void grid_draw_row(Grid& g, int index);
// Scrolls sideways so that the current column is whole on the screen; true when it moved.
bool grid_show_column(Grid& g);
// The current cell's rectangle on the screen.
struct FieldBox;
FieldBox grid_cell_box(const Grid& g, int column);

// Rows.
bool grid_fetch(Grid& g);          // one more row from the selection; false at its end
bool grid_load_current(Grid& g);   // the current row into the buffer; false when no row is left

// The loop of keys until the command ends.
void grid_run(Grid& g);

}  // namespace zent
