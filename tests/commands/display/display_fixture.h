// A database for the commands that show rows: tables filled with typed values, the commands
// run on them as their instructions would, and their output read back from the output file
// (lines as the channel wrote them, never wrapped at the screen's edge).
#pragma once
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands/display.h"
#include "commands/rows.h"
#include "console/console.h"
#include "console/keys.h"
#include "tests/selection/select_fixture.h"
#include "values/conversions.h"

namespace zent::storage_test {

class DisplayTest : public SelectTest {
 protected:
  WhereCondition cond(const std::string& text) {
    const Where w = where(text);
    return WhereCondition{w.header, w.bytes};
  }
  static Name name(const std::string& s) { return Name{s, false}; }

  // One row of numbers in the columns' types (nullopt: null), and texts for the TEXT and NOTE
  // columns (empty: null).
  void add_row(int tab, const std::vector<std::optional<double>>& values, const std::vector<std::string>& texts = {}) {
    TableInfo info = table_info_load(e(), tab);
    const TableLayout l = table_layout(e(), tab);
    uint8_t row[kMaxRowLength];
    size_t len = row_init(l, row);
    for (size_t i = 0; i < values.size() && i < l.columns.size(); ++i) {
      if (!values[i]) continue;
      const double x = *values[i];
      uint8_t* at = row + l.columns[i].offset;
      switch (l.columns[i].type) {
        case T_REAL: {
          const float f = float(x);
          std::memcpy(at, &f, 4);
          break;
        }
        case T_DOUBLE: std::memcpy(at, &x, 8); break;
        case T_CURRENCY: double_to_currency(x, e().values.currency_places, at); break;
        case T_TEXT:
        case T_NOTE: break;
        default: wr32(at, uint32_t(int32_t(std::llround(x))));
      }
    }
    for (size_t i = 0; i < texts.size() && i < l.columns.size(); ++i)
      if (!texts[i].empty()) row_store_chars(e(), l, i, row, len, texts[i]);
    len = row_with_slack(l, row, len);
    AppendStream s;
    open_append(e(), s, info);
    insert_row(e(), info, s, row, len);
    close_append(e(), s);
    table_info_store(e(), info);
  }

  // The lines the command wrote to the output channels (screen off, a file on).
  template <class Fn>
  std::vector<std::string> output_of(Fn run) {
    select_output(e(), "OUT.TXT");
    run();
    close_output(e());
    std::ifstream in(path("OUT.TXT"), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    if (!text.empty() && text.back() == '\x1A') text.pop_back();
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        lines.push_back(text.substr(at));
        break;
      }
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    select_output(e(), "SCREEN");
    return lines;
  }

  void keys(const char* script) {
    std::string error;
    e().console.script.keys.clear();
    e().console.script.pos = 0;
    ASSERT_TRUE(parse_key_script(script, e().console.script.keys, error)) << error;
    e().console.script_keys = true;
    e().vm.esc_check = true;
  }
};

}  // namespace zent::storage_test
