/*
 * Judges the raw bytes of a catalog before they are used as indexes and offsets. The header check
 * has to pass first, because the directory check takes its counts from the header as loop bounds
 * without testing them again. The directory check then walks the tables, handing each to one
 * helper for its columns and another for its row positions. The first failure ends the walk with
 * false, and nothing is changed or repaired.
 */
#include "storage/catalog/catalog_validate.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/bytes.h"
#include "storage/catalog/catalog_records.h"
#include "storage/rows/rows.h"

namespace zent {

bool header_sound(const uint8_t* h) {
  const int tables = rd16s(h + kHdrTableCount);
  const int columns = rd16s(h + kHdrColumnCount);
  if (tables < 0 || tables > kMaxTables || columns < 0 || columns > kMaxColumns) return false;
  if (rd16(h + kHdrPositions + 12) != kTableDirPosition) return false;
  const int32_t data = rd32s(h + kHdrDataEnd);
  const int32_t keys = rd32s(h + kHdrKeyEnd);
  return data >= 0 && keys >= 0 && keys % 512 == 0;
}

namespace {

bool columns_sound(const uint8_t* td, const uint8_t* columns, int column_total, int32_t key_end) {
  const int count = td_column_count(td);
  if (count < 0) return false;
  if (count == 0) return true;
  const int first = td_first_column(td);
  // The first column is 1-based: with first 5 and count 3 the entries read are 4 to 6, so
  // column_total must be at least 7.
  if (first < 1 || first - 1 + count > column_total) return false;
  const int row_size = td_row_size(td);
  const bool view = td_row_count(td) == kViewRowCount;
  const bool notes = row_size > kNoteRowSizeBase;
  // A fixed-length table bounds its columns by its own row: row size 10 allows 20 bytes. For views
  // and tables with NOTE columns the field is not used as a length.
  const uint32_t limit = (view || notes) ? uint32_t(kMaxRowLength) : uint32_t(row_size) * 2;
  uint32_t widths = 0;
  int note_columns = 0;
  std::vector<std::pair<uint32_t, uint32_t>> spans;  // (offset, end) of every column
  spans.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const uint8_t* cd = columns + size_t(first - 1 + i) * kColumnDefSize;
    const int type = cd_data_type(cd);
    if (type < 1 || type > 8) return false;
    const int length = cd_length(cd);
    if (type == 3 && (length < 1 || length > kMaxTextLength)) return false;
    if (type == 8) {
      if (!notes && !view) return false;
      ++note_columns;
    }
    const int place = cd_place(cd);
    if (place < 1) return false;
    const uint32_t width = uint32_t(column_width(type, length));
    const uint32_t offset = uint32_t(place - 1) * 2;
    if (offset + width > limit) return false;
    spans.emplace_back(offset, offset + width);
    widths += width;
    const int32_t key = cd_key(cd);
    // Root block 3 ends at byte 1536, so key_end must reach that far. The product is taken in 64
    // bits because a large block number would overflow 32.
    if (key < 0 || (key > 0 && int64_t(key) * 512 > key_end)) return false;
  }
  // No two columns share a byte.
  std::sort(spans.begin(), spans.end());
  // After sorting, comparing neighbours is enough: while each span starts at or after the previous
  // end, the ends keep rising, so no earlier span reaches further.
  for (size_t i = 1; i < spans.size(); ++i)
    if (spans[i].first < spans[i - 1].second) return false;
  // Every note text takes at least 4 bytes after the fixed part.
  return widths + 4u * uint32_t(note_columns) <= uint32_t(kMaxRowLength);
}

bool rows_sound(const uint8_t* td, int32_t data_end, uint32_t rows_file_size) {
  const int32_t count = td_row_count(td);
  if (count < kViewRowCount) return false;
  const int32_t first = td_first_row(td), last = td_last_row(td);
  if (first == 0 || last == 0) return first == 0 && last == 0;
  if (first < 0 || last < first) return false;
  // Row positions are 1-based, hence the - 1. The 64-bit sum keeps a position near the 32-bit
  // maximum from wrapping past both tests.
  const int64_t header_end = int64_t(last) - 1 + kRowHeaderSize;
  return header_end <= data_end && header_end <= int64_t(rows_file_size);
}

}  // namespace

bool directories_sound(const uint8_t* h, const uint8_t* tables, const uint8_t* columns,
                       uint32_t rows_file_size) {
  const int table_total = rd16s(h + kHdrTableCount);
  const int column_total = rd16s(h + kHdrColumnCount);
  const int32_t data = rd32s(h + kHdrDataEnd);
  const int32_t keys = rd32s(h + kHdrKeyEnd);
  for (int t = 0; t < table_total; ++t) {
    const uint8_t* td = tables + size_t(t) * kTableDefSize;
    const int row_size = td_row_size(td);
    if (row_size < 0 || row_size > kNoteRowSizeBase + kMaxColumns) return false;
    if (!columns_sound(td, columns, column_total, keys)) return false;
    if (!rows_sound(td, data, rows_file_size)) return false;
  }
  return true;
}

}  // namespace zent
