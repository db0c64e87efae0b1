/*
 * Copies a table's live rows, one by one, into a fresh record chain under another column layout,
 * then builds the wanted keys. A row is copied out of the scan, rebuilt column by column by
 * build_row, completed with computed columns and slack, and appended. The scan walks old_info
 * while the append stream keeps info up to date, so the two chains never mix. The stream is closed
 * before keys are built, which puts the last buffered rows in the file. A stop on the way returns
 * early without the new chain's positions in `out`.
 */
#include "storage/rebuild/table_rebuild.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "console/console.h"
#include "engine/engine.h"
#include "storage/computed/computed.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"

namespace zent {

namespace {

constexpr int kNote = 8;

// NOTE columns never count as the same: their fixed bytes hold a place and a length, and the old
// place would be wrong in the new row.
bool same_column(const ColumnLayout& a, const ColumnLayout& b) {
  return a.type == b.type && a.type != kNote && a.width == b.width && a.length == b.length;
}

// The new row (`out`, kMaxRowLength + slack bytes) from an old one: its used length.
size_t build_row(Engine& e, const RowRebuild& r, const uint8_t* old, size_t old_len, uint8_t* out) {
  // Each column starts out null, so the `continue` paths below leave a null behind.
  size_t len = row_init(r.new_layout, out);
  for (size_t i = 0; i < r.new_layout.columns.size(); ++i) {
    const int src = r.source[i];
    if (src < 0) continue;
    const ColumnLayout& from = r.old_layout.columns[size_t(src)];
    const ColumnLayout& to = r.new_layout.columns[i];
    if (same_column(from, to)) {
      // An old row too short to hold the column leaves the null in place.
      if (from.offset + from.width <= old_len) std::memcpy(out + to.offset, old + from.offset, to.width);
      continue;
    }
    const ColumnData d = row_column(r.old_layout, size_t(src), old, old_len);
    if (d.null || !d.data) continue;
    if (from.type == kNote && to.type == kNote) {
      row_store_chars(e, r.new_layout, i, out, len, std::string_view(reinterpret_cast<const char*>(d.data), d.size));
      continue;
    }
    // The converted value lives in the temp area and is released per column, so a long table does
    // not fill it.
    const TempMark mark = temp_mark(e);
    const ValueRef v = row_value(e, r.old_layout, size_t(src), old, old_len);
    if (!v || !row_store_value(e, r.new_layout, i, out, len, v)) row_store_null(e, r.new_layout, i, out, len);
    temp_reset(e, mark);
  }
  return len;
}

}  // namespace

int rebuild_rows(Engine& e, const RowRebuild& r, RebuiltRows& out) {
  const TableInfo old_info = table_info_load(e, r.table);
  // With the counters at zero, the first append_row sets first_row to its own position and writes
  // previous as 0, so nothing links the new chain to the old rows.
  TableInfo info = old_info;
  info.row_size = r.row_size * 2;
  info.column_count = int(r.new_layout.columns.size());
  info.row_count = 0;
  info.first_row = 0;
  info.last_row = 0;
  out = RebuiltRows{};
  out.roots.assign(r.new_layout.columns.size(), 0);

  {
    AppendStream stream;
    open_append(e, stream, info);
    auto cursor = std::make_unique<RowCursor>();
    scan_open(e, *cursor, old_info);
    std::vector<uint8_t> old(kMaxRowLength + kNoteSlack), row(kMaxRowLength + kNoteSlack);
    while (scan_next(e, *cursor) == 1) {
      const size_t got = std::min<size_t>(cursor->length, kMaxRowLength);
      // Worked on as a copy because row_used_length may rewrite NOTE descriptors in place, which
      // must not touch the scan's record.
      std::memcpy(old.data(), cursor->record + kRowHeaderSize, got);
      const size_t used = r.old_layout.notes ? row_used_length(r.old_layout, old.data(), got) : got;
      size_t len = build_row(e, r, old.data(), used, row.data());
      if (r.computed && !r.computed->entries.empty() && compute_columns(e, *r.computed, row.data(), len) != 0) {
        close_append(e, stream);
        return kRebuildFailed;
      }
      len = row_with_slack(r.new_layout, row.data(), len);
      int32_t pos = 0;
      // append_row also advances the last row and row count in info, which the key build and the
      // result below rely on.
      std::memcpy(append_row(e, len, info, stream, &pos), row.data(), len);
      if (r.poll && abort_prompt(e)) {
        close_append(e, stream);
        return kRebuildInterrupted;
      }
    }
    close_append(e, stream);
  }

  for (size_t i = 0; i < r.new_layout.columns.size(); ++i) {
    if (!r.keyed[i] || r.new_layout.columns[i].type == kNote) continue;
    out.roots[i] = build_key_detached(e, info, r.new_layout.columns[i], r.poll);
    // Root 0 means the build was stopped; keys built before it keep their roots in `out`, so
    // callers must go by the status.
    if (out.roots[i] == 0) return kRebuildInterrupted;
  }
  out.first_row = info.first_row;
  out.last_row = info.last_row;
  out.row_count = info.row_count;
  return kRebuildDone;
}

}  // namespace zent
