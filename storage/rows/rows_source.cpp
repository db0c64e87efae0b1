/*
 * Lets conditions read a table's columns by name and judges each row a scan hands over. The test
 * points its TableRow at the row's bytes, makes or renews the plan, and evaluates the condition,
 * which gets column values through the layout. The bytes are borrowed, not copied, so they must
 * stay in place while values are read. set_table must come before set_row, since it drops the row.
 */
#include "storage/rows/rows_source.h"

#include <cstring>

#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/rows/rows_format.h"

namespace zent {

TableRow::TableRow(const Engine& e, int table) { set_table(e, table); }

void TableRow::set_table(const Engine& e, int table) {
  layout_ = table_layout(e, table);
  data_ = nullptr;
  len_ = 0;
  // The remembered indexes belong to the previous table's layout.
  recent_used_ = recent_next_ = 0;
}

int TableRow::column_index(std::string_view name, int16_t* type) const {
  for (size_t i = 0; i < layout_.columns.size(); ++i) {
    const ColumnLayout& c = layout_.columns[i];
    if (catalog_name_equal(std::string_view(c.name.data(), 8), name)) {
      if (type) *type = int16_t(c.type);
      return int(i);
    }
  }
  return -1;
}

ValueRef TableRow::column_at(Engine& e, int index) {
  if (!data_ || index < 0 || size_t(index) >= layout_.columns.size()) return nullptr;
  return row_value(e, layout_, size_t(index), data_, len_);
}

ValueRef TableRow::column(Engine& e, std::string_view name, ColumnFetch) {
  if (!data_) return nullptr;
  // A longer name does not fit the 8 bytes of a Recent entry, so it is looked up without being
  // remembered.
  if (name.size() > 8) return column_at(e, column_index(name, nullptr));
  for (size_t i = 0; i < recent_used_; ++i) {
    const Recent& r = recent_[i];
    if (r.size == name.size() && std::memcmp(r.name.data(), name.data(), name.size()) == 0)
      return column_at(e, r.index);
  }
  // Slots are reused in turn: a fifth name replaces the first. An unknown name is kept too, with
  // index -1, for which column_at gives nullptr.
  Recent& r = recent_[recent_next_];
  recent_next_ = (recent_next_ + 1) % kRecent;
  if (recent_used_ < kRecent) ++recent_used_;
  std::memcpy(r.name.data(), name.data(), name.size());
  r.size = uint8_t(name.size());
  r.index = column_index(name, nullptr);
  return column_at(e, r.index);
}

int ConditionTest::test(Engine& e, void* self, const TableInfo&, int32_t, const uint8_t* data,
                        size_t len) {
  auto& t = *static_cast<ConditionTest*>(self);
  if (!t.cond) {
    ++t.passed;
    ++t.ordinal;
    return 1;
  }
  t.row.set_row(data, len);
  if (t.use_plan && (!t.planned || !cond_plan_current(e, t.plan))) {
    t.plan = cond_plan_build(e, *t.cond, t.row);
    t.planned = true;
  }
  bool first = false;
  const CondResult r = cond_test_row_planned(e, *t.cond, t.plan, t.row, t.ordinal + 1, t.lists, &first);
  // With ordinal 4 the row is tested as number 5; if only the first sequence passes, ordinal
  // becomes 5 and passed stays.
  if (first) ++t.ordinal;
  switch (r) {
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
