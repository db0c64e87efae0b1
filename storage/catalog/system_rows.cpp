/*
 * Finds rows of a table by the values in their columns, then deletes, counts or rewrites them.
 * Each operation gives matching_rows a test for one row and gets back a list of positions, through
 * which any changes are then made. A rename reads each row again by its position, overwrites one
 * field and passes the data to rewrite_row. Column numbers here are layout indexes, which
 * column_position finds from a name.
 */
#include "storage/catalog/system_rows.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"

namespace zent {

namespace {

using RowMatch = std::function<bool(const TableLayout&, const uint8_t*, size_t)>;

// A column that is out of range, not TEXT or null matches no name, so the match functions need not
// test the index themselves. Computed TEXT columns count too, since the layout holds the type code
// without its sign.
bool text_column_is(const TableLayout& l, size_t i, const uint8_t* row, size_t len, std::string_view name) {
  if (i >= l.columns.size() || l.columns[i].type != 3) return false;
  const ColumnData d = row_column(l, i, row, len);
  if (d.null || !d.data) return false;
  const std::string_view field(reinterpret_cast<const char*>(d.data), d.size);
  if (l.columns[i].length <= 8) return catalog_name_equal(field, name);
  // Longer names (forms, reports) count in full, trailing blanks and letter case aside.
  const auto trimmed = [](std::string_view v) {
    // The cut at the first NUL comes before the blanks are removed, so blanks standing in front of
    // a NUL are dropped as well.
    v = v.substr(0, v.find('\0'));
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
  };
  const std::string_view a = trimmed(field), b = trimmed(name);
  if (a.size() != b.size()) return false;
  // The characters go through uint8_t because toupper is undefined for negative values other than
  // EOF.
  for (size_t k = 0; k < a.size(); ++k)
    if (std::toupper(uint8_t(a[k])) != std::toupper(uint8_t(b[k]))) return false;
  return true;
}

// The positions of the live rows that match, in chain order (gathered first, so that the
// changes never meet a row twice).
std::vector<int32_t> matching_rows(Engine& e, int table, const RowMatch& match) {
  const TableLayout l = table_layout(e, table);
  auto c = std::make_unique<RowCursor>();
  scan_open(e, *c, table_info_load(e, table));
  std::vector<int32_t> out;
  std::vector<uint8_t> row(kMaxRowLength + kNoteSlack);
  while (scan_next(e, *c) == 1) {
    // With the copy capped at kMaxRowLength, the kNoteSlack bytes of the buffer stay free behind
    // even the longest row.
    const size_t len = std::min<size_t>(c->length, kMaxRowLength);
    std::memcpy(row.data(), c->record + kRowHeaderSize, len);
    if (match(l, row.data(), row_used_length(l, row.data(), len))) out.push_back(c->current);
  }
  return out;
}

// The table entry is loaded once, after the scan, and the same working copy goes to each delete.
// The result is the sum of what delete_row returns.
int32_t delete_matching(Engine& e, int table, const RowMatch& match) {
  const std::vector<int32_t> rows = matching_rows(e, table, match);
  TableInfo info = table_info_load(e, table);
  int32_t n = 0;
  for (int32_t pos : rows) n += delete_row(e, false, pos, info);
  return n;
}

}  // namespace

// The first column with an equal name wins. The result counts from the table's own first column,
// not from the start of the column directory.
int column_position(const Engine& e, int table, std::string_view name) {
  const TableLayout l = table_layout(e, table);
  for (size_t i = 0; i < l.columns.size(); ++i)
    if (catalog_name_equal(l.columns[i].name.data(), name)) return int(i);
  return -1;
}

int32_t delete_rows_named(Engine& e, int table, std::string_view name) {
  return delete_matching(e, table, [&](const TableLayout& l, const uint8_t* row, size_t len) {
    return text_column_is(l, 0, row, len, name);
  });
}

// When the first column is not INTEGER nothing matches, and a null value is not taken for 0.
int32_t delete_rows_numbered(Engine& e, int table, int32_t number) {
  return delete_matching(e, table, [&](const TableLayout& l, const uint8_t* row, size_t len) {
    if (l.columns.empty() || l.columns[0].type != 1) return false;
    const ColumnData d = row_column(l, 0, row, len);
    return !d.null && d.data && d.size >= 4 && rd32s(d.data) == number;
  });
}

// All the pairs must hold within the same row, so an empty list counts every live row.
int32_t count_rows_with(Engine& e, int table, const std::vector<std::pair<size_t, std::string_view>>& names) {
  return int32_t(matching_rows(e, table, [&](const TableLayout& l, const uint8_t* row, size_t len) {
                   for (const auto& [column, name] : names)
                     if (!text_column_is(l, column, row, len, name)) return false;
                   return true;
                 }).size());
}

int32_t rename_values(Engine& e, int table, size_t column, std::string_view old_name, std::string_view new_name,
                      std::optional<std::string_view> only_table) {
  const std::vector<int32_t> rows = matching_rows(e, table, [&](const TableLayout& l, const uint8_t* row, size_t len) {
    return text_column_is(l, column, row, len, old_name) && (!only_table || text_column_is(l, 0, row, len, *only_table));
  });
  // Without a match no stream is opened and the table entry is not stored. Past this line `column`
  // is a valid layout index, because text_column_is rejects any other.
  if (rows.empty()) return 0;
  const TableLayout l = table_layout(e, table);
  TableInfo info = table_info_load(e, table);
  AppendStream stream;
  open_append(e, stream, info);
  std::vector<uint8_t> rec(kRecordBufferSize);
  int32_t n = 0;
  for (int32_t pos : rows) {
    if (read_row(e, pos, kRecordBufferSize, rec.data()) != 1) continue;
    uint8_t* row = rec.data() + kRowHeaderSize;
    const size_t len = size_t(rec_length(rec.data()));
    const ColumnLayout& c = l.columns[column];
    // A record too short to hold the whole field is passed over and not counted, since blanking
    // the field would write beyond the row's data.
    if (c.offset + c.width > len) continue;
    // The name in place: 8 significant characters, the rest of the field blank.
    std::memset(row + c.offset, ' ', size_t(c.length));
    const std::string_view cut = new_name.substr(0, std::min<size_t>(new_name.size(), c.length <= 8 ? 8 : size_t(c.length)));
    std::memcpy(row + c.offset, cut.data(), cut.size());
    n += rewrite_row(e, nullptr, pos, row, len, info, stream);
  }
  close_append(e, stream);
  // The entry is stored after the stream is closed, so it takes the working copy as the last
  // rewrite and the close leave it.
  table_info_store(e, info);
  return n;
}

}  // namespace zent
