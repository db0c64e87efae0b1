/*
 * Handles the catalog in memory as one unit: copies it and puts it back, saves it in a single
 * write, and takes a table out of both directories. Removal changes memory only and returns a data
 * end without storing it; storing that value, saving the catalog and cutting the files are
 * separate steps for the caller.
 */
#include "storage/catalog/catalog_maintenance.h"

#include <cstring>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/db_files.h"
#include "storage/rows/rows.h"

namespace zent {

CatalogImage CatalogImage::capture(const Storage& s) {
  CatalogImage c;
  std::memcpy(c.header.data(), s.fixed.data(), kHeaderSize);
  c.tables = s.tables;
  c.columns = s.columns;
  return c;
}

void CatalogImage::install(Storage& s) const {
  uint8_t ends[8];
  std::memcpy(ends, s.fixed.data() + kHdrDataEnd, 8);
  std::memcpy(s.fixed.data(), header.data(), kHeaderSize);
  // Data end and key end lie side by side, so one 8-byte copy carries both across the header being
  // overwritten.
  std::memcpy(s.fixed.data() + kHdrDataEnd, ends, 8);
  s.tables = tables;
  s.columns = columns;
}

void write_catalog_at_once(Engine& e) {
  Storage& s = e.storage;
  if (!s.open || s.read_only) return;
  flush_streams(e);
  uint8_t* h = s.fixed.data();
  const int tables = table_count(s);
  const int columns = column_count(s);
  wr16(h + kHdrPositions + 12, kTableDirPosition);
  // The column directory starts right where the table directory ends, so its position moves with
  // every change in the number of tables.
  wr16(h + kHdrPositions + 14, uint16_t(kTableDirPosition + kTableDefSize * tables));
  wr16(h + kHdrSizes + 12, uint16_t(kTableDefSize * tables));
  wr16(h + kHdrSizes + 14, uint16_t(kColumnDefSize * columns));
  const size_t tsize = size_t(tables) * kTableDefSize;
  const size_t csize = size_t(columns) * kColumnDefSize;
  std::vector<uint8_t> all(kTableDirOffset + tsize + csize);
  std::memcpy(all.data(), h, kHeaderSize);
  // This stretch comes from the file because the copy in memory has its lock area cleared on
  // opening.
  db_read(e, DbFile::Catalog, kHeaderSize, all.data() + kHeaderSize, kTableDirOffset - kHeaderSize);
  if (tsize) std::memcpy(all.data() + kTableDirOffset, s.tables.data(), tsize);
  if (csize) std::memcpy(all.data() + kTableDirOffset + tsize, s.columns.data(), csize);
  db_write(e, DbFile::Catalog, 0, all.data(), all.size());
  s.data_end_on_disk = data_end(s);
  s.disk_tables = tables;
  s.disk_columns = columns;
}

int32_t remove_table_entry(Engine& e, int table) {
  Storage& s = e.storage;
  const uint8_t* gone = table_def(s, table);
  int32_t end = data_end(s);
  if (td_row_count(gone) > 0 && td_last_row(gone) > 0) {
    int32_t highest = 0;
    int holder = -1;
    for (int t = 0; t < table_count(s); ++t) {
      const uint8_t* td = table_def(s, t);
      if (t == table || td_row_count(td) <= 0) continue;
      if (td_last_row(td) > highest) {
        highest = td_last_row(td);
        holder = t;
      }
    }
    if (highest < td_last_row(gone)) {
      if (holder < 0) {
        end = 0;
      } else if (td_row_size(table_def(s, holder)) <= kNoteRowSizeBase) {
        // With the highest last row at 101 and a row size of 10, the end is 101 + 20 + 9 = 130.
        // Above kNoteRowSizeBase the row size no longer gives a length, so the end stays as it
        // was.
        end = highest + 2 * td_row_size(table_def(s, holder)) + 9;
      }
    }
  }

  const int count = td_column_count(gone);
  const int first = count > 0 ? td_first_column(gone) - 1 : -1;
  const int total = column_count(s);
  if (count > 0) {
    // With 10 columns and the table's three at 2 to 4, entries 5 to 9 move to 2 to 6, and 7 to 9
    // are cleared.
    std::memmove(column_def(s, first), column_def(s, first + count), size_t(total - first - count) * kColumnDefSize);
    std::memset(column_def(s, total - count), 0, size_t(count) * kColumnDefSize);
    for (int t = 0; t < table_count(s); ++t) {
      uint8_t* td = table_def(s, t);
      if (t != table && td_column_count(td) > 0 && td_first_column(td) - 1 > first)
        wr16(td + kTdFirstColumn, uint16_t(td_first_column(td) - count));
    }
  }
  const int tables = table_count(s);
  // From here on gone points at the entry that followed, so whatever is needed from the removed
  // one has been read before.
  std::memmove(table_def(s, table), table_def(s, table + 1), size_t(tables - table - 1) * kTableDefSize);
  std::memset(table_def(s, tables - 1), 0, kTableDefSize);
  wr16(s.fixed.data() + kHdrTableCount, uint16_t(tables - 1));
  wr16(s.fixed.data() + kHdrColumnCount, uint16_t(total - count));
  return end;
}

void cut_database_file(Engine& e, DbFile f, int32_t end) {
  File& file = e.storage.files[size_t(f)];
  const uint32_t at = end > 0 ? uint32_t(end) : 1;
  if (end <= 0) {
    // A file of one byte: its content does not matter, but it is never empty.
    const uint8_t zero = 0;
    // Only an empty file needs the byte written; a longer one keeps its first byte in the cut
    // below.
    if (db_file_size(e, f) == 0) db_write(e, f, 0, &zero, 1);
  }
  if (file.seek(at) < 0 || !file.truncate()) fatal_error(e, kFatalCannotWrite);
}

}  // namespace zent
