// A database for the row-changing commands: tables made here, the commands run on them as
// their instructions would, and the checks that every key names exactly the live rows.
#pragma once
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "commands/rows.h"
#include "console/keys.h"
#include "storage/catalog/catalog_records.h"
#include "storage/keys/keys.h"
#include "storage/keys/keys_check.h"
#include "tests/support/keys_exact.h"
#include "tests/selection/select_fixture.h"

namespace zent::storage_test {

class RowsTest : public SelectTest {
 protected:
  WhereCondition cond(const std::string& text) {
    const Where w = where(text);
    return WhereCondition{w.header, w.bytes};
  }
  static Name name(const std::string& s) { return Name{s, false}; }

  int table(const std::string& n) {
    int i = -1;
    EXPECT_EQ(find_table(e(), n, &i), kTableFound) << n;
    return i;
  }

  void expect_keys_exact(int tab) { test_support::expect_keys_exact(e(), tab); }

  // Column `col` of every live row in chain order.
  std::vector<std::string> column_values(int tab, size_t col) {
    std::vector<std::string> out;
    for (const auto& r : scan_all(e(), tab)) out.push_back(r[col]);
    return out;
  }

  // Keys typed ahead (a waiting key, then the answer to the abort prompt).
  void keys(const char* script) {
    std::string error;
    ASSERT_TRUE(parse_key_script(script, e().console.script.keys, error)) << error;
    e().vm.esc_check = true;
  }

  bool screen_has(const std::string& text) { return screen().find(text) != std::string::npos; }
};

}  // namespace zent::storage_test
