// Lookups in form and report expressions. A value lookup is written
//   column IN table WHERE condition
// and a row lookup
//   table WHERE condition
// The condition is compiled as a condition on a second row: its left operands name columns
// of the lookup's table, its other names the current row of the form or report. The first
// row of the lookup's table that satisfies it is the found row. Two lookups are identical
// when their table and condition texts agree (letters without regard to case, runs of
// blanks as one); a later identical lookup takes its value from the earlier one's row.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "values/value.h"

namespace zent {

struct Engine;
struct RowSource;

enum LookupKind : int { kLookupValue = 2, kLookupRow = 3 };

// The parts of a lookup's text.
struct LookupText {
  std::string column;     // kind 2 only
  std::string table;
  std::string condition;  // the text after WHERE
};

// Splits a lookup's text; false when it is not of its kind's form (no WHERE, no condition,
// a missing name, IN missing for a value lookup).
bool parse_lookup(std::string_view text, int kind, LookupText& out);
// Whether two lookups read the same row.
bool lookups_identical(const LookupText& a, const LookupText& b);

struct Lookup {
  int kind = kLookupValue;
  LookupText text;
  int table = -1;          // catalog index of the lookup's table (a table or a view)
  int column = -1;         // kind 2: the result column's index in the table's layout
  int16_t result_type = 0; // kind 2: the result column's type
  std::vector<uint8_t> condition;  // the compiled condition, length word first
  int reuses = -1;         // index in its LookupSet of the earlier identical lookup, or -1

  // The last run.
  bool ran = false;
  bool found = false;
  int32_t position = 0;        // the found row's position
  std::vector<uint8_t> row;    // the found row's data
};

enum LookupPrepare : int {
  kLookupReady = 0,
  kLookupBadText = 1,  // not a lookup, or its condition does not compile: no error set
  kLookupFailed = -1,  // the table, the column or the read right refused: the error is set
};

// Reads a lookup's text and makes it ready: the table looked up (2038 with the name), the
// result column (the column lookup's message), the read right on the table (41), the
// condition compiled. `check_right` false: no read right asked (zdb, which reads for the owner).
LookupPrepare prepare_lookup(Engine& e, Lookup& l, std::string_view text, int kind, bool check_right = true);

// Finds the first row of the lookup's table that satisfies its condition, `current` being
// the row that the condition's other names read (may be null). 1 found, 0 none, -1 the
// selection failed (the error is set).
int run_lookup(Engine& e, Lookup& l, RowSource* current);

// Kind 2: the result column of the found row as a temporary of its type; the null of that
// type when nothing was found.
ValueRef lookup_value(Engine& e, const Lookup& l);

// The lookups of one form table or one report, in definition order.
class LookupSet {
 public:
  // Prepares the lookup and adds it; a value lookup identical to an earlier lookup of either
  // kind reuses that one's row. The index, or the prepare result when it is not kLookupReady
  // (as a negative number: -1 failed, -2 bad text).
  int add(Engine& e, std::string_view text, int kind, bool check_right = true);
  // Runs lookup i; one that reuses an earlier lookup takes that lookup's row, running it
  // first when it has not run since the last new_round.
  int run(Engine& e, int i, RowSource* current);
  // Forgets every result (the current row has changed).
  void new_round();
  size_t size() const { return items_.size(); }
  const Lookup& at(size_t i) const { return items_[i]; }
  Lookup& at(size_t i) { return items_[i]; }

 private:
  std::vector<Lookup> items_;
};

}  // namespace zent
