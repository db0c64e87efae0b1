// The header, settings and directories of file 1, read with strict bounds and judged: what
// later checks and listings rely on is marked sound or not, so nothing reads outside a
// directory, a row or a file however damaged the catalog is.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "storage/catalog/table_info.h"
#include "tools/zdb/database_files.h"
#include "tools/zdb/report.h"

namespace zent::zdb {

constexpr uint32_t kFixedPart = 1217;
constexpr uint32_t kSettingsAt = 1097;
constexpr uint32_t kSettingsBytes = 120;

struct ColumnInfo {
  int index = 0;  // 0-based in the column directory
  std::string name;
  int place = 0;
  int type = 0;       // as stored (negative: computed)
  int data_type = 0;  // |type|
  int length = 0;
  int32_t key = 0;  // root block, 0 none
  int table = -1;   // the table whose range holds it (-1: none)
};

struct TableDesc {
  int index = 0;
  std::string name;
  int row_size = 0;  // as stored, in words (above 2048: NOTE columns)
  int column_count = 0;
  int32_t row_count = 0;
  int32_t first_row = 0;
  int32_t last_row = 0;
  int first_column = 0;  // as stored, 1-based
  bool read_password = false;    // not the empty password
  bool modify_password = false;

  bool view() const { return row_count == -1; }
  // Its columns lie inside the column directory (columns() may be used).
  bool columns_in_range = false;
  // Places, widths and row size agree: `layout` describes its rows.
  bool layout_sound = false;
  TableLayout layout;
};

struct Catalog {
  bool header_read = false;    // the 56-byte header is present
  bool counts_sound = false;   // table and column counts in range and the directories present
  int16_t magic = 0;
  uint16_t positions[8] = {};
  uint16_t sizes[8] = {};
  int32_t data_end = 0;
  int32_t key_end = 0;
  int table_total = 0;   // as stored
  int column_total = 0;
  bool owner_password = false;
  const uint8_t* settings = nullptr;  // the 120-byte block, when file 1 holds it

  std::vector<TableDesc> tables;    // those the directory holds
  std::vector<ColumnInfo> columns;

  bool data_end_sound() const { return data_end >= 0; }
  bool key_end_sound() const { return key_end >= 0 && key_end % 512 == 0; }
};

// Reads file 1 and reports every damage of the header, the settings and the directories
// into `r` (notes for harmless oddities).
Catalog read_catalog(const DatabaseFiles& files, Report& r);

// Names as the catalog compares them.
int find_table_named(const Catalog& c, const std::string& name);
// A column of table t by name, or "#n" for the n-th; its directory index or -1.
int find_column_named(const Catalog& c, const TableDesc& t, const std::string& name);

const char* type_name(int data_type);

}  // namespace zent::zdb
