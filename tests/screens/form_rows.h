// FORMS rows for the tests, written from the stored format: text placed at given columns.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace zent::storage_test {

// A row with each text starting at its column (blanks between).
inline std::string cols(std::initializer_list<std::pair<size_t, std::string>> parts) {
  std::string s;
  for (const auto& [at, text] : parts) {
    if (s.size() < at) s.resize(at, ' ');
    s.replace(at, text.size(), text);
  }
  return s;
}

// A field line: name, type in columns 9-12, the variable flag in 13, the rectangle from 15,
// field_options in 31-33, colours in 34-35 and 37-38, the three numbers from 39.
inline std::string field(const std::string& name, int type, bool variable, const std::string& rect,
                         const std::string& options = "110", const std::string& fg = "",
                         const std::string& bg = "", const std::string& tail = "0 0 0") {
  std::string t = std::to_string(type);
  return cols({{0, name}, {13 - t.size(), t}, {13, variable ? "1" : "0"}, {15, rect}, {31, options},
               {34, fg}, {37, bg}, {39, tail}});
}

// A table line: name, the three counts from 8, colours in 22-23 and 25-26, the region token,
// table_options and the lookup-name flag from 31.
inline std::string table_line(const std::string& name, const std::string& counts, const std::string& fg,
                              const std::string& bg, const std::string& tail) {
  return cols({{0, name}, {8, counts}, {22, fg}, {25, bg}, {31, tail}});
}

inline std::string header(const std::string& table, const std::string& counts, const std::string& options,
                          const std::string& rpw = "NONE", const std::string& mpw = "NONE",
                          const std::string& fg = "07", const std::string& bg = "01") {
  return cols({{0, table}, {8, counts}, {17, fg}, {20, bg}, {22, options}, {27, rpw}, {35, mpw}});
}

}  // namespace zent::storage_test
