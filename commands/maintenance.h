// Catalog maintenance: REDEFINE, RELOAD, REMOVE, PACK, RENAME, PROJECT and BUILD KEY.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "commands/operand_forms.h"

namespace zent {

struct Engine;

// 61h REDEFINE a column.
struct RedefineOperands {
  Name table;
  Name column;
  int type = 0;                      // B AND 0Fh
  std::optional<Name> new_name;
  std::optional<Operand> expression;  // as pushed: expression text, or the entry passed on
  std::optional<int32_t> length;      // B bit 4
};

// ABh RELOAD into a new database.
struct ReloadOperands {
  Name database;  // at most 70 characters, upper-cased
};

// ACh REMOVE.
enum class RemoveKind : uint8_t { Column = 0, Form = 1, Report = 2, Rule = 3, Table = 4, View = 5 };
struct RemoveOperands {
  RemoveKind kind = RemoveKind::Table;
  Name name;         // column, form, report, table or view
  Name table;        // Column: the table
  int32_t rule = 0;  // Rule: its number
};

// F5h PACK.
struct PackOperands {
  std::optional<Name> database;  // none: the open database
};

// BEh RENAME of a catalog object.
struct RenameOperands {
  int form = 0;               // 1-11
  std::optional<Name> old_name;  // the entry below the top (not in forms 8 and 10)
  Name new_name;              // the top entry
  std::optional<Name> table;  // form 2: the third name
};

// CCh PROJECT.
struct ProjectOperands {
  Name new_table;
  TableOrPointer source;
  std::vector<Name> columns;
  SortList order;
  WhereCondition where;
};

// 97h BUILD KEY on a column of a table.
struct BuildKeyOperands {
  Name table;
  Name column;
};

void op_redefine(Engine& e, const RedefineOperands& o);
void op_reload(Engine& e, const ReloadOperands& o);
void op_remove(Engine& e, const RemoveOperands& o);
void op_pack(Engine& e, const PackOperands& o);
void op_rename(Engine& e, const RenameOperands& o);
void op_project(Engine& e, const ProjectOperands& o);
void op_build_key(Engine& e, const BuildKeyOperands& o);

}  // namespace zent
