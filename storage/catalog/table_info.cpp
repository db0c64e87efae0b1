/*
 * Translates table entries between their packed catalog form and the structures that row code
 * works with. Loading and storing are mirror images: row sizes go from words to bytes and back,
 * and the first column from 1-based to 0-based and back. The layout is computed from the entry and
 * its column definitions on each call and is not written back.
 */
#include "storage/catalog/table_info.h"

#include <cstring>

#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"

namespace zent {

TableInfo table_info_load(const Engine& e, int table) {
  const uint8_t* td = table_def(e.storage, table);
  TableInfo t;
  std::memcpy(t.name.data(), td + kTdName, 8);
  t.name[8] = 0;
  std::memcpy(t.read_password.data(), td + kTdReadPassword, 8);
  std::memcpy(t.modify_password.data(), td + kTdModifyPassword, 8);
  t.row_size = 2 * int32_t(td_row_size(td));
  t.column_count = td_column_count(td);
  t.row_count = td_row_count(td);
  t.first_row = td_first_row(td);
  t.last_row = td_last_row(td);
  t.first_column = td_first_column(td) - 1;
  t.index = table;
  return t;
}

// Every field is overwritten, so storing an old working copy undoes any change made to the entry
// since it was loaded.
void table_info_store(Engine& e, const TableInfo& t) {
  uint8_t* td = table_def(e.storage, t.index);
  std::memcpy(td + kTdName, t.name.data(), 8);
  std::memcpy(td + kTdReadPassword, t.read_password.data(), 8);
  std::memcpy(td + kTdModifyPassword, t.modify_password.data(), 8);
  wr16(td + kTdRowSize, uint16_t(t.row_size / 2));
  wr16(td + kTdColumnCount, uint16_t(t.column_count));
  wr32(td + kTdRowCount, uint32_t(t.row_count));
  wr32(td + kTdFirstRow, uint32_t(t.first_row));
  wr32(td + kTdLastRow, uint32_t(t.last_row));
  wr16(td + kTdFirstColumn, uint16_t(t.first_column + 1));
  if (e.storage.multi_user) write_table_def(e, t.index);
}

TableLayout table_layout(const Engine& e, int table) {
  const Storage& s = e.storage;
  const uint8_t* td = table_def(s, table);
  TableLayout l;
  const int count = td_column_count(td);
  const int first = td_first_column(td) - 1;
  l.notes = td_row_size(td) > kNoteRowSizeBase;
  l.columns.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const uint8_t* cd = column_def(s, first + i);
    ColumnLayout c;
    c.column = first + i;
    c.type = cd_data_type(cd);
    c.length = cd_length(cd);
    // Places count 2-byte words from 1: a TEXT column of length 5 at place 3 gets offset 4 and
    // width 6, and so ends at byte 10.
    c.offset = uint32_t(cd_place(cd) - 1) * 2;
    c.width = uint32_t(column_width(c.type, c.length));
    std::memcpy(c.name.data(), cd + kCdName, 8);
    if (c.offset + c.width > l.fixed_size) l.fixed_size = c.offset + c.width;
    if (c.type == 8) ++l.note_columns;
    l.columns.push_back(c);
  }
  // With NOTE columns the field is a marker plus a count, not a length, so row_length stays 0.
  l.row_length = l.notes ? 0 : uint32_t(td_row_size(td)) * 2;
  return l;
}

}  // namespace zent
