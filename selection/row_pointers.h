// The three row pointers (#1-#3): a selection of their own each, with its own copy of the
// condition (at most 2000 bytes), its cond_run and its IN-list values, kept until the pointer
// is set again, released, or the database closes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "selection/cond_run.h"
#include "selection/selection.h"

namespace zent {

struct Engine;

struct RowPointer {
  bool set = false;
  CondRun cond;
  Selection sel;
};

// One variable set from a column.
struct ColumnToVariable {
  std::string variable;
  std::string column;
};

// 8Fh: a database must be open (93); the frame of "SET POI"; a pointer outside 1-3 is 493;
// the previous selection dropped, the table looked up, the read right checked; a table
// without rows warns; else the selection opened and placed on its first row (none: 2059).
void set_row_pointer(Engine& e, int n, std::string_view table, const SortOrder& order, uint16_t where_header,
                     const std::vector<uint8_t>& where);
// 8Fh B = 0: the pointer dropped (493 outside 1-3); it counts as never set from then on.
void release_row_pointer(Engine& e, int n);
// CAh: the pending error cleared; 493 for a pointer not set; the next row, or 406 and
// "End-of-data encountered" (and the same at every later step).
void step_row_pointer(Engine& e, int n);
// 8Ah with a pointer: its current row's columns (no current row: the nulls of their types).
void variables_from_pointer(Engine& e, int n, const std::vector<ColumnToVariable>& pairs);
// 8Ah with a table: the first row that the condition selects.
void variables_from_table(Engine& e, std::string_view table, uint16_t where_header, const std::vector<uint8_t>& where,
                          const std::vector<ColumnToVariable>& pairs);

// Pointer n (1-3) or nullptr when n is no pointer's number; made on first use.
RowPointer* row_pointer(Engine& e, int n);
// The pointer's current row (its data in `buf`, kRecordBufferSize bytes, read afresh): its
// position, or 0 when it is not set or has no current row (a row deleted since counts as
// none). The hook for the commands that act on a pointer's row (CHANGE, DELETE, PROJECT,
// forms). A pointer on a view has no record of its own: 0 with error 24 naming the view.
int32_t row_pointer_current(Engine& e, int n, uint8_t* buf, int* table = nullptr);
// Drops every pointer's selection and its temporary files (the database closes).
void close_row_pointers(Engine& e);

}  // namespace zent
