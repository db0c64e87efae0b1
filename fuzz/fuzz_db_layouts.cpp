// Fuzzes the row readers and writers over catalogs that vary too: the input names the tables'
// layouts (one to four tables of one to seven columns of any type, TEXT of any length, NOTE
// columns anywhere), their row counts and first and last rows, and the rows file itself.
// Every row is read column by column, rewritten with its NOTE columns grown or shrunk (so
// rows move and leave forwarding records) or deleted; the tables are read again, through
// forwarding, and at positions from the input; a row is appended to each. Everything must
// stay inside the files and end; fatal errors (a short read, a damaged row) end in order.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "engine/engine.h"
#include "platform/bytes.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/storage.h"
#include "values/temp_area.h"
#include "fuzz_db.h"

namespace {

using namespace zent;

// The input, read from the front; past its end every byte reads as zero.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  uint16_t word() { return uint16_t(byte() | byte() << 8); }
  uint32_t dword() { return uint32_t(word()) | uint32_t(word()) << 16; }
};

struct Table {
  std::vector<ColumnSpec> columns;
  uint32_t row_count = 0;
  uint16_t first = 0, last = 0;
};

std::vector<Table> layouts(Reader& in) {
  std::vector<Table> tables(1 + in.byte() % 4);
  for (Table& t : tables) {
    const int columns = 1 + in.byte() % 7;
    for (int c = 0; c < columns; ++c) {
      const uint8_t kind = in.byte();
      ColumnSpec col;
      col.name = std::string(1, char('A' + c));
      col.type = T_INTEGER + kind % 8;
      if (col.type == T_TEXT) {
        const uint8_t len = in.byte();
        col.length = len >= 0xF0 ? 200 + (len - 0xF0) * 80 : 1 + len % 40;
      }
      t.columns.push_back(col);
    }
    t.row_count = in.dword();
    t.first = in.word();
    t.last = in.word();
  }
  return tables;
}

const std::string& work_dir() {
  static const std::string dir = fuzz::scratch_dir("layouts");
  return dir;
}

// File 1 of a sound catalog with these tables, its row counts and chains from the input and
// its data end the rows file's size; empty when the layouts are refused (a row too long).
std::vector<uint8_t> catalog_file(const std::vector<Table>& tables, size_t rows_size) {
  std::vector<uint8_t> f1;
  for (const char* name : {"DB1.QDX", "DB2.QDX", "DB3.QDX"}) std::remove((work_dir() + "/" + name).c_str());
  {
    Engine e;
    if (!fuzz::ready_engine(e, work_dir()) || create_database(e, "DB") != 0) return f1;
    for (size_t t = 0; t < tables.size(); ++t)
      if (create_table(e, std::string(1, char('P' + t)), tables[t].columns, false) < 0) return f1;
    close_database(e);
  }
  std::ifstream in(work_dir() + "/DB1.QDX", std::ios::binary);
  f1.assign(std::istreambuf_iterator<char>(in), {});
  if (f1.size() < kTableDirOffset + tables.size() * kTableDefSize) return {};
  wr32(f1.data() + kHdrDataEnd, uint32_t(rows_size));
  for (size_t t = 0; t < tables.size(); ++t) {
    uint8_t* td = f1.data() + kTableDirOffset + t * kTableDefSize;
    wr32(td + kTdRowCount, tables[t].row_count);
    wr32(td + kTdFirstRow, tables[t].first);
    // A last row of 0xFFFF stands for the row that ends the file.
    wr32(td + kTdLastRow, tables[t].last == 0xFFFF && rows_size > 10 ? uint32_t(rows_size - 10 + 1) : tables[t].last);
  }
  return f1;
}

void read_columns(Engine& e, const TableLayout& l, const uint8_t* row, size_t len) {
  for (size_t i = 0; i < l.columns.size(); ++i) {
    const TempMark mark = temp_mark(e);
    row_value(e, l, i, row, len);
    temp_reset(e, mark);
  }
}

void exercise(Engine& e, Reader& in) {
  uint8_t buf[kRecordBufferSize];
  for (int t = 0; t < table_count(e.storage); ++t) {
    TableInfo info = table_info_load(e, t);
    const TableLayout l = table_layout(e, t);
    RowCursor c;
    scan_open(e, c, info);
    AppendStream s;
    open_append(e, s, info);
    for (int n = 0; scan_next(e, c) == 1; ++n) {
      uint8_t row[kMaxRowLength];
      std::memcpy(row, c.record + kRowHeaderSize, c.length);
      size_t len = row_used_length(l, row, c.length);
      read_columns(e, l, row, len);
      if (n % 4 == 3) {
        delete_row(e, false, c.current, info);
        continue;
      }
      for (size_t i = 0; i < l.columns.size(); ++i)
        if (l.columns[i].type == T_NOTE) row_store_chars(e, l, i, row, len, std::string(size_t(n * 37 % 700), 'g'));
      rewrite_row(e, &c, c.current, row, len, info, s);
    }
    // One more row, its NOTE columns long enough to need blocks of their own.
    uint8_t row[kMaxRowLength];
    size_t len = row_init(l, row);
    for (size_t i = 0; i < l.columns.size(); ++i)
      if (is_text_type(l.columns[i].type)) row_store_chars(e, l, i, row, len, std::string(300, 'n'));
    insert_row(e, info, s, row, row_with_slack(l, row, len));
    close_append(e, s);
    table_info_store(e, info);
  }
  // Read again: moved rows through their forwarding records.
  for (int t = 0; t < table_count(e.storage); ++t) {
    const TableLayout l = table_layout(e, t);
    RowCursor c;
    scan_open(e, c, table_info_load(e, t));
    while (scan_next(e, c) == 1) read_columns(e, l, c.record + kRowHeaderSize, c.length);
  }
  for (int i = 0; i < 16; ++i) {
    int32_t pos = int32_t(in.word());
    if (pos >= 1 && int64_t(pos) - 1 + kRowHeaderSize <= data_end(e.storage)) read_row_at(e, pos, buf);
  }
  close_database(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  Reader in{data, size};
  const std::vector<Table> tables = layouts(in);
  // The rows file: what follows the layouts, less 32 bytes kept for the positions read.
  const size_t rows_at = in.at;
  const size_t rows_size = size > rows_at + 32 ? size - rows_at - 32 : 0;
  const std::vector<uint8_t> f1 = catalog_file(tables, rows_size);
  if (f1.empty()) return 0;
  fuzz::put_file(work_dir(), "DB1.QDX", f1.data(), f1.size());
  fuzz::put_file(work_dir(), "DB2.QDX", data + rows_at, rows_size);
  fuzz::put_file(work_dir(), "DB3.QDX", nullptr, 0);
  Reader positions{data + rows_at + rows_size, size - rows_at - rows_size};
  Engine e;
  if (!fuzz::ready_engine(e, work_dir())) return 0;
  try {
    if (open_database(e, "DB", false) == 0) exercise(e, positions);
  } catch (const ProgramEnd&) {
  }
  return 0;
}
