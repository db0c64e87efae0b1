// The run-time form of a selection's condition (cond_run): the limit, the terms that may use
// a key, the prepared IN lists, and the test of one row with the row counter, the limit and
// the name-resolution caching.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "expr/conditions/cond_plan.h"
#include "expr/conditions/conditions.h"
#include "storage/rows/rows_source.h"

namespace zent {

struct Engine;

constexpr size_t kMaxKeyTerms = 20;
constexpr size_t kValueListBuffer = 5120;
constexpr size_t kHeldConditionArea = 2000;

// Where a piece of code lies in the condition's code (offsets from the leading jump); its
// push-constant operands count from `origin`.
struct CodeSpan {
  uint32_t origin = 0, begin = 0, end = 0;
};

// A term that every selected row satisfies: column op value.
struct KeyTerm {
  std::string column;
  uint8_t fetch = 0;  // EAh or A0h
  uint8_t op = 0;     // 72h =, 71h IS NULL, 79h EQA, EEh BETWEEN
  CodeSpan right[2];  // the right-hand operand(s)
};

// The first sequence's terms that every selected row satisfies, walked from its start across
// AND connectors and into groups joined by AND; at most 20. False when the code cannot be
// walked (a damaged condition): the terms found so far stay.
bool cond_key_terms(const CondView& cond, std::vector<KeyTerm>& out);

// A term as reading a view records it: the second form of the same walk, which takes every
// term instruction, and a group with an OR inside whole (op 5Ah).
constexpr size_t kMaxViewTermNames = 10;
struct ViewTerm {
  CodeSpan code;    // the whole term
  uint8_t op = 0;   // its instruction
  std::string column;  // its left column, "" when the left side is no column
  CodeSpan right;   // the code of its right-hand operand (empty for EXISTS and FAILS)
  std::vector<std::string> names;  // the columns its code reads, at most 10
  bool alone = true;  // names are all it reads: it may be tested once they are filled
};
bool cond_view_terms(const CondView& cond, std::vector<ViewTerm>& out);

// The IN lists of a condition, prepared: values converted to each list's type, sub-selects
// read.
class PreparedLists : public InListSource {
 public:
  struct List {
    int16_t type = 0;
    std::vector<std::vector<uint8_t>> values;  // type word, then the payload
  };
  bool contains(Engine& e, const CondView& cond, int list, const uint8_t* v) override;
  std::vector<List> lists;
  size_t value_bytes = 0;  // of the value lists: 5120 at most
  size_t subselect_bytes = 0;
};

struct CondRun {
  CondRun() = default;
  CondRun(const CondRun&) = delete;
  CondRun& operator=(const CondRun&) = delete;

  bool present = false;          // false: no condition, every row passes
  std::vector<uint8_t> form;     // the condition's own copy (length word first)
  std::vector<uint8_t> held;     // a condition held in a variable, compiled
  CondView view;
  int32_t limit = -1;            // -1 none, -2 COUNT = LAST, else rows that may still pass
  int32_t initial_limit = -1;    // the limit as the condition gave it (a selection restarts from it)
  bool plain = true;             // no groups
  std::vector<KeyTerm> key_terms;
  PreparedLists lists;
  bool caching = false;          // name-resolution caching armed
  int cache_mode = -1;           // chosen after the first row: 0 or 2

  int32_t ordinal = 0;           // rows that passed the first sequence
  TableRow row;
  bool planned = false;
  CondPlan plan;
};

// Options of cond_run_open.
struct CondRunOptions {
  bool caching = false;          // arm name-resolution caching (never with groups or IN lists)
  size_t max_code = 0;           // a copy above this many bytes is fatal error 57 (0: any)
  bool prepare_lists = true;
};

// Makes the run-time form of a condition as an instruction carries it (the header word, then
// the bytes that follow the header; a header of 0: no condition) for table `table`: the held condition compiled, the
// limit read, the key terms walked, the IN lists prepared. 0, or -1 when the selection
// fails (the pending error says why; 2059 when nothing else is).
int cond_run_open(Engine& e, CondRun& run, uint16_t header, const std::vector<uint8_t>& bytes, int table,
                  const CondRunOptions& opt = {});
// The same from a compiled form (length word first), as a sub-select's nested condition.
int cond_run_open_form(Engine& e, CondRun& run, const uint8_t* form, size_t size, int table,
                       const CondRunOptions& opt = {});

// Tests one row (its data): 1 selected, 0 not, -1 the evaluation failed (2059 set when
// nothing is pending). A row that passes the first sequence counts down the limit.
int cond_run_test(Engine& e, CondRun& run, int32_t pos, const uint8_t* data, size_t len);

}  // namespace zent
