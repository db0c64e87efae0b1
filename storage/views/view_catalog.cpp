// Reading a view's definition: its VIEWS rows and its VIEWWHER condition.
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/views/view_catalog.h"
#include "storage/views/view_where.h"
#include "storage/views/views_internal.h"

namespace zent {

namespace {


// A null or absent value gives an empty string. Otherwise the value is cut to `length` bytes and
// then loses its trailing blanks and NULs, so "PARTS   " compares as "PARTS" and an all-blank
// value becomes empty.
std::string text_of(const ColumnData& d, size_t length) {
  if (d.null || !d.data) return {};
  std::string s(reinterpret_cast<const char*>(d.data), std::min(d.size, length));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

}  // namespace

int layout_column(const TableLayout& l, std::string_view name, int type) {
  // The first column with this name decides: when its type differs the answer is -1 at once and no
  // later column is tried.
  for (size_t i = 0; i < l.columns.size(); ++i)
    if (catalog_name_equal(std::string_view(l.columns[i].name.data(), 8), name))
      return l.columns[i].type == type ? int(i) : -1;
  return -1;
}

void for_each_row(Engine& e, int table, const std::function<bool(const uint8_t*, size_t)>& visit) {
  const TableLayout l = table_layout(e, table);
  const TableInfo info = table_info_load(e, table);
  auto c = std::make_unique<RowCursor>();
  scan_open(e, *c, info);
  // One buffer serves the whole scan, so a visitor has to copy what it wants to keep before it
  // returns; the next row overwrites the bytes.
  uint8_t data[kMaxRowLength];
  while (scan_next(e, *c) == 1) {
    // Clamping the length keeps the copy below inside the buffer.
    const size_t len = std::min<size_t>(c->length, kMaxRowLength);
    std::memcpy(data, c->record + kRowHeaderSize, len);
    if (!visit(data, row_used_length(l, data, len))) break;
  }
}

bool view_sources(Engine& e, std::string_view view, std::vector<ViewSource>& out) {
  out.clear();
  int t = -1;
  if (find_table(e, "VIEWS", &t) != kTableFound) return false;
  const TableLayout l = table_layout(e, t);
  const int name = layout_column(l, "VIEWNAME", 3), column = layout_column(l, "VCOLNAME", 3),
            table = layout_column(l, "VTABLE", 3);
  // Tested before the casts to size_t below, where -1 would become a huge index.
  if (name < 0 || column < 0 || table < 0) return false;
  for_each_row(e, t, [&](const uint8_t* row, size_t len) {
    if (catalog_name_equal(text_of(row_column(l, size_t(name), row, len), 8), view))
      out.push_back({text_of(row_column(l, size_t(column), row, len), 8),
                     text_of(row_column(l, size_t(table), row, len), 8)});
    // Goes on to the end of the table, since a view has a row for each of its columns.
    return true;
  });
  return true;
}

std::vector<std::string> view_table_names(const std::vector<ViewSource>& sources) {
  std::vector<std::string> names;
  for (const ViewSource& s : sources)
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return catalog_name_equal(n, s.table); }))
      names.push_back(s.table);
  return names;
}

std::vector<int> view_listed_tables(Engine& e, int view) {
  std::vector<int> out;
  std::vector<ViewSource> sources;
  if (!view_sources(e, catalog_name_text(table_def(e.storage, view) + kTdName), sources)) return out;
  for (const std::string& name : view_table_names(sources)) {
    int t = -1;
    // Every result but kTableMissing is accepted here, while the lookups of VIEWS and VIEWWHER
    // insist on kTableFound.
    if (find_table(e, name, &t) != kTableMissing) out.push_back(t);
  }
  return out;
}

int view_condition_text(Engine& e, std::string_view view, std::string& text) {
  text.clear();
  int t = -1;
  if (find_table(e, "VIEWWHER", &t) != kTableFound) return 0;
  const TableLayout l = table_layout(e, t);
  const int name = layout_column(l, "VIEWNAME", 3), note = layout_column(l, "VIEWWHER", 8);
  if (name < 0 || note < 0) return 0;
  // Stays 0 when the scan meets no row for the view. The first matching row settles the result and
  // ends the scan, so a second row for the same view is not looked at.
  int result = 0;
  for_each_row(e, t, [&](const uint8_t* row, size_t len) {
    if (!catalog_name_equal(text_of(row_column(l, size_t(name), row, len), 8), view)) return true;
    const ColumnData d = row_column(l, size_t(note), row, len);
    std::vector<std::string> tokens;
    // A note without data is not handed to the decoder and counts as damaged.
    const WhereRead r = d.data ? decode_view_where(d.data, d.size, tokens) : WhereRead::Damaged;
    if (r == WhereRead::TooLarge)
      assertion_failed(e, "totallen * sizeof(long) + num <= MAXWHERE", "view3", 296);
    if (r == WhereRead::Damaged || d.null) {
      set_error(e, kMsgViewConditionUnusable);
      result = -1;
    } else {
      text = rebuild_condition(tokens);
      result = 1;
    }
    return false;
  });
  return result;
}

}  // namespace zent
