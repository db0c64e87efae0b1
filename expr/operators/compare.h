// Comparisons of values: the three-way outcome (equal, less, greater), the comparison
// kinds as bit sets, the null rules, and the tests built on them (CONTAINS, BETWEEN).
//
// compare_values is the one entry point for every comparison instruction; the
// condition layer extends the rules it delegates (text patterns, date and time
// wildcards) in compare_text.cpp without changing callers.
#pragma once
#include <cstdint>
#include <string_view>

#include "values/value.h"

namespace zent {

struct Engine;

// Comparison kinds: the outcomes that make the test true, plus kCmpConvert to compare
// operands of different types (without it they must have the same type, else message
// 2179 and an abort of kind 1; TEXT and NOTE count as one type).
constexpr int kCmpEqual = 1;
constexpr int kCmpLess = 2;
constexpr int kCmpGreater = 4;
constexpr int kCmpConvert = 8;

// True when a compared with b gives an outcome in `kind`. Nulls decide first: two nulls
// give the kind's equal bit; exactly one null is true only for "not equal" (kinds 6 and
// 14). Then the pair of types decides:
//   numbers        INTEGER with INTEGER as integers; REAL on the left with INTEGER, REAL
//                  or DOUBLE as single floats; every other pair of numbers as doubles
//                  (the lowest mantissa bit ignored). Values within TOLERANCE are equal.
//   DATE, TIME     with their own type as integers
//   TEXT, NOTE     on the left: the right value as it is shown (compare_texts)
//   a TEXT on the right of a number, DATE or TIME is read as the left operand's type;
//                  a text that cannot be read makes the test false
//   any other pair is message 2179 and an abort of kind 1.
// Operands are not released; temporaries made on the way are.
bool compare_values(Engine& e, const uint8_t* a, const uint8_t* b, int kind);

// compare_values for two operands neither of which is a TEXT or NOTE: 1 true, 0 false,
// -1 where compare_values would report message 2179 (nothing is reported here).
int compare_fixed_values(Engine& e, const uint8_t* a, const uint8_t* b, int kind);
// compare_fixed_values with two INTEGERs, neither null, decided inline.
inline int compare_fixed_quick(Engine& e, const uint8_t* a, const uint8_t* b, int kind) {
  if (value_type(a) == T_INTEGER && value_type(b) == T_INTEGER && rd32(a) != kNullMarker && rd32(b) != kNullMarker) {
    const int32_t x = rd32s(a), y = rd32s(b);
    const int outcome = x == y ? kCmpEqual : x < y ? kCmpLess : kCmpGreater;
    return (outcome & kind) != 0 ? 1 : 0;
  }
  return compare_fixed_values(e, a, b, kind);
}

// The kind that comparison instruction `op` (72h-7Eh, not 78h) tests.
int comparison_kind_of(uint8_t op);

// CONTAINS: both operands TEXT or NOTE (else 2179); false when either is null or the
// first text without trailing blanks is empty.
bool contains_test(Engine& e, const uint8_t* text, const uint8_t* part);

// BETWEEN: lo <= v <= hi, both bounds first converted to v's type.
bool between_test(Engine& e, const uint8_t* v, const uint8_t* lo, const uint8_t* hi);

// ---- text rules (compare_text.cpp) ----------------------------------------------------
// Two texts compared for `kind`, both without their trailing blanks. Equality kinds
// (= and <>) ask whether they match; ordering kinds compare character by character
// ignoring letter case, a prefix being the smaller.
// Today a match is equality ignoring letter case; the condition layer adds the SINGLE
// and MANY pattern characters and the CASE setting here.
bool compare_texts(Engine& e, std::string_view a, std::string_view b, int kind);
// Whether `part` occurs in `text` (letter case ignored); the condition layer turns this
// into the pattern MANY + part + MANY.
bool text_contains(Engine& e, std::string_view text, std::string_view part);
// A TEXT on the right of a DATE or TIME: read as that type, then compared as integers;
// the condition layer adds the wildcard parts here. -1 when the text cannot be read
// (the test is then false), otherwise 0 or 1.
int compare_with_date_text(Engine& e, const uint8_t* a, std::string_view text, int kind);

}  // namespace zent
