// The table editor (EDIT and BROWSE): the rows of one table, or of a view built on one table,
// as a grid of one screen column per table column and one band of lines per row. BROWSE shows
// and scrolls; EDIT also changes cells (through the field editor) and deletes rows (through the
// row-saving layer).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "selection/sort_compare.h"

namespace zent {

struct Engine;

struct TableEditorColumn {
  std::string name;  // "all" (any case) alone: every column in catalog order
  int width = 0;     // requested display width, 0 none
};

struct TableEditorRequest {
  bool browse = false;
  std::vector<TableEditorColumn> columns;
  std::string table;
  uint16_t where_header = 0;  // 0: no condition
  std::vector<uint8_t> where;
  SortOrder order;
};

// Runs the command to its end. Failures end it with the pending error set.
void run_table_editor(Engine& e, const TableEditorRequest& request);

// The display width of a column: the requested width (at most 60), else the type's natural
// width (INTEGER 10, REAL 8, CURRENCY, DOUBLE and NOTE 15, DATE and TIME their picture, TEXT
// its length within 8..40, anything else 15).
int grid_display_width(Engine& e, int type, int length, int requested);
// The height of the row area: the page length less 3 when the page length is 4 to 25, else 17.
int grid_area_height(int page_lines);

}  // namespace zent
