// Dumps and loading: BACKUP, RESTORE and loading rows from data files.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/operand_forms.h"

namespace zent {

struct Engine;

// 95h BACKUP.
struct BackupOperands {
  int what = 0;     // first word bits 14-15
  int options = 0;  // first word bits 10-12
  std::optional<Name> table;  // bit 13
  std::vector<Name> columns;
  SortList order;
  WhereCondition where;
};

// CFh restore.
struct RestoreOperands {
  Name file;
};

// EBh load rows from a data file.
enum class RuleOption : uint8_t { Unchanged, Check, NoCheck };
struct LoadRowsOperands {
  std::vector<Name> columns;
  Name file;
  Name table;
  RuleOption rules = RuleOption::Unchanged;  // W bits 13-14
  bool fill = false;                          // W bit 15
};

// FDh begin (kinds 0-3) and end (kind 5) of a load block.
struct LoadBeginOperands {
  int kind = 0;
  std::vector<Name> columns;
  std::optional<Name> file;  // kinds 2 and 3
  Name table;
};
struct LoadEndOperands {};

// 63h one data line of an open load block.
struct LoadLineOperands {
  std::string line;
};

void op_backup(Engine& e, const BackupOperands& o);
void op_restore(Engine& e, const RestoreOperands& o);
void op_load_rows(Engine& e, const LoadRowsOperands& o);
void op_load_begin(Engine& e, const LoadBeginOperands& o);
void op_load_end(Engine& e, const LoadEndOperands& o);
void op_load_line(Engine& e, const LoadLineOperands& o);

}  // namespace zent
