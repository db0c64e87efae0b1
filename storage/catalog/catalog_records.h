// Field access to the catalog records held in memory: the header, table_def (42 bytes) and
// column_def (18 bytes). Column indexes here are 0-based (the catalog stores them 1-based).
//
// table_def:  0 name (8, blank-padded)  8 read password  16 modify password
//             24 i16 row size: <= 2048 the fixed row length in words; 2048 + n: n NOTE
//                columns, rows of varying length
//             26 i16 column count  28 i32 row count (-1: a view)  32 i32 first row
//             36 i32 last row  40 i16 first column (1-based)
// column_def: 0 name (8)  8 i16 place (1-based word place in the row)
//             10 i16 type (negative: computed column of type -code)  12 i16 length
//             14 i32 key root block (0: no key)
#pragma once
#include <cstdint>
#include <cstdlib>

#include "platform/bytes.h"
#include "storage/storage.h"

namespace zent {

constexpr uint32_t kTdName = 0;
constexpr uint32_t kTdReadPassword = 8;
constexpr uint32_t kTdModifyPassword = 16;
constexpr uint32_t kTdRowSize = 24;
constexpr uint32_t kTdColumnCount = 26;
constexpr uint32_t kTdRowCount = 28;
constexpr uint32_t kTdFirstRow = 32;
constexpr uint32_t kTdLastRow = 36;
constexpr uint32_t kTdFirstColumn = 40;

constexpr uint32_t kCdName = 0;
constexpr uint32_t kCdPlace = 8;
constexpr uint32_t kCdType = 10;
constexpr uint32_t kCdLength = 12;
constexpr uint32_t kCdKey = 14;

constexpr int kNoteRowSizeBase = 2048;  // row size field above this: a table with NOTE columns
constexpr int kMaxTextLength = 1500;
constexpr int32_t kViewRowCount = -1;

inline uint8_t* table_def(Storage& s, int t) { return s.tables.data() + size_t(t) * kTableDefSize; }
inline const uint8_t* table_def(const Storage& s, int t) {
  return s.tables.data() + size_t(t) * kTableDefSize;
}
inline uint8_t* column_def(Storage& s, int c) { return s.columns.data() + size_t(c) * kColumnDefSize; }
inline const uint8_t* column_def(const Storage& s, int c) {
  return s.columns.data() + size_t(c) * kColumnDefSize;
}

inline int table_count(const Storage& s) { return rd16s(s.fixed.data() + kHdrTableCount); }
inline int column_count(const Storage& s) { return rd16s(s.fixed.data() + kHdrColumnCount); }
inline int32_t data_end(const Storage& s) { return rd32s(s.fixed.data() + kHdrDataEnd); }
inline int32_t key_end(const Storage& s) { return rd32s(s.fixed.data() + kHdrKeyEnd); }

inline int td_row_size(const uint8_t* td) { return rd16s(td + kTdRowSize); }
inline int td_column_count(const uint8_t* td) { return rd16s(td + kTdColumnCount); }
inline int32_t td_row_count(const uint8_t* td) { return rd32s(td + kTdRowCount); }
inline int32_t td_first_row(const uint8_t* td) { return rd32s(td + kTdFirstRow); }
inline int32_t td_last_row(const uint8_t* td) { return rd32s(td + kTdLastRow); }
inline int td_first_column(const uint8_t* td) { return rd16s(td + kTdFirstColumn); }

inline int cd_place(const uint8_t* cd) { return rd16s(cd + kCdPlace); }
inline int cd_type(const uint8_t* cd) { return rd16s(cd + kCdType); }
inline int cd_data_type(const uint8_t* cd) { return std::abs(cd_type(cd)); }  // computed: its type
inline int cd_length(const uint8_t* cd) { return rd16s(cd + kCdLength); }
inline int32_t cd_key(const uint8_t* cd) { return rd32s(cd + kCdKey); }

// Bytes a column takes in the fixed part of a row: INTEGER, REAL, DATE, TIME 4; CURRENCY,
// DOUBLE 8; TEXT its length rounded up to even, at least 4; NOTE 4 (the descriptor).
// 0 for a code that is no data type.
inline int column_width(int type, int length) {
  switch (type < 0 ? -type : type) {
    case 1: case 2: case 4: case 5: case 8: return 4;
    case 6: case 7: return 8;
    case 3: {
      const int w = (length + 1) & ~1;
      return w < 4 ? 4 : w;
    }
    default: return 0;
  }
}

}  // namespace zent
