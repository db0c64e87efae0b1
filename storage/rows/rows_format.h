// Row data: the values of the columns at their places in the fixed part, TEXT padded with
// blanks to its width, NOTE columns as a 4-byte descriptor (i16 word place of the text in
// the row, i16 length) with the texts after the fixed part in column order, each taking its
// length rounded up to even (at least 4) and padded with blanks. Null: the first 4 bytes of
// the value FF FF FF 7F, then zeros up to the column's width; a null NOTE is a text of
// length 4 holding the marker. Rows of tables with NOTE columns end with up to 10 zero
// bytes of slack, counted by the record's length.
//
// Row buffers passed here hold at least kMaxRowLength bytes; `i` is the column's index in
// the table (layout order). Damaged rows are read without reading outside `len`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/catalog/table_info.h"
#include "values/value.h"

namespace zent {

struct Engine;

// The empty row: every column null, each NOTE descriptor pointing at a null text. Its length
// (the row length of a fixed-length table; the used length with NOTE columns).
size_t row_init(const TableLayout& l, uint8_t* row);

// The length that counts in a row read from its record: the end of the last note text
// (NOTE tables), else `len`. The note area is first made sound (row_repair_notes).
size_t row_used_length(const TableLayout& l, uint8_t* row, size_t len);
// Puts the note texts in column order right after the fixed part; a text whose descriptor
// leaves the row (or overlaps another) becomes null. The used length.
size_t row_repair_notes(const TableLayout& l, uint8_t* row, size_t len);
// The record length for `len` used bytes: NOTE tables add up to 10 bytes of slack without
// passing 4096, and those bytes of `row` are zeroed so that no stale buffer content is stored.
size_t row_with_slack(const TableLayout& l, uint8_t* row, size_t len);

// Stores a value into column i, converted as an assignment converts (numbers between the
// numeric types, texts read as the column's type, any value as text into TEXT and NOTE).
// False, row unchanged, when it cannot be converted.
bool row_store_value(Engine& e, const TableLayout& l, size_t i, uint8_t* row, size_t& len,
                     const uint8_t* value);
void row_store_null(Engine& e, const TableLayout& l, size_t i, uint8_t* row, size_t& len);
// Characters into a TEXT column (at most its length, blank-padded) or a NOTE column (a text
// that does not fit in 4096 bytes is cut after "-WARNING- Column <name> will be truncated").
void row_store_chars(Engine& e, const TableLayout& l, size_t i, uint8_t* row, size_t& len,
                     std::string_view chars);

// The bytes of column i: TEXT its width, NOTE its text, the others their payload.
struct ColumnData {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool null = false;
};
ColumnData row_column(const TableLayout& l, size_t i, const uint8_t* row, size_t len);

// Column i as a temporary value of its type (TEXT: its length of characters; null: the null
// of the type).
ValueRef row_value(Engine& e, const TableLayout& l, size_t i, const uint8_t* row, size_t len);

}  // namespace zent
