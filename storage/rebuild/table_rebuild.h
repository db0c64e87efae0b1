// Rows of a table rebuilt beside the old ones: every live row copied into a new chain under a
// new layout, the keys built from the new chain, all while the catalog still describes the
// old rows. Only the caller's switch of the catalog (one write) makes the new rows the
// table's; a stop before it leaves the table as it was, the new records unreachable space.
#pragma once
#include <cstdint>
#include <vector>

#include "storage/catalog/table_info.h"

namespace zent {

struct Engine;
struct ComputedList;

struct RowRebuild {
  int table = -1;
  TableLayout old_layout;
  TableLayout new_layout;
  int32_t row_size = 0;          // the new row size field of the table_def
  std::vector<int> source;       // per new column: its old layout index, -1 none (null)
  std::vector<bool> keyed;       // per new column: build a key
  ComputedList* computed = nullptr;  // evaluated into every new row (prepared for the new layout)
  bool poll = true;              // the keyboard polled after every row and while keys are built
};

struct RebuiltRows {
  int32_t first_row = 0, last_row = 0, row_count = 0;
  std::vector<int32_t> roots;  // per new column: its new key's root, 0 none
};

enum RebuildStatus : int { kRebuildFailed = -1, kRebuildInterrupted = 0, kRebuildDone = 1 };

// Copies each live row of the table's chain: a column of the same type and length byte for
// byte, a NOTE text placed anew, any other column converted by value (null when it cannot
// be), computed columns evaluated (a failed evaluation ends the rebuild with its error).
// Rows with NOTE columns get their slack.
int rebuild_rows(Engine& e, const RowRebuild& r, RebuiltRows& out);

}  // namespace zent
