// Table rows as the rows that conditions and expressions read column names from, and the
// test by which a scan applies a compiled condition to the rows of a table.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "expr/conditions/cond_plan.h"
#include "expr/conditions/conditions.h"
#include "storage/catalog/table_info.h"

namespace zent {

// One row of a table: its data (no record header), read through the table's layout.
class TableRow : public RowSource {
 public:
  TableRow() = default;
  TableRow(const Engine& e, int table);
  void set_table(const Engine& e, int table);
  void set_row(const uint8_t* data, size_t len) {
    data_ = data;
    len_ = len;
  }
  // The column's value as a temporary of its type; nullptr when the table has no column of
  // that name or no row is set.
  ValueRef column(Engine& e, std::string_view name, ColumnFetch how) override;
  int column_index(std::string_view name, int16_t* type) const override;
  ValueRef column_at(Engine& e, int index) override;
  const TableLayout& layout() const { return layout_; }

 private:
  // The names asked for last, with the column each names (-1: none): a condition asks
  // for the same few names at every row.
  struct Recent {
    std::array<char, 8> name{};
    uint8_t size = 0;
    int index = -1;
  };
  static constexpr size_t kRecent = 4;

  TableLayout layout_;
  const uint8_t* data_ = nullptr;
  size_t len_ = 0;
  std::array<Recent, kRecent> recent_{};
  size_t recent_used_ = 0, recent_next_ = 0;
};

// A scan's test by a compiled condition (pass &test as the cursor's context and
// ConditionTest::test as its RowTest). `passed` counts the rows that passed; `ordinal`
// the rows that passed the first sequence, refused or not by the COUNT terms of the
// second (a COUNT term sees ordinal + 1). LIMIT is the selection's to apply. An
// evaluation that fails ends the scan with `failed` set; the pending error says why. The
// condition's plan (cond_plan.h) is made at the first row tested, and again in a later
// statement, whose settings may differ.
struct ConditionTest {
  const CondView* cond = nullptr;
  InListSource* lists = nullptr;
  TableRow row;
  int32_t passed = 0;
  int32_t ordinal = 0;
  bool failed = false;
  bool use_plan = true;  // false: every sequence runs as code
  bool planned = false;
  CondPlan plan;

  static int test(Engine& e, void* self, const TableInfo& t, int32_t pos, const uint8_t* data,
                  size_t len);
};

}  // namespace zent
