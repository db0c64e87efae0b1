// BACKUP: the open database written as a text file of command lines (settings, definition,
// passwords, keys, rights and rows) to the output channel, over several disks when asked.
// The restore reads such a file back (exchange/restore.h).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "selection/sort_compare.h"

namespace zent {

struct Engine;

enum class DumpWhat { All = 0, Data = 1, Definition = 2 };

struct DumpRequest {
  DumpWhat what = DumpWhat::All;
  bool plain = false;        // rows alone, lines up to 4106 characters
  bool several_disks = false;
  bool all_columns = false;  // the column list is "all"
  std::optional<std::string> table;
  std::vector<std::string> columns;
  SortOrder order;              // the rows of a named table
  uint16_t where_header = 0;    // a compiled WHERE condition for them (0: none)
  std::vector<uint8_t> where_bytes;
};

// Errors: 93, 2038, 186 (the definition without owner rights), 41 (a named table's data
// without the read right), the column lookup's -18, the locks' 380. Nothing is written then.
void backup_database(Engine& e, const DumpRequest& r);

}  // namespace zent
