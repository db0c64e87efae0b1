// Fuzzes the row readers and writers: a sound catalog of three tables (fixed rows, rows with
// NOTE columns, all types) over any bytes as the rows file, with the tables' first and last
// rows taken from the input. Scans, reads by position (forwarding followed), deletes and
// rewrites must stay inside the file and end; fatal errors (a short read) end in order.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/errors.h"
#include "engine/engine.h"
#include "platform/bytes.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"

#include "fuzz_db.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string& work_dir() {
  static const std::string dir = zent::fuzz::scratch_dir("rows");
  return dir;
}

void put(const std::string& name, const uint8_t* data, size_t size) {
  zent::fuzz::put_file(work_dir(), name, data, size);
}

bool fresh_engine(zent::Engine& e) { return zent::fuzz::ready_engine(e, work_dir()); }

// File 1 of the sound catalog, made once.
const Bytes& catalog() {
  static const Bytes bytes = zent::fuzz::three_table_catalog(work_dir());
  return bytes;
}

void exercise(zent::Engine& e, const uint8_t* data, size_t size) {
  using namespace zent;
  uint8_t buf[kRecordBufferSize];
  for (int t = 0; t < table_count(e.storage); ++t) {
    TableInfo info = table_info_load(e, t);
    const TableLayout l = table_layout(e, t);
    RowCursor c;
    scan_open(e, c, info);
    AppendStream s;
    open_append(e, s, info);
    int n = 0;
    while (scan_next(e, c) == 1) {
      uint8_t row[kMaxRowLength];
      std::memcpy(row, c.record + kRowHeaderSize, c.length);
      size_t len = row_used_length(l, row, c.length);
      for (size_t i = 0; i < l.columns.size(); ++i) {
        const TempMark mark = temp_mark(e);
        row_value(e, l, i, row, len);
        temp_reset(e, mark);
      }
      if (l.notes) row_store_chars(e, l, 1, row, len, std::string(size_t(n * 7 % 300), 'g'));
      if (n % 3 == 2) delete_row(e, false, c.current, info);
      else rewrite_row(e, &c, c.current, row, len, info, s);
      ++n;
    }
    close_append(e, s);
    table_info_store(e, info);
    first_row(e, info);
  }
  // Reads at positions taken from the input.
  for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
    int32_t pos = rd32s(data + i) & 0xFFFF;
    if (pos >= 1 && int64_t(pos) - 1 + kRowHeaderSize <= data_end(e.storage)) read_row_at(e, pos, buf);
  }
  close_database(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes f1 = catalog();
  if (f1.size() < 1217 + 3 * 42 || size < 24) return 0;
  // Data end is the rows file's size; first and last rows come from the input.
  zent::wr32(f1.data() + 42, uint32_t(size - 24));
  for (int t = 0; t < 3; ++t) {
    std::memcpy(f1.data() + 1217 + 42 * t + 28, data + 8 * t, 4);      // row count
    std::memcpy(f1.data() + 1217 + 42 * t + 32, data + 8 * t + 4, 2);  // first row (low half)
    zent::wr16(f1.data() + 1217 + 42 * t + 34, 0);
    zent::wr32(f1.data() + 1217 + 42 * t + 36, uint32_t(size - 24 > 10 ? size - 24 - 10 + 1 : 0));
  }
  put("DB1.QDX", f1.data(), f1.size());
  put("DB2.QDX", data + 24, size - 24);
  put("DB3.QDX", nullptr, 0);
  zent::Engine e;
  if (!fresh_engine(e)) return 0;
  try {
    if (zent::open_database(e, "DB", false) == 0) exercise(e, data, size);
  } catch (const zent::ProgramEnd&) {
  }
  return 0;
}
