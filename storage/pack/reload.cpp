// RELOAD: the open database copied into a new one without deleted and forwarding records.
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_maintenance.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/db_files.h"
#include "storage/keys/keys.h"
#include "storage/pack/pack.h"
#include "storage/pack/pack_files.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/rows/rows_moved.h"
#include "values/settings.h"

namespace zent {

namespace {

// Must hold a row header and kMaxRowLength bytes together: record() returns nullptr for a record
// larger than this, and copy_table ends the chain there.
constexpr uint32_t kReloadWindow = 8192;

// Reads the old rows file through an 8192-byte window; a record it cannot hold whole is
// read on its own.
class OldRows {
 public:
  OldRows(Engine& e, File& f, int32_t end) : e_(e), f_(f), end_(end), window_(kReloadWindow) {}
  // The record at pos (its header and min(length, 4096) bytes): nullptr past the end.
  const uint8_t* record(int32_t pos) {
    // Positions count from 1, so a header at pos ends at pos + kRowHeaderSize - 1, which may equal
    // end_ but not pass it.
    if (pos <= 0 || int64_t(pos) + kRowHeaderSize - 1 > end_) return nullptr;
    if (!holds(pos, kRowHeaderSize)) load(pos);
    const int len = rec_length(at(pos));
    // A length of zero or below needs just the header. One above the maximum is clamped, so the
    // caller still gets the header and can refuse the length itself.
    const uint32_t need = kRowHeaderSize + uint32_t(len > 0 ? std::min(len, kMaxRowLength) : 0);
    if (int64_t(pos) + need - 1 > end_) return nullptr;
    if (need <= kReloadWindow) {
      // The header can lie in the window while the row's tail does not. Loading again from pos
      // moves the record to the window's start, and pointers returned earlier then show other
      // bytes.
      if (!holds(pos, need)) load(pos);
      return at(pos);
    }
    return nullptr;
  }
  // Exactly n bytes of the record at pos from offset off, read directly; false past the end.
  bool bytes(int32_t pos, uint32_t off, void* out, size_t n) {
    if (pos <= 0 || int64_t(pos) - 1 + off + int64_t(n) > end_) return false;
    return f_.read_at(uint32_t(pos - 1) + off, out, n) == int64_t(n);
  }
  int32_t end() const { return end_; }

 private:
  // first_ is 0 until the first load. A full load at 101 covers 101 to 8292: 12 bytes at 8281 fit,
  // 13 do not.
  bool holds(int32_t pos, uint32_t n) const { return first_ > 0 && pos >= first_ && int64_t(pos) + n - 1 <= last_; }
  uint8_t* at(int32_t pos) { return window_.data() + (pos - first_); }
  void load(int32_t pos) {
    const size_t n = size_t(std::min<int64_t>(kReloadWindow, int64_t(end_) - pos + 1));
    const int64_t got = f_.read_at(uint32_t(pos - 1), window_.data(), n);
    if (got < 0) fatal_error(e_, kFatalCannotRead);
    first_ = pos;
    last_ = pos + int32_t(got) - 1;
  }

  Engine& e_;
  File& f_;
  int32_t end_;
  std::vector<uint8_t> window_;
  int32_t first_ = 0, last_ = 0;
};

bool same_path(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The cast matters: toupper is undefined for the negative values a plain char can have.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
  return true;
}

// 1 copied, 0 interrupted.
int copy_table(Engine& e, int t, OldRows& old, int32_t first, int32_t last_old) {
  Storage& s = e.storage;
  const TableLayout layout = table_layout(e, t);
  // Loaded after the caller has cleared the table's row count and row links, so the old chain has
  // to come in through first and last_old.
  TableInfo info = table_info_load(e, t);
  show_note(e, "Reloading data for " + catalog_name_text(table_def(s, t) + kTdName));
  AppendStream stream;
  std::vector<uint8_t> row(kMaxRowLength + kNoteSlack);
  int result = 1;
  for (int32_t pos = first; pos > 0;) {
    const uint8_t* rec = old.record(pos);
    if (!rec) break;
    const int len = rec_length(rec);
    // A damaged length ends this table's chain with a warning. The result stays 1, so the rows
    // copied so far are kept and the next tables still follow.
    if (len > kMaxRowLength || len < -kMaxRowLength) {
      e.vm.pending_error = kMsgRowOver4096;
      show_warning(e, kMsgRowOver4096, "-WARNING- Illegal internal row length");
      break;
    }
    // Taken now because old.record(to) below may reload the window that rec points into.
    const int32_t next = rec_next(rec);
    const uint8_t* live = len > 0 ? rec : nullptr;
    uint8_t target[4];
    // Length 0 marks a forwarding record. Its 4-byte target lies behind the header, which is all
    // that record() makes sure of, so it is read directly.
    if (len == 0 && old.bytes(pos, kRowHeaderSize, target, 4)) {
      // A row whose move was cut short before it was linked is copied at its forwarding record.
      const int32_t to = unlinked_moved_row(
          [&](int32_t p, uint32_t off, void* out, size_t n) { return old.bytes(p, off, out, n); }, first, last_old,
          old.end(), pos, rd32s(target));
      if (to > 0) live = old.record(to);
    }
    if (live) {
      const size_t len_live = size_t(rec_length(live));
      std::memcpy(row.data(), live + kRowHeaderSize, len_live);
      size_t used = len_live;
      if (layout.notes) used = row_with_slack(layout, row.data(), row_used_length(layout, row.data(), used));
      int32_t at = 0;
      std::memcpy(append_row(e, used, info, stream, &at), row.data(), used);
      if (abort_prompt(e)) {
        result = 0;
        break;
      }
    }
    // The walk stops at the recorded last row, whatever its next field says. Before that, a link
    // that does not go forward ends it: at 500, a next of 300 gives 0, so a damaged chain cannot
    // loop.
    if (pos >= last_old) break;
    pos = next > pos ? next : 0;
  }
  // Reached after an interruption too, so the stream is closed before the caller returns and the
  // new files are undone.
  close_append(e, stream);
  table_info_store(e, info);
  if (result) show_note(e, std::to_string(info.row_count) + " rows reloaded");
  return result;
}

}  // namespace

int reload_database(Engine& e, std::string_view name) {
  Storage& s = e.storage;
  std::string path;
  std::array<std::string, 3> hosts;
  if (!database_file_names(e, name, path, hosts)) return -1;
  if (same_path(path, s.path)) {
    set_error(e, kMsgNewDatabaseExists);
    return -1;
  }
  if (table_count(s) == 0) {
    set_error(e, kMsgNoTables);
    return -1;
  }
  // Has to come before swap_in: streams flushed later would meet the new files in place of the old
  // ones.
  flush_streams(e);
  NewDatabaseFiles files(e);
  bool exists = false;
  if (!files.create(hosts, exists)) {
    if (exists) {
      set_error(e, kMsgNewDatabaseExists);
    } else {
      set_message_arg(e, name, 1);
      set_error(e, kMsgCannotCreateFile);
    }
    return -1;
  }
  const int32_t old_end = data_end(s);
  std::vector<std::pair<int32_t, int32_t>> chains(size_t(table_count(s)));
  for (int t = 0; t < table_count(s); ++t) {
    const uint8_t* td = table_def(s, t);
    // Saved before the definitions are cleared below. An empty table gets first position 0 and is
    // skipped by the copy loop.
    chains[size_t(t)] = {td_row_count(td) > 0 ? td_first_row(td) : 0, td_last_row(td)};
  }
  // From here on, writes through the storage go to the new files, and the old rows are reached
  // through files.old_file.
  files.swap_in();
  wr32(s.fixed.data() + kHdrDataEnd, 0);
  s.data_end_on_disk = 0;
  for (int t = 0; t < table_count(s); ++t) {
    uint8_t* td = table_def(s, t);
    // A view is marked by its row count value, so clearing it would lose the mark.
    if (td_row_count(td) == kViewRowCount) continue;
    wr32(td + kTdRowCount, 0);
    wr32(td + kTdFirstRow, 0);
    wr32(td + kTdLastRow, 0);
  }
  if (old_end > 0) {
    OldRows old(e, files.old_file(int(DbFile::Rows)), old_end);
    for (int t = 0; t < table_count(s); ++t) {
      if (chains[size_t(t)].first <= 0) continue;
      // No keep call was made, so the destructor of `files` gives the open database its own files
      // back and deletes the new ones.
      if (copy_table(e, t, old, chains[size_t(t)].first, chains[size_t(t)].second) == 0) return -1;
    }
  }
  // Waits until every table is copied, since the rows now have new positions.
  rebuild_all_keys(e);
  cut_database_file(e, DbFile::Rows, data_end(s));
  cut_database_file(e, DbFile::Keys, key_end(s));
  // Rows and keys are synced ahead of the catalog write, the step that makes the copy openable.
  sync_file(s.files[1]);
  sync_file(s.files[2]);

  // The new catalog file gets its whole content in one write, last: until then it holds no
  // header, so an unfinished copy never opens.
  const int tables = table_count(s), columns = column_count(s);
  // The table definitions start at kTableDirOffset and the column definitions follow without a
  // gap: with 2 tables, columns begin 2 * kTableDefSize bytes later. Bytes that no copy below
  // fills stay zero.
  std::vector<uint8_t> whole(kTableDirOffset + size_t(tables) * kTableDefSize + size_t(columns) * kColumnDefSize);
  std::memcpy(whole.data(), s.fixed.data(), kHeaderSize);
  uint8_t* h = whole.data();
  wr16(h + kHdrPositions + 12, kTableDirPosition);
  wr16(h + kHdrPositions + 14, uint16_t(kTableDirPosition + kTableDefSize * tables));
  wr16(h + kHdrSizes + 12, uint16_t(kTableDefSize * tables));
  wr16(h + kHdrSizes + 14, uint16_t(kColumnDefSize * columns));
  std::memcpy(whole.data() + kSettingsOffset, s.fixed.data() + kSettingsOffset, kFixedSize - kSettingsOffset);
  settings_store(e, whole.data() + kSettingsOffset, false);
  std::memcpy(whole.data() + kTableDirOffset, s.tables.data(), size_t(tables) * kTableDefSize);
  std::memcpy(whole.data() + kTableDirOffset + size_t(tables) * kTableDefSize, s.columns.data(),
              size_t(columns) * kColumnDefSize);
  db_write(e, DbFile::Catalog, 0, whole.data(), whole.size());
  sync_file(s.files[0]);
  sync_directory_of(hosts[0]);
  // Must precede restore, which would otherwise delete the finished files.
  files.keep_aside();
  files.restore();
  return 0;
}

}  // namespace zent
