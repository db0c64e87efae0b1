// Writing the catalog: the whole of it, single entries, and the space counters.
#include <climits>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_lock.h"
#include "storage/catalog/catalog_records.h"
#include "storage/db_files.h"
#include "storage/locks/locks.h"
#include "storage/rows/rows.h"
#include "values/settings.h"

namespace zent {

// The directories first, the header that counts them last: a save cut short leaves the
// header describing directories that are complete. (Adding or dropping a table moves the
// column directory; that rewrite cannot be made atomic in this file layout.)
void write_catalog(Engine& e) {
  Storage& s = e.storage;
  uint8_t* h = s.fixed.data();
  const int tables = table_count(s);
  const int columns = column_count(s);
  wr16(h + kHdrPositions + 12, kTableDirPosition);
  wr16(h + kHdrPositions + 14, uint16_t(kTableDirPosition + kTableDefSize * tables));
  wr16(h + kHdrSizes + 12, uint16_t(kTableDefSize * tables));
  wr16(h + kHdrSizes + 14, uint16_t(kColumnDefSize * columns));
  const size_t tsize = size_t(tables) * kTableDefSize;
  const size_t csize = size_t(columns) * kColumnDefSize;
  std::vector<uint8_t> dirs(tsize + csize);
  if (tsize) std::memcpy(dirs.data(), s.tables.data(), tsize);
  if (csize) std::memcpy(dirs.data() + tsize, s.columns.data(), csize);
  CatalogSaveLock saving(e, true);
  db_write(e, DbFile::Catalog, kTableDirOffset, dirs.data(), dirs.size());
  db_write(e, DbFile::Catalog, 0, h, kHeaderSize);
  s.data_end_on_disk = data_end(s);
  s.disk_tables = tables;
  s.disk_columns = columns;
}

namespace {

bool entries_in_place(const Storage& s) {
  return s.disk_tables == table_count(s) && s.disk_columns == column_count(s);
}

}  // namespace

void save_catalog(Engine& e) {
  Storage& s = e.storage;
  if (!s.open || s.read_only) return;
  flush_streams(e);
  uint8_t* block = s.fixed.data() + kSettingsOffset;
  settings_store(e, block, false);
  db_write(e, DbFile::Catalog, kSettingsOffset, block, kSettingsBlockSize);
  if (s.multi_user) return;
  write_catalog(e);
}

void storage_command_end(Engine& e, bool changed) {
  if (changed && e.values.settings.catalog_flush) save_catalog(e);
  release_all(e);
}

int32_t bump_counter(Engine& e, uint32_t header_offset, int32_t delta) {
  Storage& s = e.storage;
  uint8_t* field = s.fixed.data() + header_offset;
  CatalogSection section(e);  // multi-user: read, add and write back under the lock
  if (s.multi_user) db_read(e, DbFile::Catalog, header_offset, field, 4);
  const int32_t old = rd32s(field);
  // Positions are 32-bit: the end of the space (and the position after it) must fit.
  if (int64_t(old) + delta >= INT32_MAX || int64_t(old) + delta < 0) fatal_error(e, kFatalCannotWrite);
  wr32(field, uint32_t(old + delta));
  if (!s.read_only && (s.multi_user || header_offset == kHdrKeyEnd))
    db_write(e, DbFile::Catalog, header_offset, field, 4);
  return old;
}

void ensure_data_end_on_disk(Engine& e, int32_t end) {
  Storage& s = e.storage;
  if (s.multi_user || s.read_only || s.data_end_on_disk >= end) return;
  const uint8_t* field = s.fixed.data() + kHdrDataEnd;
  db_write(e, DbFile::Catalog, kHdrDataEnd, field, 4);
  s.data_end_on_disk = rd32s(field);
}

void write_table_def(Engine& e, int table) {
  Storage& s = e.storage;
  if (!s.open || s.read_only) return;
  flush_streams(e, table);  // the entry may point at buffered rows
  if (!entries_in_place(s)) {
    if (s.multi_user) return;  // the directories are rewritten whole by their change
    flush_streams(e);
    write_catalog(e);
    return;
  }
  CatalogSection section(e);
  db_write(e, DbFile::Catalog, uint32_t(kTableDirOffset + size_t(table) * kTableDefSize),
           table_def(s, table), kTableDefSize);
}

void write_column_def(Engine& e, int column) {
  Storage& s = e.storage;
  if (!s.open || s.read_only) return;
  if (!entries_in_place(s)) {
    if (s.multi_user) return;
    flush_streams(e);
    write_catalog(e);
    return;
  }
  CatalogSection section(e);
  const size_t at = kTableDirOffset + size_t(table_count(s)) * kTableDefSize +
                    size_t(column) * kColumnDefSize;
  db_write(e, DbFile::Catalog, uint32_t(at), column_def(s, column), kColumnDefSize);
}

void set_column_key(Engine& e, int column, int32_t root) {
  wr32(column_def(e.storage, column) + kCdKey, uint32_t(root));
}

}  // namespace zent
