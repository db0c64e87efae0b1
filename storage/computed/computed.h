// Computed columns: defined through redefine_column, their expressions kept in COMPCOLS
// (storage/computed_record.h), compiled at the start of each command that stores rows and
// evaluated into each row before the row is stored.
//
// Every command that stores rows into a table calls prepare_computed (new rows) or
// computed_closure (changed columns of existing rows) once, before its first row, and
// compute_columns for every row before the validation rules are tested and the row is
// written (insert_row, rewrite_row). Expressions are compiled anew by each command, so a
// definition takes effect in the next command.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/catalog/table_info.h"
#include "storage/rows/rows_source.h"

namespace zent {

struct Engine;

constexpr int kMaxComputedColumns = 50;

struct ComputedEntry {
  int column = -1;          // 0-based directory index
  size_t layout_index = 0;  // the column's index in the table's layout
  std::vector<int> uses;    // layout indexes of the table's columns its expression names
  std::vector<uint8_t> code;  // the compiled expression (length field first)
};

// The prepared computed columns of one table for one command, in the order they are
// computed: a column after the computed columns of the list that it names (list order
// otherwise, and inside a cycle).
struct ComputedList {
  int table = -1;
  TableLayout layout;
  std::vector<ComputedEntry> entries;
  TableRow row;  // the row context of the evaluations
};

// Every computed column of the table, from its COMPCOLS row. Only columns stored with a
// computed type count (rows left by older definitions are passed over); more than 50 is
// error 50. An expression that does not compile, or a COMPCOLS row that cannot be read,
// ends the command with an error text. The number prepared, or -1.
int prepare_computed(Engine& e, const TableInfo& t, ComputedList& out);

// The computed columns that depend on the changed columns (0-based directory indexes),
// directly or through other computed columns. An expression that does not compile, an
// unreadable COMPCOLS row, or names of the candidates taking 1600 bytes or more is fatal
// error 50. The number found.
int computed_closure(Engine& e, const TableInfo& t, const std::vector<int>& changed, ComputedList& out);

// Evaluates every entry with the row (its data, `len` used bytes, a buffer of
// kMaxRowLength) as the row context and stores the values; `len` follows a NOTE table's
// row. A result that cannot be stored as the column's type is error 2158 naming the type.
// 0, or -1 with the error pending: the caller does not store the row.
int compute_columns(Engine& e, ComputedList& list, uint8_t* row, size_t& len);

// The expression text of a computed column (a 0-based directory index). For a view
// column, the first table in catalog order that is listed in the view and has a column of
// that name; fatal error 50 when none has. Empty when no sound COMPCOLS row holds it.
std::string computed_text(Engine& e, int table, int column);
// The columns (0-based directory indexes) of the table named in the column's expression.
std::vector<int> computed_uses(Engine& e, int table, int column);

// Changes one column's definition (table index, 0-based directory index of the column).
// With an expression the column becomes (or stays) computed; its COMPCOLS row is
// rewritten or appended. The table's row count, first and last row become 0 (the caller
// rewrites the rows), places and row size are laid out again. Key action 1 creates a key
// for the column, 0 removes it, any other value keeps it. Errors 19 (NOTE), 2158, 49, 50
// (a 51st computed column) and those of the expression's evaluation; on failure the
// catalog is as it was. 0 or -1.
int redefine_column(Engine& e, int table, int column, std::optional<std::string_view> name, int type,
                    int length, std::optional<std::string_view> expression, int key_action);

// ---- the maintenance commands' edits of COMPCOLS ----------------------------------------

// Deletes the COMPCOLS rows of a table (of one of its columns, when given). The number.
int32_t delete_compcols_rows(Engine& e, std::string_view table, std::optional<std::string_view> column);
// The COMPCOLS rows of a table: EXPREL becomes `new_table` when given; with `old_column`,
// that column's name becomes `new_column` in every EXPTBL name table and in EXPATT. Rows
// are rewritten in place. The number of rows changed.
int32_t rename_compcols(Engine& e, std::string_view table, std::optional<std::string_view> new_table,
                        std::optional<std::string_view> old_column, std::string_view new_column);
// The COMPCOLS row of one column as it stands (its record's data), so that a redefinition
// that stops can put it back.
struct CompcolsRowCopy {
  bool present = false;
  std::vector<uint8_t> data;
};
CompcolsRowCopy copy_compcols_row(Engine& e, std::string_view table, std::string_view column);
// Makes the row now found under (table, column) the copy: rewritten (appended when there is
// none), or deleted when the copy is of no row. 0, or -1 with the error set.
int put_compcols_row(Engine& e, const CompcolsRowCopy& copy, std::string_view table, std::string_view column);
// The column positions in the EXPTBL tables of the table's COMPCOLS rows made those of
// the catalog again (after a column left the table). The number of rows changed.
int32_t renumber_compcols(Engine& e, int table);

}  // namespace zent
