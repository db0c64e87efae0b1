// The order of sorting and of duplicate detection: the value comparison by column type,
// the list of sort columns, and the comparison of two sort records.
//
// A sort record is a trailer (the row's position, or the caller's columns) followed by the
// values of the sort columns, copied byte for byte from the row.
#pragma once
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "platform/bytes.h"
#include "values/value.h"

namespace zent {

struct Engine;

// -1, 0 or 1: a against b, both `width` bytes of a column of `type` (1..7), as the row holds
// them. Null (FF FF FF 7F first) is above everything and equal to null. TEXT folds a-z over
// the width and compares bytes as signed; CURRENCY compares its four signed words from the
// last; DOUBLE ignores the lowest mantissa bit; a NaN of REAL or DOUBLE lies above every
// number and below null, NaNs ordered by their bits.
inline int value_compare(int type, const uint8_t* a, const uint8_t* b, size_t width);
// Two NOTE texts: over the shorter length with a-z folded; when one is a prefix of the
// other, the longer is greater only if its rest holds a character above the blank.
int note_compare(const uint8_t* a, size_t alen, const uint8_t* b, size_t blen);

// A sort list as the commands give it: column names, each ascending or descending.
struct SortBy {
  std::string column;
  bool descending = false;
};
using SortOrder = std::vector<SortBy>;

struct SortColumn {
  uint32_t row_offset = 0;  // in the row data
  uint32_t rec_offset = 0;  // in the sort record
  uint32_t width = 0;
  int type = 0;
  bool descending = false;
};

// A column copied into the trailer instead of the row's position.
struct TrailerColumn {
  uint32_t row_offset = 0;
  uint32_t width = 0;
};

struct SortSpec {
  std::vector<SortColumn> columns;
  std::vector<TrailerColumn> trailer_columns;  // empty: the trailer is the position
  uint32_t trailer = 4;
  uint32_t record_size = 4;
};

constexpr size_t kMaxSortColumns = 10;

// The sort columns of table `table` (0 or an error: 2061 more than ten columns, -18 a
// column the table lacks, with its name, -5 a NOTE column). `trailer_columns` (directory
// indexes of the table's fixed columns, at most ten) replace the position in the trailer.
// A view's records carry one position per table of the view (`positions`).
int sort_spec_build(Engine& e, int table, const SortOrder& order, SortSpec& spec,
                    const std::vector<int>* trailer_columns = nullptr, int positions = 1);

// Two records: column by column in sort-list order, a descending column reversed.
inline int record_compare(const SortSpec& spec, const uint8_t* a, const uint8_t* b);

// The record of a row: the trailer, then the sort columns (bytes the row lacks are zero).
void record_build(const SortSpec& spec, int32_t pos, const uint8_t* row, size_t len, uint8_t* out);
// The same for a view's row: one position per table of the view.
void record_build_positions(const SortSpec& spec, const int32_t* positions, size_t count, const uint8_t* row,
                            size_t len, uint8_t* out);

// ---- the comparisons, inline: the sort's inner loop -----------------------------------------

namespace sort_detail {

inline int sign(int64_t d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }


inline bool null_at(const uint8_t* v, size_t width) { return width >= 4 && rd32(v) == kNullMarker; }

// Numbers with NaN placed above every number, NaNs by their bit patterns.
template <typename F, typename Bits>
inline int float_compare(F x, F y, Bits bx, Bits by) {
  const bool nx = std::isnan(x), ny = std::isnan(y);
  if (nx || ny) {
    if (nx && ny) return bx == by ? 0 : (bx < by ? -1 : 1);
    return nx ? 1 : -1;
  }
  if (x == y) return 0;
  return x < y ? -1 : 1;
}

}  // namespace sort_detail

inline int value_compare(int type, const uint8_t* a, const uint8_t* b, size_t width) {
  const bool na = sort_detail::null_at(a, width), nb = sort_detail::null_at(b, width);
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  switch (type < 0 ? -type : type) {
    case T_REAL: {
      const uint32_t ba = rd32(a), bb = rd32(b);
      float x, y;
      std::memcpy(&x, &ba, 4);
      std::memcpy(&y, &bb, 4);
      return sort_detail::float_compare(x, y, ba, bb);
    }
    case T_DOUBLE: {
      const uint64_t ba = (uint64_t(rd32(a + 4)) << 32 | rd32(a)) & ~uint64_t(1);
      const uint64_t bb = (uint64_t(rd32(b + 4)) << 32 | rd32(b)) & ~uint64_t(1);
      double x, y;
      std::memcpy(&x, &ba, 8);
      std::memcpy(&y, &bb, 8);
      return sort_detail::float_compare(x, y, ba, bb);
    }
    case T_CURRENCY:
      for (int w = 3; w >= 0; --w) {
        const int d = sort_detail::sign(int64_t(rd16s(a + 2 * w)) - rd16s(b + 2 * w));
        if (d) return d;
      }
      return 0;
    case T_TEXT:
      for (size_t i = 0; i < width; ++i) {
        if (a[i] == b[i]) continue;
        const int d = int(int8_t(ascii_upper(a[i]))) - int(int8_t(ascii_upper(b[i])));
        if (d) return d < 0 ? -1 : 1;
      }
      return 0;
    default:  // INTEGER, DATE, TIME
      return sort_detail::sign(int64_t(rd32s(a)) - rd32s(b));
  }
}

inline int record_compare(const SortSpec& spec, const uint8_t* a, const uint8_t* b) {
  for (const SortColumn& c : spec.columns) {
    const int d = value_compare(c.type, a + c.rec_offset, b + c.rec_offset, c.width);
    if (d) return c.descending ? -d : d;
  }
  return 0;
}

}  // namespace zent
