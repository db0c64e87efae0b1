// Decoders of the operand forms that the command instructions share: names with their
// cuts, column lists, sort lists, screen positions, start lines, row-pointer names and
// the inline WHERE condition. The command operations receive their operands in these forms.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/code_addr.h"
#include "values/value.h"

namespace zent {

struct Engine;

// The characters of a name operand: TEXT/NOTE characters, other values as displayed;
// cut to `max` characters and upper-cased when asked.
std::string name_operand(Engine& e, ValueRef v, size_t max, bool upper);

constexpr size_t kCatalogNameMax = 8;   // table, column and variable names
constexpr size_t kFileNameMax = 70;     // file and database names (upper-cased)
constexpr size_t kBlockNameMax = 14;    // block names (upper-cased)
constexpr size_t kMaxColumnList = 210;  // names of a column list beyond this are dropped
constexpr size_t kMaxSortKeys = 10;     // entries of a sort list beyond this are dropped

// A name taken from a stack value: its characters cut to the operand's limit (upper-cased
// where the operand asks). `cut` says the value held more characters than that, for the
// operations that refuse an overlong name rather than use the cut one.
struct Name {
  std::string text;
  bool cut = false;
};

Name catalog_name(Engine& e, ValueRef v);  // at most 8 characters, case kept
Name file_name(Engine& e, ValueRef v);     // at most 70 characters, upper-cased
Name block_name(Engine& e, ValueRef v);    // at most 14 characters, upper-cased
Name whole_name(Engine& e, ValueRef v);    // every character, case kept (forms, reports)
Name name_cut(Engine& e, ValueRef v, size_t max, bool upper);
// Every character of the value (TEXT/NOTE characters, other values as displayed).
std::string whole_text(Engine& e, ValueRef v);

// A column list: the names of `entries` in push order, an expanded list contributing each
// of its items; names beyond the 210th are dropped.
std::vector<Name> column_list(Engine& e, const std::vector<ValueRef>& entries);

struct SortKey {
  std::string column;  // at most 8 characters
  bool descending = false;
};
using SortList = std::vector<SortKey>;

// How many stack entries the sort-list descriptor d names.
inline int sort_entry_count(uint16_t d) { return d & 0x0F; }
// The sort list of descriptor d over its entries (push order): entry k, counted from the
// last pushed (0), is descending when bit k of d / 16 is set; an expanded list gives
// (name, flag) pairs, the flag read as an integer; entries beyond the 10th are dropped.
SortList sort_list(Engine& e, uint16_t d, const std::vector<ValueRef>& entries);

// A screen position, 0-based.
struct ScreenPosition {
  bool given = false;
  int row = 0, col = 0;
};

// A position from `vals`: none, or row and column from 1, or one expanded list of two.
// A row outside the screen is message 561, a column (or a list of another length) 562;
// false when refused.
bool read_position(Engine& e, const std::vector<ValueRef>& vals, ScreenPosition& pos);
// A start line n (1 .. screen rows, else message 561 and false); `row` = n - 1.
bool read_start_line(Engine& e, ValueRef v, int& row);

// The number of the row pointer that `v` names ("#1", "#2" or "#3", trailing blanks
// ignored), or 0 when it names none.
int row_pointer_number(Engine& e, ValueRef v);
// Whether the text begins with "#": the way a pointer is told from a table name.
bool looks_like_row_pointer(Engine& e, ValueRef v);
// A row pointer where one is required: message 493 and false when `v` names none.
bool read_row_pointer(Engine& e, ValueRef v, int& number);

// A WHERE condition in its compiled form: the header word (bits 12-15 flags, bits 0-11
// the byte count) and the bytes. A header of 0: the command has no WHERE condition.
struct WhereCondition {
  uint16_t header = 0;
  std::vector<uint8_t> bytes;
  bool present() const { return header != 0; }
  uint8_t flags() const { return uint8_t(header >> 12); }
};
WhereCondition where_condition(const InlineData& d);

// A stack entry passed on as it stands: a value, or the code address of a compiled
// expression.
struct Operand {
  bool is_code = false;
  ValueRef value = nullptr;
  CodeAddr code;
};

// A table, or a row pointer (#1-#3) whose current row or selection stands for one.
struct TableOrPointer {
  int pointer = 0;  // 1-3; 0: the table below
  Name table;
};

}  // namespace zent
