// What the maintenance commands do to the catalog as a whole: a copy of it to put back,
// the one-write save that switches a table to rows built beside its old ones, and taking
// a table out of the directories.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "storage/storage.h"

namespace zent {

struct Engine;

// The header and both directories as they stand in memory.
struct CatalogImage {
  std::array<uint8_t, kHeaderSize> header{};
  std::vector<uint8_t> tables, columns;

  static CatalogImage capture(const Storage& s);
  // Puts the copy back; the space counters (data end, key end) keep their current values,
  // since whatever was written meanwhile keeps its room.
  void install(Storage& s) const;
};

// The header and the directories in one write of file 1 (the lock area and the settings
// between them as they are on the file): a process killed at any moment leaves either the
// catalog before or the catalog after, also when the directories change size.
void write_catalog_at_once(Engine& e);

// Takes table t and its columns out of the directories in memory (the first column of
// every later table lowered). The data end the removal allows: the end of the record of the
// highest last row of the other tables when the removed table held the last row and that
// table has no NOTE columns, 0 when no other table has rows, else the data end unchanged.
int32_t remove_table_entry(Engine& e, int table);

// Cuts the rows file (DbFile::Rows) or the key file to `end` bytes, 1 byte when `end` is 0.
void cut_database_file(Engine& e, DbFile f, int32_t end);

}  // namespace zent
