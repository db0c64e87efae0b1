// Reading a view: nested loops over its tables in the planned order (the last level varying
// fastest), each level reading its table through its chain (a 5120-byte window) or through
// a key, accepting a candidate row when its join columns equal the combined row's, copying
// the columns it supplies into the combined row and testing the condition terms whose
// columns are then all filled. A complete combination is tested against the view's
// condition and delivered.
//
// The combined row holds the view's columns as the view's catalog entry places them (a view
// of several tables: one after the other in view column order; a view of one table: at its
// table's places), so a delivered row reads as a row of the view. Each level stops at the
// last row its table had when the read began: rows appended meanwhile are not visited.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "expr/conditions/conditions.h"
#include "selection/views/view_plan.h"
#include "selection/views/view_terms.h"
#include "storage/catalog/table_info.h"
#include "storage/keys/key_value.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/rows/rows_source.h"

namespace zent {

struct Engine;

// What view reads keep from one read to the next (SelectState::view_cache), used in
// single-user mode only: the open key of each column looked up, and the pages of the rows
// file that key access has read (4096 bytes each, by their first position), kept while
// nothing writes the rows file (Storage::file_writes). A key visits rows all over the file,
// and a command that reads a view once per value reads the same few pages each time.
struct ViewCache {
  std::unordered_map<int, std::unique_ptr<KeyLookups>> keys;  // by column
  std::unordered_map<int32_t, std::vector<uint8_t>> pages;
  uint64_t pages_writes = 0;
};

struct ViewLevel {
  int table = -1;
  TableInfo info;
  TableLayout layout;  // the table's own
  int32_t last_row = 0;
  ViewAccess access = ViewAccess::Chain;
  int key_column = -1;    // layout index of the base column whose key serves the access
  int key_view = -1;      // the view column that carries its value
  int term = -1;          // the term that gives the key value
  std::vector<std::pair<int, int>> join, copy;  // (base layout index, view column index)
  std::vector<int> tests;  // terms tested here

  // Reading.
  std::unique_ptr<RowCursor> cursor;
  bool use_chain = true;  // this round reads the chain (also when a key value could not be made)
  std::vector<int32_t> positions;  // a key round's rows
  size_t next = 0;
  bool constant_done = false;  // a constant key value was looked up once
  std::vector<int32_t> constant_positions;
  int32_t current = 0;  // the accepted row
  std::array<uint8_t, kRecordBufferSize> buf{};
  // Rows found through the key are read through a window too: rows near each other in the
  // file cost one read.
  ScanWindow window;
  int32_t cap = 0;  // the data end when the read began
};

struct ViewRead {
  ViewRead() = default;
  ViewRead(const ViewRead&) = delete;
  ViewRead& operator=(const ViewRead&) = delete;

  int view = -1;  // -1 while closed
  TableLayout layout;
  std::vector<uint8_t> row;  // the combined row's data
  size_t row_len = 0;
  TableRow combined;
  std::vector<ViewLevel> levels;  // in join order
  std::vector<EarlyTerm> terms;    // the command's, then the view's
  ViewPlan plan;

  std::vector<uint8_t> condition_form;  // the view's own condition, compiled
  CondView condition;
  bool has_condition = false;
  int32_t limit = -1;   // rows that may still satisfy it, -1 no limit
  int32_t ordinal = 0;  // combinations that passed its first sequence

  bool started = false;
  bool done = false;
  int baseline_error = 0;  // pending when the read began

  // One position per level, in join order: what view_reread takes.
  std::vector<int32_t> positions() const;
};

// Starts a read of the view (its working copy) under the command's condition (none:
// nullptr), which the caller applies to the delivered rows itself; its terms serve the plan
// and the early tests. Errors 43 (no VIEWS), -16 (a damaged or unusable stored condition, a
// view without tables), 2038 and -18 (VIEWS rows naming missing tables or columns) and
// the read right's. The number of tables, or -1.
int open_view(Engine& e, ViewRead& r, const TableInfo& view, const CondView* command_condition);
// 1 and the next row in r.row, or -1 at the end (also once an error is pending).
int view_next(Engine& e, ViewRead& r);
// Rebuilds the combined row from one row position per level (in join order). 1, or -1 when
// a row is no longer there.
int view_reread(Engine& e, ViewRead& r, const int32_t* positions);
void close_view(Engine& e, ViewRead& r);

// Value equality of sorting (two nulls equal), for columns of one type: TEXT over
// `length` characters with a-z folded, DOUBLE without the lowest mantissa bit, NOTE over the
// shorter text when the longer one's rest is blank.
bool view_values_equal(int type, size_t length, const ColumnData& a, const ColumnData& b);

}  // namespace zent
