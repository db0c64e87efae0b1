// Names, lookups, and adding tables and columns to the catalog.
#include <cstdlib>
#include <cstring>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_hooks.h"
#include "storage/catalog/catalog_lock.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/keys/key_hooks.h"
#include "storage/rows/rows.h"

namespace zent {

namespace {

constexpr size_t kNameChars = 8;

// The significant part of a name: up to 8 characters, ended by a NUL, trailing blanks off.
std::string_view significant(std::string_view name) {
  if (name.size() > kNameChars) name = name.substr(0, kNameChars);
  const size_t nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}


std::string_view field_view(const uint8_t* field) {
  return {reinterpret_cast<const char*>(field), kNameChars};
}

// The sum of the widths of a table's columns (the place of the next column follows it) and
// the number of its NOTE columns.
void table_widths(const Storage& s, const uint8_t* td, int& widths, int& notes) {
  widths = 0;
  notes = 0;
  const int first = td_first_column(td) - 1;
  for (int i = 0; i < td_column_count(td); ++i) {
    const uint8_t* cd = column_def(s, first + i);
    widths += column_width(cd_type(cd), cd_length(cd));
    if (cd_data_type(cd) == 8) ++notes;
  }
}

}  // namespace

// Compares only what the catalog can store: "CUSTOMERS" and "customer" are equal, since the ninth
// character is dropped and case is ignored.
bool catalog_name_equal(std::string_view a, std::string_view b) {
  a = significant(a);
  b = significant(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

void catalog_name_field(std::string_view name, uint8_t out[8]) {
  const std::string_view n = significant(name);
  std::memset(out, ' ', kNameChars);
  std::memcpy(out, n.data(), n.size());
}

std::string catalog_name_text(const uint8_t field[8]) { return std::string(significant(field_view(field))); }

// Returns a kind, not an index; the index goes out through the pointer, which may be null and is
// left untouched when nothing matches. A closed database reads as a missing table. COMPCOLS is
// tested before the view marker, so it keeps its own kind.
int find_table(const Engine& e, std::string_view name, int* index) {
  const Storage& s = e.storage;
  if (!s.open) return kTableMissing;
  for (int t = 0; t < table_count(s); ++t) {
    const uint8_t* td = table_def(s, t);
    if (!catalog_name_equal(field_view(td + kTdName), name)) continue;
    if (index) *index = t;
    if (catalog_name_equal(name, "COMPCOLS")) return kTableCompcols;
    return td_row_count(td) == kViewRowCount ? kTableView : kTableFound;
  }
  return kTableMissing;
}

int find_column(const Engine& e, std::string_view name, int table, int* column) {
  const Storage& s = e.storage;
  if (!s.open || table < 0 || table >= table_count(s)) return -1;
  const uint8_t* td = table_def(s, table);
  const int first = td_first_column(td) - 1;
  const int count = td_column_count(td);
  // A name such as #3 picks a column by its place in the table, counted from 1: with the table's
  // first column at index 10 it gives index 12. A lone # is looked up as an ordinary name.
  if (name.size() >= 2 && name[0] == '#') {
    int n = 0;
    for (char c : name.substr(1)) {
      // The bound on n is tested before the next digit is taken in, so a long run of digits
      // returns -1 instead of overflowing.
      if (c < '0' || c > '9' || n > kMaxColumns) return -1;
      n = n * 10 + (c - '0');
    }
    if (n < 1 || n > count) return -1;
    if (column) *column = first + n - 1;
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    if (catalog_name_equal(field_view(column_def(s, first + i) + kCdName), name)) {
      if (column) *column = first + i;
      return 1;
    }
  }
  return -1;
}

int add_table(Engine& e, std::string_view name, bool system) {
  Storage& s = e.storage;
  const int count = table_count(s);
  if (count >= kMaxTables) {
    set_error(e, kMsgTooManyTables);
    return -1;
  }
  if (find_table(e, name, nullptr) != kTableMissing) {
    set_error(e, kMsgNameInUse);
    return -1;
  }
  if (!system && catalog_name_equal(name, "COMPCOLS")) {
    set_error(e, kMsgReservedName);
    return -1;
  }
  uint8_t* td = table_def(s, count);
  std::memset(td, 0, kTableDefSize);
  catalog_name_field(name, td + kTdName);
  password_stored_form(e, "NONE", td + kTdReadPassword);
  password_stored_form(e, "NONE", td + kTdModifyPassword);
  if (catalog_name_equal(name, "RULES"))
    std::memcpy(td + kTdModifyPassword, s.fixed.data() + kHdrOwnerPassword, 8);
  // The count is raised last: until then the entry lies beyond the end of the directory, and the
  // refusals above leave the catalog unchanged.
  wr16(s.fixed.data() + kHdrTableCount, uint16_t(count + 1));
  return count;
}

int add_column(Engine& e, int table, std::string_view name, int type, int length, bool key) {
  Storage& s = e.storage;
  const int total = column_count(s);
  if (total + 1 > kMaxColumns) {
    set_error(e, kMsgTooManyColumns);
    return -1;
  }
  // A negative type marks a computed column, as create_table passes it. The range is tested on the
  // magnitude, while the sign is stored with the column.
  const int data_type = std::abs(type);
  if (data_type < 1 || data_type > 8) fatal_error(e, kFatalInvalidType);
  if (data_type != 3) length = 1;
  if (length < 1 || length > kMaxTextLength) {
    set_error(e, kMsgRowTooLong);
    return -1;
  }
  uint8_t* td = table_def(s, table);
  int widths = 0, notes = 0;
  table_widths(s, td, widths, notes);
  const int width = column_width(type, length);
  int row_size = td_row_size(td);
  if (data_type == 8) {
    // The first NOTE column lifts the row size above kNoteRowSizeBase and each further one adds 1,
    // so from then on other columns leave it alone. Without NOTE columns it grows by half of each
    // width and must not pass the base, which keeps the two readings apart.
    row_size = row_size <= kNoteRowSizeBase ? kNoteRowSizeBase + 1 : row_size + 1;
    ++notes;
  } else if (row_size <= kNoteRowSizeBase) {
    row_size += width / 2;
    if (row_size > kNoteRowSizeBase) {
      set_error(e, kMsgRowTooLong);
      return -1;
    }
  }
  if (widths + width + 4 * notes > kMaxRowLength) {
    set_error(e, kMsgRowTooLong);
    return -1;
  }

  // The table's columns stay contiguous: the new one goes right after them, and the columns
  // of later tables move up by one.
  const int count = td_column_count(td);
  const int first = count > 0 ? td_first_column(td) - 1 : total;
  const int at = first + count;
  // With 10 columns in all and this table's three at 2 to 4, the new one goes to 5 and entries 5
  // to 9 move to 6 to 10. For a table's first column, at equals total and nothing moves.
  std::memmove(column_def(s, at + 1), column_def(s, at), size_t(total - at) * kColumnDefSize);
  for (int t = 0; t < table_count(s); ++t) {
    uint8_t* other = table_def(s, t);
    if (t != table && td_column_count(other) > 0 && td_first_column(other) - 1 >= at)
      wr16(other + kTdFirstColumn, uint16_t(td_first_column(other) + 1));
  }
  uint8_t* cd = column_def(s, at);
  std::memset(cd, 0, kColumnDefSize);
  catalog_name_field(name, cd + kCdName);
  // Places count from 1 in units of two: after columns with a summed width of 12, the new one is
  // at 7.
  wr16(cd + kCdPlace, uint16_t(widths / 2 + 1));
  wr16(cd + kCdType, uint16_t(int16_t(type)));
  wr16(cd + kCdLength, uint16_t(length));
  wr16(td + kTdRowSize, uint16_t(row_size));
  if (count == 0) wr16(td + kTdFirstColumn, uint16_t(at + 1));
  wr16(td + kTdColumnCount, uint16_t(count + 1));
  wr16(s.fixed.data() + kHdrColumnCount, uint16_t(total + 1));
  // A failure here comes after the column is stored and counted; create_table takes the counts
  // back through roll_back.
  if (key && !keys_create_empty(e, table, at)) return -1;
  return at;
}

int create_table(Engine& e, std::string_view name, const std::vector<ColumnSpec>& columns,
                 bool system) {
  Storage& s = e.storage;
  // Held until return, so that in multi-user mode the reload, the edits and the write are one step
  // to others who take the same lock.
  CatalogSection section(e);
  if (s.multi_user && reload_catalog(e) != 0) return -1;
  const int tables_before = table_count(s);
  const int columns_before = column_count(s);
  if (tables_before >= kMaxTables) {
    set_error(e, kMsgTooManyTables);
    return -1;
  }
  if (columns_before + int(columns.size()) > kMaxColumns) {
    set_error(e, kMsgTooManyColumns);
    return -1;
  }
  const int32_t key_end_before = key_end(s);
  int compcols = -1;
  const bool compcols_existed = find_table(e, "COMPCOLS", &compcols) != kTableMissing;
  std::vector<int32_t> compcols_rows;

  auto roll_back = [&] {
    // The rows recorded in a COMPCOLS that existed before; a COMPCOLS made by this call
    // goes with the table count.
    if (compcols_existed && !compcols_rows.empty()) {
      // Deleting rows may set an error of its own; the one that caused the roll back is what the
      // caller must see.
      const int pending = e.vm.pending_error;
      TableInfo ct = table_info_load(e, compcols);
      for (int32_t pos : compcols_rows) delete_row(e, false, pos, ct);
      e.vm.pending_error = pending;
    }
    // Lowering the counts is enough to drop the new entries, because the table was appended after
    // the existing ones and its columns after all existing columns.
    wr16(s.fixed.data() + kHdrTableCount, uint16_t(tables_before));
    wr16(s.fixed.data() + kHdrColumnCount, uint16_t(columns_before));
    if (!s.multi_user) wr32(s.fixed.data() + kHdrKeyEnd, uint32_t(key_end_before));
    return -1;
  };

  const int t = add_table(e, name, system);
  if (t < 0) return -1;
  std::vector<std::pair<int, const ColumnSpec*>> computed;
  for (const ColumnSpec& c : columns) {
    int type = c.type;
    if (!c.expression.empty()) {
      // add_column stops with a fatal error on type 0, so an untyped expression enters as 1,
      // stored as -1. compcols_record below still gets the 0 from the spec and settles the real
      // type.
      if (type == 0) type = 1;
      type = -std::abs(type);
    }
    const int col = add_column(e, t, c.name, type, c.length, c.key);
    if (col < 0) return roll_back();
    if (!c.expression.empty()) computed.emplace_back(col, &c);
  }
  // Expressions are recorded only after the last column is added, so each one meets the complete
  // table. The saved indexes still hold, since later columns went in behind them.
  for (const auto& [col, spec] : computed) {
    const int32_t pos = compcols_record(e, t, col, spec->type, spec->length, spec->expression);
    if (pos <= 0) return roll_back();
    compcols_rows.push_back(pos);
    // COMPCOLS may have been made by the first record.
    if (!compcols_existed) find_table(e, "COMPCOLS", &compcols);
  }
  // Only multi-user mode writes here; for a single user the change stays in memory until a later
  // save, at the latest the one in close_database.
  if (s.multi_user) write_catalog(e);
  return t;
}

}  // namespace zent
