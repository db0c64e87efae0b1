/*
 * Lays out sort records and fills them from rows, and compares two note values. sort_spec_build
 * turns columns into offsets, with the trailer at byte 0 and the sort columns behind it;
 * record_build and record_build_positions then copy a row's bytes by that spec. The spec must
 * therefore have been built with result 0, and the output must hold record_size bytes.
 */
#include "selection/sort_compare.h"

#include <cmath>
#include <cstring>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/bytes.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/table_info.h"
#include "values/value.h"

namespace zent {

namespace {

constexpr int kNoColumn = -18;
constexpr int kNoteColumn = -5;


// A value narrower than four bytes cannot hold the marker and is never null; the width test also
// stops rd32 from reading past it.
bool null_at(const uint8_t* v, size_t width) { return width >= 4 && rd32(v) == kNullMarker; }

}  // namespace

// Null sorts after any other value, and two nulls are equal. Letters compare without case and
// bytes as signed, so 0xE9 (-23) comes before 'A' (65). In the longer value's tail only bytes
// above a blank count: "AB" equals "ab  ".
int note_compare(const uint8_t* a, size_t alen, const uint8_t* b, size_t blen) {
  const bool na = null_at(a, alen), nb = null_at(b, blen);
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  const size_t n = alen < blen ? alen : blen;
  for (size_t i = 0; i < n; ++i) {
    const int d = int(int8_t(ascii_upper(a[i]))) - int(int8_t(ascii_upper(b[i])));
    if (d) return d < 0 ? -1 : 1;
  }
  const uint8_t* rest = alen > blen ? a : b;
  for (size_t i = n; i < (alen > blen ? alen : blen); ++i)
    if (rest[i] > ' ') return alen > blen ? 1 : -1;
  return 0;
}

int sort_spec_build(Engine& e, int table, const SortOrder& order, SortSpec& spec,
                    const std::vector<int>* trailer_columns, int positions) {
  spec = SortSpec{};
  spec.trailer = uint32_t(4 * (positions > 0 ? positions : 1));
  if (order.size() > kMaxSortColumns) {
    set_error(e, kMsgTooManySortColumns);
    return -1;
  }
  const TableLayout l = table_layout(e, table);
  auto layout_of = [&](int column) -> const ColumnLayout* {
    for (const ColumnLayout& c : l.columns)
      if (c.column == column) return &c;
    return nullptr;
  };
  if (trailer_columns && !trailer_columns->empty()) {
    spec.trailer = 0;
    for (int column : *trailer_columns) {
      const ColumnLayout* c = layout_of(column);
      if (!c || c->type == T_NOTE || spec.trailer_columns.size() >= kMaxSortColumns) continue;
      spec.trailer_columns.push_back(TrailerColumn{c->offset, c->width});
      spec.trailer += c->width;
    }
  }
  // With two positions the trailer takes 8 bytes, so sort columns of widths 4 and 20 land at 8 and
  // 12 and the record is 32 bytes.
  uint32_t at = spec.trailer;
  for (const SortBy& k : order) {
    int column = -1;
    if (find_column(e, k.column, table, &column) != 1) {
      set_message_arg(e, k.column, 1);
      set_error(e, kNoColumn);
      return -1;
    }
    const ColumnLayout* c = layout_of(column);
    if (!c) {
      set_error(e, kNoColumn);
      return -1;
    }
    if (c->type == T_NOTE) {
      set_error(e, kNoteColumn);
      return -1;
    }
    spec.columns.push_back(SortColumn{c->offset, at, c->width, c->type, k.descending});
    at += c->width;
  }
  spec.record_size = at;
  return 0;
}

void record_build(const SortSpec& spec, int32_t pos, const uint8_t* row, size_t len, uint8_t* out) {
  // A row may end before or inside a column; the rest is zeroed so that no bytes of an earlier
  // record in the slot remain. From 10, width 8, length 14: four bytes copied, four cleared.
  auto copy = [&](uint32_t from, uint32_t width, uint8_t* to) {
    if (from >= len) {
      std::memset(to, 0, width);
      return;
    }
    const size_t have = len - from < width ? len - from : width;
    std::memcpy(to, row + from, have);
    if (have < width) std::memset(to + have, 0, width - have);
  };
  if (spec.trailer_columns.empty()) {
    std::memset(out, 0, spec.trailer);
    wr32(out, uint32_t(pos));
  } else {
    uint8_t* to = out;
    for (const TrailerColumn& t : spec.trailer_columns) {
      copy(t.row_offset, t.width, to);
      to += t.width;
    }
  }
  for (const SortColumn& c : spec.columns) copy(c.row_offset, c.width, out + c.rec_offset);
}

void record_build_positions(const SortSpec& spec, const int32_t* positions, size_t count, const uint8_t* row,
                            size_t len, uint8_t* out) {
  record_build(spec, count > 0 ? positions[0] : 0, row, len, out);
  if (!spec.trailer_columns.empty()) return;
  // Positions that do not fit are dropped: a trailer of 8 takes two, as a third would need 12.
  for (size_t i = 1; i < count && 4 * (i + 1) <= spec.trailer; ++i) wr32(out + 4 * i, uint32_t(positions[i]));
}

}  // namespace zent
