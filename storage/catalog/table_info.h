// table_info: the working copy of a table_def that row operations take and write back, and
// the layout of a table's rows (where each column lies and how wide it is).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zent {

struct Engine;

struct TableInfo {
  std::array<char, 9> name{};            // blank-padded, terminated
  std::array<uint8_t, 8> read_password{};
  std::array<uint8_t, 8> modify_password{};
  int32_t row_size = 0;  // bytes: twice the catalog value (above 4096: a table with NOTEs)
  int column_count = 0;
  int32_t row_count = 0;
  int32_t first_row = 0;
  int32_t last_row = 0;
  int first_column = 0;  // 0-based directory index of the first column
  int index = -1;        // the table's index in the table directory

  bool has_notes() const { return row_size > 4096; }
  bool is_view() const { return row_count == -1; }
};

// Copies table t's catalog entry.
TableInfo table_info_load(const Engine& e, int table);
// Writes the working copy back to the catalog in memory (the row size halved again); in
// multi-user mode also to file 1 under the database lock.
void table_info_store(Engine& e, const TableInfo& t);

// One column of a row.
struct ColumnLayout {
  int column = 0;     // 0-based directory index
  int type = 0;       // data type 1..8 (a computed column's type)
  int length = 0;     // TEXT: characters; others 1
  uint32_t offset = 0;  // byte offset in the row data
  uint32_t width = 0;   // bytes in the fixed part
  std::array<char, 9> name{};
};

struct TableLayout {
  std::vector<ColumnLayout> columns;  // in column order
  uint32_t fixed_size = 0;  // end of the last byte any column takes in the fixed part
  int note_columns = 0;
  bool notes = false;       // rows vary in length (row size above 2048 words)
  uint32_t row_length = 0;  // fixed-length tables: every row's length
};

// The layout of table t from the catalog (validated when the database was opened).
TableLayout table_layout(const Engine& e, int table);

}  // namespace zent
