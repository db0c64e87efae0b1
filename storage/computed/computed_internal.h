// What the computed-column files share: the rows of COMPCOLS.
//
// COMPCOLS row: EXPREL TEXT 8, EXPATT TEXT 8, EXPTYP INTEGER, then the notes EXPPOL, EXPTBL,
// EXPALG (a fixed part of 32 bytes, the note texts after it at even offsets).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/computed/computed_record.h"

namespace zent {

struct Engine;

struct CompcolsRow {
  int32_t pos = 0;
  std::string table;   // EXPREL without trailing blanks
  std::string column;  // EXPATT
  int type = 0;        // EXPTYP
  bool readable = false;  // EXPTBL and EXPALG are sound
  StoredExpression expr;
};

// Every live row of COMPCOLS in chain order; none when the database has no COMPCOLS.
std::vector<CompcolsRow> read_compcols(Engine& e);
// The first row for (table, column), or nullptr.
const CompcolsRow* find_compcols_row(const std::vector<CompcolsRow>& rows, std::string_view table,
                                     std::string_view column);

// Writes the row of (table, column): rewritten at `pos` when it is above 0, appended
// otherwise. COMPCOLS must exist. Error 49 when the row would pass 4096 bytes. The row's
// position, or 0 with an error set.
int32_t write_compcols_row(Engine& e, int32_t pos, std::string_view table, std::string_view column,
                           int type, const StoredExpression& x);

// The stored expression of a computed column rebuilt as the text to compile; false when
// its COMPCOLS row is missing or unreadable.
bool computed_expression(const std::vector<CompcolsRow>& rows, std::string_view table,
                         std::string_view column, std::string& text);

class TableRow;

// Runs a compiled expression (its length field first) with `row` as the row context; its
// text constants convert by the standard order, whatever the column's type. The result, or
// nullptr when the evaluation was abandoned (the pending error says why).
uint8_t* run_computed(Engine& e, const uint8_t* code, TableRow& row);

// Whether a result of type `from` can be stored as a computed column of type `to` (a
// DOUBLE result counts as REAL).
bool result_assignable(int16_t from, int to);
// Error 2158 naming the type; -1.
int not_assignable(Engine& e, int type);

}  // namespace zent
