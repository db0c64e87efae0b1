// APPEND (94h): the rows of a table or view, all or those a condition selects, copied into
// another table by column name.
#include <string>
#include <vector>

#include "commands/row_frame.h"
#include "commands/rows.h"
#include "console/console.h"
#include "console/message_display.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "selection/cond_run.h"
#include "selection/insertion.h"
#include "selection/selection.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"

namespace zent {

namespace {

constexpr int kNoCommonColumn = 112;

bool is_text(int type) { return type == T_TEXT || type == T_NOTE; }

// For each target column (layout order), the source column of the same name or -1.
struct ColumnMap {
  std::vector<int> from;
  int matched = 0;
};

ColumnMap map_columns(const TableLayout& source, const TableLayout& target) {
  ColumnMap m;
  for (const ColumnLayout& t : target.columns) {
    int found = -1;
    for (size_t i = 0; i < source.columns.size() && found < 0; ++i)
      if (catalog_name_equal(source.columns[i].name.data(), t.name.data())) found = int(i);
    m.from.push_back(found);
    if (found >= 0) ++m.matched;
  }
  return m;
}

// The target row from a source row: unmatched columns null, matched ones converted to the
// target column's type (a value that does not convert stays null). The used length.
size_t build_row(Engine& e, const ColumnMap& m, const TableLayout& src, const uint8_t* data, size_t len,
                 const TableLayout& dst, uint8_t* row) {
  size_t out = row_init(dst, row);
  for (size_t j = 0; j < m.from.size(); ++j) {
    if (m.from[j] < 0) continue;
    const size_t i = size_t(m.from[j]);
    const ColumnData d = row_column(src, i, data, len);
    if (d.null) continue;
    if (is_text(src.columns[i].type) && is_text(dst.columns[j].type)) {
      size_t n = d.size;
      if (src.columns[i].type == T_TEXT) n = std::min(n, size_t(src.columns[i].length));
      row_store_chars(e, dst, j, row, out, std::string_view(reinterpret_cast<const char*>(d.data), n));
      continue;
    }
    const TempMark mark = temp_mark(e);
    if (!row_store_value(e, dst, j, row, out, row_value(e, src, i, data, len))) row_store_null(e, dst, j, row, out);
    temp_reset(e, mark);
  }
  return out;
}

// The rows of the source, one at a time: the chain, or a selection.
class SourceRows {
 public:
  SourceRows(Engine& e, const RowFrame& src, const WhereCondition& where) : e_(e), src_(src), where_(where) {}
  ~SourceRows() {
    if (sel_) close_selection(e_, *sel_);
  }

  int open() {
    const TableInfo info = table_info_load(e_, src_.table);
    end_ = data_end(e_.storage);
    if (!src_.view && !where_.present()) {
      remaining_ = info.row_count;
      cursor_ = std::make_unique<RowCursor>();
      scan_open(e_, *cursor_, info);
      return 0;
    }
    if (where_.present() && cond_run_open(e_, cond_, where_.header, where_.bytes, src_.table) != 0) return -1;
    sel_ = std::make_unique<Selection>();
    return open_selection(e_, *sel_, src_.table, &cond_, nullptr);
  }

  // 1 and the next row, or -1 at the end.
  int next(const uint8_t** data, size_t* len) {
    if (cursor_) {
      if (remaining_ <= 0 || scan_next(e_, *cursor_) != 1) return -1;
      --remaining_;
      *data = cursor_->record + kRowHeaderSize;
      *len = cursor_->length;
      return 1;
    }
    if (sel_) {
      // A view's levels stop at their tables' last rows of the start by themselves.
      if (selection_next(e_, *sel_) != 1 || (!src_.view && sel_->current >= end_)) return -1;
      *data = sel_->data;
      *len = sel_->length;
      return 1;
    }
    return -1;
  }

 private:
  Engine& e_;
  const RowFrame& src_;
  const WhereCondition& where_;
  int32_t end_ = 0;
  int32_t remaining_ = 0;
  CondRun cond_;
  std::unique_ptr<RowCursor> cursor_;
  std::unique_ptr<Selection> sel_;
};

}  // namespace

void op_append(Engine& e, const AppendOperands& o) {
  if (row_command_begin(e, "APPEND") != 0) return;
  RowFrame src, dst;
  int ok = row_command_table(e, o.source.text, TableWanted::TableOrView, RowRight::Read, nullptr, src);
  if (ok == 0) ok = row_command_table(e, o.target.text, TableWanted::Table, RowRight::Insert, "APPEND", dst);
  row_command_catalog_done(e);
  if (ok != 0) return;

  const TableLayout src_layout = table_layout(e, src.table);
  const TableLayout dst_layout = table_layout(e, dst.table);
  const ColumnMap map = map_columns(src_layout, dst_layout);
  if (map.matched == 0) {
    set_message_arg(e, src.name, 1);
    set_message_arg(e, dst.name, 2);
    return set_error(e, kNoCommonColumn);
  }

  SourceRows rows(e, src, o.where);
  if (rows.open() != 0) return;
  const int32_t before = table_info_load(e, dst.table).row_count;
  bool interrupted = false;
  Insertion in;
  {
    KeyHold keys(e, dst.table, row_command_may_hold_keys(e, dst.table));
    if (insertion_begin(e, in, dst.table) == 0) {
      const uint8_t* data = nullptr;
      size_t len = 0;
      uint8_t row[kMaxRowLength];
      while (rows.next(&data, &len) == 1) {
        if (abort_prompt(e)) {
          interrupted = true;
          break;
        }
        insertion_row(e, in, row, build_row(e, map, src_layout, data, len, dst_layout, row));
      }
    }
    insertion_end(e, in);
  }
  const int32_t added = table_info_load(e, dst.table).row_count - before;
  if (added > 0 && !interrupted) show_note(e, "Successful append operation, " + std::to_string(added) + " rows added");
}

}  // namespace zent
