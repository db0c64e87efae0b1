// Fuzzes the opening of a database: any bytes as the first file (and the rest of the input as
// the rows file) are refused with error 7 or opened; an opened database is then read whole
// (every row of every table, every column value) and written to (a row appended to every
// table), which must stay inside the files. Fatal errors (a short read of a damaged rows
// file) end the program in order and are fine.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/errors.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"

namespace {

const std::string& work_dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/zent-fuzz-catalog-XXXXXX";
    return std::string(mkdtemp(tmpl) ? tmpl : "/tmp");
  }();
  return dir;
}

void put(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(work_dir() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void exercise(zent::Engine& e) {
  using namespace zent;
  for (int t = 0; t < table_count(e.storage); ++t) {
    TableInfo info = table_info_load(e, t);
    if (info.is_view()) continue;
    const TableLayout l = table_layout(e, t);
    RowCursor c;
    scan_open(e, c, info);
    while (scan_next(e, c) == 1) {
      for (size_t i = 0; i < l.columns.size(); ++i) {
        const TempMark mark = temp_mark(e);
        row_value(e, l, i, c.record + kRowHeaderSize, c.length);
        temp_reset(e, mark);
      }
    }
    uint8_t row[kMaxRowLength];
    size_t len = row_init(l, row);
    for (size_t i = 0; i < l.columns.size(); ++i)
      if (l.columns[i].type == 3 || l.columns[i].type == 8) row_store_chars(e, l, i, row, len, "fuzz");
    len = row_with_slack(l, row, len);
    if (len < 1) continue;
    AppendStream s;
    open_append(e, s, info);
    insert_row(e, info, s, row, len);
    close_append(e, s);
    table_info_store(e, info);
  }
  close_database(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t first = std::min<size_t>(size - 2, size_t(data[0]) | (size_t(data[1]) << 8));
  put("DB1.QDX", data + 2, first);
  put("DB2.QDX", data + 2 + first, size - 2 - first);
  put("DB3.QDX", nullptr, 0);
  zent::Engine e;
  e.opts.headless = true;
  if (!zent::values_init(e, zent::StoreSizes{})) return 0;
  if (!zent::os_init(e.os, {{'C', work_dir()}}).empty()) return 0;
  e.console.script_keys = true;
  e.vm.frames[0].temp_mark = zent::temp_mark(e);
  try {
    if (zent::open_database(e, "DB", false) == 0) exercise(e);
    else if (e.vm.pending_error != 7) __builtin_trap();
  } catch (const zent::ProgramEnd&) {
  }
  return 0;
}
