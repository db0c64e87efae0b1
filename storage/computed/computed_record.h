// The stored form of a computed column's expression: the three notes of its COMPCOLS row.
//
//   EXPTBL  i16 c; c entries of 14 bytes: name (8, blank-padded), i16 kind (the column's
//           1-based position in its table; -1 a variable), 4 bytes 0
//   EXPALG  i16 w, the number of 16-bit words that follow; a text piece, then for every
//           name met a reference (i16, the 1-based EXPTBL entry) and a text piece. A piece
//           is i16 m, m characters and a zero byte when m is odd.
//   EXPPOL  i16 a, i16 b, then a items of 6 bytes and b of 8: written as a = b = 0.
//
// The text is the pieces with each reference replaced by 'NAME' for a column and .NAME for
// a variable (trailing blanks of the name off). Readers never read outside a note: counts,
// lengths or references that pass it make the note unreadable.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "expr/compiler/compiler.h"

namespace zent {

constexpr size_t kExptblEntrySize = 14;
constexpr int16_t kExprVariable = -1;

struct ExprName {
  std::array<char, 8> name{};  // blank-padded
  int16_t kind = 0;            // > 0 the column's position in its table; < 0 a variable

  std::string_view text() const;  // without trailing blanks
  bool variable() const { return kind < 0; }
};

struct StoredExpression {
  std::vector<ExprName> names;     // EXPTBL
  std::vector<std::string> pieces; // one more than refs
  std::vector<int> refs;           // 0-based indexes into names

  // The expression's text as it is compiled and listed.
  std::string text() const;
};

// Splits a compiled text into the stored parts. `names` are the names the compiler met
// (mode 0); `column_position` gives the 1-based position of a column of the table, 0 when
// the table has none of that name. A bare name or an apostrophe name of a column, and a
// name after a period, become references; other names stay in the pieces.
StoredExpression translate_expression(std::string_view text, const NameList& names,
                                      const std::function<int(std::string_view)>& column_position);

std::vector<uint8_t> encode_exptbl(const StoredExpression& x);
std::vector<uint8_t> encode_expalg(const StoredExpression& x);
std::vector<uint8_t> encode_exppol();

// False when the note does not hold a sound EXPTBL / EXPALG (x is left partly filled).
// EXPALG references are checked against the names already read.
bool decode_exptbl(const uint8_t* note, size_t size, StoredExpression& x);
bool decode_expalg(const uint8_t* note, size_t size, StoredExpression& x);

}  // namespace zent
