/*
 * Reads the grant rows of PASSTAB and the view rows of VIEWS through one shared scan helper. Both
 * readers find the table, resolve the columns they need by name and type, and give up before
 * decoding a row if one is missing. The scan then turns raw record bytes into owned strings and
 * numbers, so results stay valid after the cursor moves on. A grant is handed to the callback even
 * when its fields don't add up; the sound flag tells the caller to ignore it.
 */
#include "security/rights_rows.h"

#include <cstring>
#include <memory>

#include "platform/bytes.h"
#include "security/passwords.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/catalog/table_info.h"
#include "values/value.h"

namespace zent {

namespace {

constexpr int kInteger = 1, kText = 3, kNote = 8;

std::string field_text(const ColumnData& d) {
  if (d.null || !d.data) return {};
  return std::string(reinterpret_cast<const char*>(d.data), d.size);
}

bool integer_field(const ColumnData& d, int32_t& out) {
  if (d.null || !d.data || d.size < 4) return false;
  out = rd32s(d.data);
  return true;
}

// Calls fn(row, len) for each live row of a table.
template <typename Fn>
void for_each_row(Engine& e, int table, Fn fn) {
  // Rows still waiting in append streams must be written first, because the scan reads the file
  // and would miss them.
  flush_streams(e, table);
  const TableInfo info = table_info_load(e, table);
  if (info.is_view()) return;
  auto c = std::make_unique<RowCursor>();
  scan_open(e, *c, info);
  while (scan_next(e, *c) == 1)
    if (!fn(c->record + kRowHeaderSize, c->length)) break;
}

}  // namespace

// A column with the right name but another type is passed over, so callers get -1 for it just as
// for a missing column.
int layout_column(const Engine& e, int table, std::string_view name, int type) {
  const TableLayout l = table_layout(e, table);
  for (size_t i = 0; i < l.columns.size(); ++i)
    if (catalog_name_equal(l.columns[i].name.data(), name) && (type == 0 || l.columns[i].type == type))
      return int(i);
  return -1;
}

// An early stop by fn also returns true, so the callback has to keep its own finding.
bool for_each_grant(Engine& e, const std::function<bool(const GrantRow&)>& fn) {
  int t = -1;
  const int found = find_table(e, "PASSTAB", &t);
  if (found == kTableMissing) return true;
  if (found != kTableFound) return false;  // a view of that name cannot hold grants
  const int user = layout_column(e, t, "PWUSERID", kText), table = layout_column(e, t, "PWTABLE", kText),
            perm = layout_column(e, t, "PWPERM", kInteger), count = layout_column(e, t, "PWUPDCOL", kInteger),
            list = layout_column(e, t, "PWCOLIST", kNote);
  if (user < 0 || table < 0 || perm < 0 || count < 0 || list < 0) return false;
  const TableLayout l = table_layout(e, t);
  for_each_row(e, t, [&](const uint8_t* row, size_t len) {
    GrantRow g;
    const ColumnData u = row_column(l, size_t(user), row, len);
    int32_t p = 0, n = 0;
    const bool numbers = integer_field(row_column(l, size_t(perm), row, len), p) &&
                         integer_field(row_column(l, size_t(count), row, len), n);
    if (!u.null && u.data && u.size >= 8) std::memcpy(g.user.data(), u.data, 8);
    g.table = field_text(row_column(l, size_t(table), row, len));
    g.perm = p;
    g.update_columns = n;
    g.sound = !u.null && u.size >= 8 && numbers && p >= 1 && p <= 5 && n >= 0;
    // Names are stored as consecutive 8-byte entries: a count of 3 needs at least 24 bytes and
    // gives entries at offsets 0, 8 and 16. A shorter list would be read past its end, so the row
    // is marked unsound and no names are taken.
    if (g.sound && n > 0) {
      const ColumnData names = row_column(l, size_t(list), row, len);
      if (names.null || !names.data || names.size < size_t(n) * 8) g.sound = false;
      else
        for (int i = 0; i < n; ++i)
          g.columns.emplace_back(reinterpret_cast<const char*>(names.data) + size_t(i) * 8, 8);
    }
    return fn(g);
  });
  return true;
}

bool grant_names_user(const Engine& e, const GrantRow& g) {
  const Secret clear = password_unscramble(password_key(e), g.user.data(), g.user.size());
  const bool pub = same_password(clear.view(), "PUBLIC");
  const bool user = same_password(clear.view(), current_user(e));
  return pub || user;
}

// nullopt means VIEWS is missing or unusable, while an empty list means it was read and has no
// base table for this view.
std::optional<std::vector<std::string>> view_base_tables(Engine& e, std::string_view view) {
  int t = -1;
  if (find_table(e, "VIEWS", &t) != kTableFound) return std::nullopt;
  const int name = layout_column(e, t, "VIEWNAME", kText), base = layout_column(e, t, "VTABLE", kText);
  if (name < 0 || base < 0) return std::nullopt;
  const TableLayout l = table_layout(e, t);
  std::vector<std::string> out;
  for_each_row(e, t, [&](const uint8_t* row, size_t len) {
    if (catalog_name_equal(field_text(row_column(l, size_t(name), row, len)), view)) {
      const std::string b = field_text(row_column(l, size_t(base), row, len));
      bool seen = false;
      for (const std::string& o : out) seen = seen || catalog_name_equal(o, b);
      if (!seen && !b.empty()) out.push_back(b);
    }
    return true;
  });
  return out;
}

}  // namespace zent
