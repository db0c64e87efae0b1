/*
 * Reads table columns by name for a condition and tests rows one at a time, returning 1 to accept,
 * 0 to refuse and -1 on failure. The row's bytes are borrowed, so they must outlive the reading.
 */
#include "storage/rows_source.h"

#include "startup/engine.h"
#include "storage/catalog.h"
#include "storage/rows_format.h"

namespace zent {

TableRow::TableRow(const Engine& e, int table) { set_table(e, table); }

void TableRow::set_table(const Engine& e, int table) {
  layout_ = table_layout(e, table);
  data_ = nullptr;
  len_ = 0;
}

// The names are searched in layout order on every call, and the first match wins.
ValueRef TableRow::column(Engine& e, std::string_view name, ColumnFetch) {
  if (!data_) return nullptr;
  for (size_t i = 0; i < layout_.columns.size(); ++i) {
    const ColumnLayout& c = layout_.columns[i];
    if (catalog_name_equal(std::string_view(c.name.data(), 8), name)) return row_value(e, layout_, i, data_, len_);
  }
  return nullptr;
}

int ConditionTest::test(Engine& e, void* self, const TableInfo&, int32_t, const uint8_t* data,
                        size_t len) {
  auto& t = *static_cast<ConditionTest*>(self);
  if (!t.cond) {
    ++t.passed;
    return 1;
  }
  t.row.set_row(data, len);
  // The row is tested under the number it would take if accepted: after 3 accepted rows, 4.
  switch (cond_test_row(e, *t.cond, t.row, t.passed + 1, nullptr, t.lists)) {
    case CondResult::True:
      ++t.passed;
      return 1;
    case CondResult::False:
      return 0;
    default:
      t.failed = true;
      return -1;
  }
}

}  // namespace zent
