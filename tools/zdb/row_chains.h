// The chains of rows in file 2, walked strictly forward and inside the file, with every
// record judged: lengths, forwarding records, NOTE descriptors, links.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tools/zdb/catalog_reader.h"
#include "tools/zdb/database_files.h"
#include "tools/zdb/report.h"

namespace zent::zdb {

struct LiveRow {
  int32_t pos = 0;
  const uint8_t* data = nullptr;  // the row data inside the file's bytes
  size_t length = 0;              // the record's length field (its capacity)
  bool sound = false;             // the row agrees with the table's layout
};

struct TableChain {
  bool walked = false;    // the table has a chain and it was followed
  bool complete = false;  // the walk reached the table's last row
  std::vector<LiveRow> live;
  std::vector<int32_t> deleted;                      // ascending
  std::vector<std::pair<int32_t, int32_t>> forwards;  // (position, the row's new position)
  std::vector<int32_t> positions;                    // every record reached, ascending
  // Bytes of the records reached: [first offset, end offset) in file 2.
  std::vector<std::pair<uint32_t, uint32_t>> extents;
  uint64_t deleted_bytes = 0;
};

// Follows the chain of table t (not a view) from its first row to its last row. Damage and
// notes go to `r`; `row_checks` off keeps only what the walk itself needs (for listings).
TableChain walk_table_chain(const DatabaseFiles& files, const Catalog& c, const TableDesc& t, Report& r,
                            bool row_checks = true);

// The end of the note texts of a row of a table with NOTE columns (the used length), or 0
// when its descriptors are not sound: every text right after the one before it in column
// order, starting at the end of the fixed part, inside the row.
size_t notes_used_length(const TableLayout& l, const uint8_t* row, size_t len);

}  // namespace zent::zdb
