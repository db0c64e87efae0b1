// Compiled conditions (`cond`): the layout, a bounds-checked reader, the row interface
// and running a condition's code against one row. docs/conditions.md is the contract
// that the selection layer builds on.
//
// Mode 1 and 2 form, written at the start of the work area (offsets from its start;
// "even" means an even offset from there):
//
//   length   u16   bytes that follow
//   kind     u8    94h
//   header   u16   bit 15 LIMIT, bit 14 COUNT = LAST, bit 13 groups, bit 12 held in a
//                  variable; bits 0-11 the number of bytes after the header (at most
//                  FFFh): never 0, since a header of 0 means "no condition"
//   lists    u8 n, then n records, each at an even offset (a zero fill byte before it
//            when needed):
//              value list  u8 k > 0; the left operand as `expr` (u16 L, L bytes: code
//                          ending with C1h, fill, pool); k zero-terminated value texts
//              sub-select  u8 0; column name\0; table name\0; u16 M; M bytes: the
//                          nested condition without its length word (M = 0: no WHERE)
//   fill     0 or 1 byte, to an even offset
//   limit    LIMIT operand\0                       (bit 15)
//   variable name of the variable that holds the condition\0, and nothing else (bit 12)
//   code     u16 length of what follows; u16 offset of the second sequence from the
//            leading jump; the leading jump (5Eh: first sequence only, 5Fh: second only,
//            5Ah: both; operand 3); the first sequence; the second sequence; a fill byte
//            to an even distance from the leading jump; the constant pool
//
// Mode 3 (rule) form: u16 length; FAh; u16 N; one pad byte; the code field as above
// (N counts the pad byte and the code field).
//
// A sequence lists its terms from the last to the first, each followed by the connector
// (6Ch-6Fh) that joins it to the term before it, and ends with 58h (ADh when NOT stands
// before its first term; 59h when it has no term). A group is
//   5Ah <over the body> <body: a sequence of its own> 64h <body - origin> F3h
// Every sequence and group body is run with call_code: a push-constant operand (64h W)
// counts from the start of the sequence or body that holds it. The IN instruction's
// operand is the index of its list record, counted from 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/code_addr.h"
#include "expr/operators/operators_columns.h"
#include "values/value.h"

namespace zent {

struct Engine;

constexpr uint8_t kCondKind = 0x94;
constexpr uint16_t kCondHasLimit = 0x8000;
constexpr uint16_t kCondCountLast = 0x4000;
constexpr uint16_t kCondHasGroups = 0x2000;
constexpr uint16_t kCondInVariable = 0x1000;
constexpr uint16_t kCondLengthMask = 0x0FFF;

constexpr int kMaxConditionTerms = 20;  // per condition, groups and their terms included
constexpr int kMaxInLists = 10;
constexpr int kMaxListValues = 255;

// One IN list record.
struct CondList {
  bool subselect = false;
  // Value list: the left operand's `expr` (length field first) and the value texts.
  const uint8_t* left_expr = nullptr;
  std::vector<std::string_view> values;
  // Sub-select: column and table names (".name"/"&name": taken from that variable) and
  // the nested condition (its length field first; nullptr when there is no WHERE).
  std::string_view column, table;
  const uint8_t* nested = nullptr;
};

// A compiled condition, read and checked.
struct CondView {
  bool rule = false;  // the mode 3 form (no header, no lists)
  uint16_t header = 0;
  std::vector<CondList> lists;
  std::string_view limit_text;  // bit 15
  std::string_view variable;    // bit 12: there is no code
  // The code: from the leading jump to the end of the constant pool.
  const uint8_t* code = nullptr;
  uint32_t code_size = 0;
  uint16_t second_at = 0;  // offset of the second sequence from the leading jump
  uint8_t lead = 0;

  bool has_limit() const { return header & kCondHasLimit; }
  bool count_last() const { return header & kCondCountLast; }
  bool has_groups() const { return header & kCondHasGroups; }
  bool in_variable() const { return header & kCondInVariable; }
  bool has_first() const { return lead == 0x5E || lead == 0x5A; }
  bool has_second() const { return lead == 0x5F || lead == 0x5A; }
  // The code address of a sequence (1 or 2), as call_code runs it.
  CodeAddr sequence(int which) const;
};

// Reads the compiled form at `form` (its length field first), `avail` bytes readable.
// False when the bytes are not a well-formed condition (nothing is read past avail).
bool cond_read(const uint8_t* form, size_t avail, CondView& out);
// Reads a condition given as an instruction's inline data (operand D): the length word
// is the header, the data are the bytes that follow the header in the compiled form.
// A header of 0 is "no condition": false.
bool cond_read_inline(uint16_t header, const uint8_t* data, size_t size, CondView& out);

// ---- rows -----------------------------------------------------------------------------

// The one interface through which names reach a row: the storage layer implements it
// for table rows, tests with rows of their own.
struct RowSource {
  virtual ~RowSource() = default;
  // The value of column `name` (at most 8 characters, compared without regard to case)
  // in this row, or nullptr when the row has no such column. `how` says which
  // instruction asks (the row fetcher's flag, or the first and second column fetchers).
  // The value must stay valid until the evaluation that asked for it ends.
  virtual ValueRef column(Engine& e, std::string_view name, ColumnFetch how) = 0;
  // Rows that number their columns let a scan find each name once (cond_plan.h): the
  // number of column `name` (-1 when none, or when the row does not number them) and its
  // type in *type, and the value of the column of that number, as column() gives it.
  virtual int column_index(std::string_view name, int16_t* type) const {
    (void)name;
    (void)type;
    return -1;
  }
  virtual ValueRef column_at(Engine& e, int index) {
    (void)e;
    (void)index;
    return nullptr;
  }
};

// The IN lists of a condition as the selection prepared them (values converted to the
// list's type, sub-selects read). Without one, value lists are compared directly and a
// sub-select is an error.
struct InListSource {
  virtual ~InListSource() = default;
  virtual bool contains(Engine& e, const CondView& cond, int list, const uint8_t* v) = 0;
};

// Makes `row` (and `second`) the rows that names resolve against until the scope ends.
class RowScope {
 public:
  RowScope(Engine& e, RowSource* row, RowSource* second = nullptr);
  ~RowScope();
  RowScope(const RowScope&) = delete;
  RowScope& operator=(const RowScope&) = delete;

 private:
  Engine& e_;
  RowSource* row_ = nullptr;
  RowSource* second_ = nullptr;
};

// Makes `cond` the condition being run (for IN and COUNT) until the scope ends.
class CondScope {
 public:
  CondScope(Engine& e, const CondView& cond, int32_t row_number, InListSource* lists = nullptr);
  ~CondScope();
  CondScope(const CondScope&) = delete;
  CondScope& operator=(const CondScope&) = delete;

 private:
  Engine& e_;
  const CondView* cond_ = nullptr;
  InListSource* lists_ = nullptr;
  int32_t row_number_ = 0;
};

enum class CondResult : uint8_t {
  False,
  True,
  Failed,    // the evaluation was abandoned (abort kind 1); the pending error says why
  Analysis,  // abort kind 2: a name resolution cannot be recorded (cond_mode 1)
};

// Runs sequence 1 or 2 of `cond` with call_code; a sequence that does not exist is true.
// The row and the condition scope must be installed by the caller.
CondResult cond_run_sequence(Engine& e, const CondView& cond, int which);

// One row: the first sequence, and when it passed and a second sequence exists, the
// second with `row_number` as the row's ordinal among the rows that passed. When
// `first_passed` is given it says whether the row passed the first sequence: such a row
// counts towards LIMIT and the ordinal even when the second sequence refuses it.
CondResult cond_test_row(Engine& e, const CondView& cond, RowSource& row, int32_t row_number = 1,
                         RowSource* second = nullptr, InListSource* lists = nullptr,
                         bool* first_passed = nullptr);

// ---- seams for the instructions -------------------------------------------------------

// The column of the installed row for a fetching instruction, nullptr when none.
ValueRef cond_row_column(Engine& e, std::string_view name, ColumnFetch how);
// IN: 1 when `v` equals a value of list `list` of the running condition, 0 when not,
// -1 when no condition is running or it has no such list.
int cond_in_list(Engine& e, int list, const uint8_t* v);
// COUNT: the ordinal of the row under test, -1 when no condition is running.
int cond_row_number(Engine& e);

// ---- helpers for the selection layer --------------------------------------------------

// The LIMIT of a condition: a number read from the text (leading blanks and a sign
// allowed, reading stops at the first character that is not a digit), or for .name and
// &name the variable's value as an integer (0 when it does not exist or is null). A
// negative limit counts as 0.
int32_t cond_limit_value(Engine& e, std::string_view limit_text);

// A condition held in a variable (header bit 12): the variable's text compiled in mode 1
// into `work` (2000 bytes are usual). False when the variable does not exist, is not
// text, does not compile, or is itself again a condition held in a variable (so that
// indirection never loops).
bool cond_compile_variable(Engine& e, const CondView& cond, uint8_t* work, size_t size, CondView& out);

}  // namespace zent
