// The built-in function names of the expression language, in alphabetical order, with
// an index of the first and last entry of each initial letter: a lookup compares only
// the names that share the first letter.
#include <array>

#include "core/ascii.h"
#include "expr/compiler/compiler_internal.h"

namespace zent::exprc {

namespace {

constexpr BuiltinFunction kFunctions[] = {
    {"ABS", 1, 1},      {"ACOS", 12, 1},    {"AINT", 22, 1},    {"ANINT", 23, 1},   {"ASIN", 13, 1},
    {"ATAN", 14, 1},    {"ATAN2", 15, 2},   {"AVE", 7, kOneOrMore},                 {"CHAR", 29, 1},
    {"COS", 16, 1},     {"COSH", 19, 1},    {"CTR", 41, 2},     {"CTXT", 27, 1},    {"DIM", 2, 2},
    {"DISKSP", 217, 1}, {"DRIVE", 215, 0},  {"EXP", 3, 1},      {"FILE", 218, 1},   {"FLOAT", 26, 1},
    {"FV1", 56, 3},     {"FV2", 57, 3},     {"ICAP1", 39, 1},   {"ICAP2", 40, 1},   {"ICHAR", 28, 1},
    {"IDAY", 47, 1},    {"IDWK", 48, 1},    {"IFEQ", 68, 4},    {"IFGT", 70, 4},    {"IFLT", 69, 4},
    {"IHR", 53, 1},     {"IMIN", 54, 1},    {"IMON", 50, 1},    {"INT", 24, 1},     {"ISEC", 55, 1},
    {"IYR", 52, 1},     {"JDATE", 46, 1},   {"LJS", 42, 2},     {"LOG", 4, 1},      {"LOG10", 5, 1},
    {"LUC", 38, 1},     {"MAX", 8, kOneOrMore},                 {"MIN", 9, kOneOrMore},
    {"MOD", 10, 2},     {"NINT", 25, 1},    {"PATH", 216, 0},   {"PMT1", 60, 3},    {"PMT2", 61, 3},
    {"PV1", 58, 3},     {"PV2", 59, 3},     {"RATE1", 62, 3},   {"RATE2", 63, 3},   {"RATE3", 64, 3},
    {"RDATE", 44, 3},   {"RJS", 43, 2},     {"RTIME", 45, 3},   {"SFIL", 30, 2},    {"SGET", 31, 3},
    {"SIGN", 11, 2},    {"SIN", 17, 1},     {"SINH", 20, 1},    {"SLEN", 32, 1},    {"SLOC", 33, 2},
    {"SMOVE", 34, 5},   {"SPUT", 35, 3},    {"SQRT", 6, 1},     {"STRIM", 36, 1},   {"TAN", 18, 1},
    {"TANH", 21, 1},    {"TDWK", 49, 1},    {"TERM1", 65, 3},   {"TERM2", 66, 3},   {"TERM3", 67, 3},
    {"TMON", 51, 1},    {"ULC", 37, 1},
};
constexpr size_t kCount = sizeof kFunctions / sizeof kFunctions[0];

struct LetterRange {
  int16_t first = -1;
  int16_t last = -1;
};

constexpr std::array<LetterRange, 26> build_index() {
  std::array<LetterRange, 26> index{};
  for (size_t i = 0; i < kCount; ++i) {
    const int letter = kFunctions[i].name[0] - 'A';
    if (index[size_t(letter)].first < 0) index[size_t(letter)].first = int16_t(i);
    index[size_t(letter)].last = int16_t(i);
  }
  return index;
}
constexpr std::array<LetterRange, 26> kIndex = build_index();

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != b[i]) return false;
  }
  return true;
}

}  // namespace

const BuiltinFunction* find_builtin(std::string_view name) {
  if (name.empty() || !lex::is_letter(name[0])) return nullptr;
  const LetterRange& r = kIndex[size_t(ascii_upper(name[0]) - 'A')];
  for (int i = r.first; i >= 0 && i <= r.last; ++i) {
    if (same_name(name, kFunctions[i].name)) return &kFunctions[i];
  }
  return nullptr;
}

const BuiltinFunction* builtin_table(size_t& count) {
  count = kCount;
  return kFunctions;
}

}  // namespace zent::exprc
