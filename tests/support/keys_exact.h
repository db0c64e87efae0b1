// Whether every key of a table holds exactly its live rows: (key value, position) of each
// live row, per keyed column, against what the key's check reads back.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/keys/key_value.h"
#include "storage/keys/keys.h"
#include "storage/keys/keys_check.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"

namespace zent::test_support {

inline void expect_keys_exact(Engine& e, int tab) {
  const TableLayout l = table_layout(e, tab);
  for (const ColumnLayout& c : l.columns) {
    const int32_t root = cd_key(column_def(e.storage, c.column));
    if (root <= 0 || c.type == 8) continue;
    std::vector<std::pair<KeyValue, int32_t>> want;
    RowCursor cur;
    scan_open(e, cur, table_info_load(e, tab));
    while (scan_next(e, cur) == 1) {
      KeyValue kv;
      if (column_key_value(c, cur.record + kRowHeaderSize, cur.length, &kv)) want.emplace_back(kv, cur.current);
    }
    EngineKeyDevice dev(e, -1);
    const KeyCheckReport r = check_key(dev, c.type, root);
    EXPECT_TRUE(r.sound()) << c.name.data();
    std::vector<std::pair<KeyValue, int32_t>> have = r.rows;
    std::sort(want.begin(), want.end());
    std::sort(have.begin(), have.end());
    EXPECT_EQ(have, want) << "key of " << c.name.data();
  }
}

}  // namespace zent::test_support
