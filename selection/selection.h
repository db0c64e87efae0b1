// Selections: the rows of a table or view that satisfy a condition, in the order asked for.
// A view's rows are read through selection/views/view_read.h (current: its first table's row;
// sorted: records with one position per table, read again with view_reread). A table's
// selection is produced in one of these ways, chosen when it opens:
//   empty      no rows, or a limit of 0
//   last row   COUNT = LAST: the table's last live row, when it satisfies the condition
//   key walk   one keyed sort column, no condition: the key in either direction
//   key gather a term that a key can answer: positions through the key, every row tested
//              against the whole condition, then sorted when asked
//   sort       the chain's matching rows, sorted
//   chain walk the chain, each live row tested
// Positions read back from a list skip rows deleted since and follow forwarding.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "selection/cond_run.h"
#include "selection/position_list.h"
#include "selection/select_state.h"
#include "selection/views/view_read.h"
#include "selection/sort.h"
#include "storage/catalog/table_info.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows.h"

namespace zent {

struct Engine;

struct SelectOptions {
  // Sorting: the caller's columns (directory indexes) in the trailer instead of the position;
  // the caller reads them from selection_record (the row display, PROJECT).
  const std::vector<int>* trailer_columns = nullptr;
  bool use_keys = true;      // false: never a key (a forced scan)
  bool warn_empty = true;    // "-WARNING- No rows satisfy the WHERE clause" and 2059
  // Rows gathered for a list kept in memory for their delivery (a command that reads them at
  // once); a row pointer, which reads one row a statement, reads them from the file.
  bool cache_rows = true;
};

// Copies of the rows a list selection gathered: valid while Storage::row_changes stands at
// `stamp` (no row deleted or rewritten since), so that reading them back gives the bytes a
// read of the file would.
struct RowCache {
  bool on = false;
  uint64_t stamp = 0;
  std::vector<uint8_t> bytes;
  struct Entry {
    int32_t pos;
    uint32_t at, len;
  };
  std::vector<Entry> index;  // by position
  bool sorted = true;
  // The entry of a position, or nullptr. Rows of similar length lie at positions that
  // grow evenly with their index: the search starts where that puts it.
  const Entry* find(int32_t pos) const {
    if (index.empty() || pos < index.front().pos || pos > index.back().pos) return nullptr;
    size_t lo = 0, hi = index.size() - 1;
    while (lo <= hi) {
      const int64_t span = int64_t(index[hi].pos) - index[lo].pos;
      size_t mid = span > 0 ? lo + size_t((int64_t(pos) - index[lo].pos) * int64_t(hi - lo) / span) : lo;
      if (mid > hi) mid = hi;
      if (index[mid].pos == pos) return &index[mid];
      if (index[mid].pos < pos) lo = mid + 1;
      else if (mid == 0) return nullptr;
      else hi = mid - 1;
      if (lo > hi || pos < index[lo].pos || pos > index[hi].pos) return nullptr;
    }
    return nullptr;
  }
  void clear() {
    on = false;
    std::vector<uint8_t>().swap(bytes);
    std::vector<Entry>().swap(index);
    sorted = true;
  }
};

struct Selection {
  Selection() = default;
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

  int table = -1;  // -1 while closed
  TableInfo info;
  CondRun* cond = nullptr;  // the caller's; nullptr: every row
  SelectPath path = SelectPath::None;
  SelectOptions options;
  int32_t current = 0;   // the current row's position, 0 before the first and after the end
  bool exhausted = false;
  bool failed = false;
  bool delivered = false;  // a row has been delivered since the open
  int key_column = -1;     // the key walked or gathered through
  int key_term = -1;       // the key term used, as recorded

  // The current row: its data and length (valid until the next call).
  const uint8_t* data = nullptr;
  size_t length = 0;
  const uint8_t* record = nullptr;  // sorted selections: the current sort record

  // Sources.
  std::unique_ptr<RowCursor> cursor;
  std::unique_ptr<KeyRangeScan> walk;
  bool descending = false;
  PositionList positions;
  std::unique_ptr<SortSpec> spec;
  std::unique_ptr<Sorter> sorter;
  int32_t single = 0;  // the last-row rule's row
  std::unique_ptr<ViewRead> view;  // a view's rows, joined as they are read
  RowCache cache;
  std::array<uint8_t, kRecordBufferSize> buf{};
};

// 0, or -1 when the selection failed (the pending error says why). `cond` must stay open
// while the selection is. `order` may be null.
int open_selection(Engine& e, Selection& s, int table, CondRun* cond, const SortOrder* order,
                   const SelectOptions& opt = {});
// 1 and the next row (s.current, s.data, s.length), or -1 at the end or on a failure.
int selection_next(Engine& e, Selection& s);
// Reads the same rows again from the first.
void selection_restart(Engine& e, Selection& s);
// Closes the selection and deletes its temporary files.
void close_selection(Engine& e, Selection& s);

}  // namespace zent
