// The values of one row of load data: separated by the DELIMIT character or blanks, texts in
// quotes (a doubled quote stands for one), and the command words of a data file.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zent {

constexpr size_t kLoadValueMax = 4092;

struct LoadValue {
  std::string text;
  bool quoted = false;
  bool cut = false;  // longer than 4092 characters: the rest dropped
};

class RowValues {
 public:
  RowValues(std::string_view row, char quote, char delimit) : row_(row), q_(quote), d_(delimit) {}
  // The next value; false at the end of the row.
  bool next(LoadValue& v);
  // Whether values remain.
  bool more();

 private:
  void skip_blanks();
  std::string_view row_;
  size_t at_ = 0;
  char q_, d_;
  bool first_ = true;
};

enum class LoadCommand { None, Check, NoCheck, Fill, NoFill, End };
// The command a row's first value (or a load block's line) names: at least one character
// that begins one of the words (check, nocheck, fill, nofill, and end when `with_end`),
// tried in that order, case ignored.
LoadCommand load_command(std::string_view word, bool with_end);

}  // namespace zent
