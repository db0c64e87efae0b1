// Where the row layer calls key maintenance (storage/keys/keys_maintenance.cpp). Each key is
// opened for the one row operation, or is the key a KeyHold keeps open (storage/keys/keys.h).
//
// Rows are passed as the row data of their record (no 10-byte header), `len` bytes. Column
// values lie at the places of the table's column_defs (see storage/catalog/table_info.h for the
// layout helpers). Positions are 1-based row positions in the rows file.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zent {

struct Engine;
struct TableInfo;

// A row was appended at `pos`: insert (key value, pos) into every key of the table. The
// record may still sit in an append buffer (not yet in the file) when this is called.
void keys_on_append(Engine& e, const TableInfo& t, int32_t pos, const uint8_t* row, size_t len);
// True when a column of the table has a key.
bool table_has_keys(const Engine& e, int table);

// The live row at `pos` was marked deleted: remove (key value, pos) from every key of the
// table.
void keys_on_delete(Engine& e, const TableInfo& t, int32_t pos, const uint8_t* row, size_t len);

// A row was rewritten. In place (new_pos == old_pos): the keys whose column values changed
// are updated. Moved (new_pos != old_pos): every key of the table goes from (old value,
// old_pos) to (new value, new_pos).
void keys_on_rewrite(Engine& e, const TableInfo& t, int32_t old_pos, const uint8_t* old_row,
                     size_t old_len, int32_t new_pos, const uint8_t* new_row, size_t new_len);

// add_column with the key flag: make an empty key for column `column` (0-based index in the
// column directory) of table `table` and set its key field (set_column_key, catalog.h).
// False with an error code set when the key cannot be made.
bool keys_create_empty(Engine& e, int table, int column);

}  // namespace zent
