// The VIEW command (define_view).
#include <algorithm>
#include <cstring>
#include <memory>

#include "console/message_display.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "expr/compiler/compiler.h"
#include "messages/messages.h"
#include "security/passwords.h"
#include "selection/views/views.h"
#include "selection/views/views_hooks.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/system_tables.h"
#include "storage/locks/command_locks.h"
#include "storage/locks/locks.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/views/view_catalog.h"
#include "storage/views/view_where.h"
#include "storage/views/views_internal.h"

namespace zent {

namespace {

constexpr int kNoDatabase = 93, kTooManyTables = 48, kNameInUse = 55, kViewTables = 739;
constexpr int kUnknownTable = 2038, kIsView = 24, kUnknownColumn = -18, kNotLinked = -19;
constexpr int kBadCondition = -16;

// A name as messages show it: at most 8 characters, trailing blanks off.
std::string shown(std::string_view name) {
  std::string n(name.substr(0, std::min<size_t>(name.size(), 8)));
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return n;
}

// Gives -1 so that a check can report and leave in one statement. With an empty name, message
// argument 1 keeps whatever it held.
int fail(Engine& e, int error, std::string_view name = {}) {
  if (!name.empty()) set_message_arg(e, shown(name), 1);
  set_error(e, error);
  return -1;
}

// The 0-based directory index of the column called `name` in table t, or -1.
int column_named(const Storage& s, int t, std::string_view name) {
  const uint8_t* td = table_def(s, t);
  // The table record counts columns from 1 and the directory from 0: a first column of 5 with a
  // count of 3 searches indexes 4, 5 and 6.
  const int first = td_first_column(td) - 1;
  for (int i = 0; i < td_column_count(td); ++i)
    if (catalog_name_equal(std::string_view(reinterpret_cast<const char*>(column_def(s, first + i) + kCdName), 8),
                           name))
      return first + i;
  return -1;
}

// The condition as the view will keep it: refused when the stored tokens would not compile
// to the very code of the text given, or would pass the stored limit.
bool stored_condition(Engine& e, std::string_view text, std::vector<std::string>& tokens) {
  std::vector<uint8_t> given(kWorkAreaSize), rebuilt(kWorkAreaSize);
  CompileInfo gi, ri;
  if (!expr_compile(e, kModeWhere, text, given.data(), given.size(), &gi)) {
    show_error_text(e, "The condition of the view does not compile");
    return false;
  }
  tokens = tokenize_condition(text);
  const std::string again = rebuild_condition(tokens);
  // The order of these tests matters: the second compile fills `ri`, and the sizes must be equal
  // before memcmp compares gi.size bytes of both buffers.
  if (view_where_size(tokens) > kMaxWhere || !expr_compile(e, kModeWhere, again, rebuilt.data(), rebuilt.size(), &ri) ||
      gi.size != ri.size || std::memcmp(given.data(), rebuilt.data(), gi.size) != 0) {
    set_error(e, kBadCondition);
    return false;
  }
  return true;
}

bool is_empty_password(const Engine& e, const uint8_t* stored) {
  return stored_is_no_password(password_key(e), stored);
}

// Appends one row to a table whose columns are all TEXT or NOTE, in column order.
bool append_text_row(Engine& e, int t, const std::vector<std::string_view>& values) {
  // The layout must have one column for each value; otherwise false comes back before anything is
  // written.
  const TableLayout l = table_layout(e, t);
  if (l.columns.size() != values.size()) return false;
  uint8_t row[kMaxRowLength + kNoteSlack];
  size_t len = row_init(l, row);
  for (size_t i = 0; i < values.size(); ++i) row_store_chars(e, l, i, row, len, values[i]);
  len = row_with_slack(l, row, len);
  // insert_row works on this loaded copy of the table's information, which goes back with
  // table_info_store only after the stream is closed.
  TableInfo info = table_info_load(e, t);
  AppendStream s;
  open_append(e, s, info);
  insert_row(e, info, s, row, len);
  close_append(e, s);
  table_info_store(e, info);
  return true;
}

// Runs with the command lock taken by define_view. The checks on names, condition, tables, columns
// and links come first, so a refusal there needs no undoing. Then the view's table and column
// entries are added, with roll_back on failure, and last come the rows describing the view and the
// saving of the catalog.
int define_view_locked(Engine& e, std::string_view view, const std::vector<std::string>& columns,
                       const std::vector<std::string>& tables, std::optional<std::string_view> condition) {
  Storage& s = e.storage;
  if (table_count(s) >= kMaxTables) return fail(e, kTooManyTables);
  if (find_table(e, view, nullptr) != kTableMissing) return fail(e, kNameInUse, view);
  if (tables.size() > size_t(kMaxViewTables)) return fail(e, kViewTables);
  if (tables.empty() || columns.empty()) {
    show_error_text(e, "A view needs at least one table and one column");
    return -1;
  }
  std::vector<std::string> tokens;
  // The condition ends at its first NUL, or at its full length when it has none. One that is empty
  // or starts with a NUL counts as no condition, and no ViewWhere row is written for it.
  const bool has_condition = condition && !condition->substr(0, condition->find('\0')).empty();
  if (has_condition && !stored_condition(e, condition->substr(0, condition->find('\0')), tokens)) return -1;

  std::vector<int> listed;
  for (const std::string& name : tables) {
    int t = -1;
    const int kind = find_table(e, name, &t);
    if (kind == kTableView) return fail(e, kIsView, name);
    if (kind != kTableFound) return fail(e, kUnknownTable, name);
    // Tables are compared by directory index, so the same table listed twice is refused even when
    // the two spellings differ in case.
    if (std::find(listed.begin(), listed.end(), t) != listed.end()) return fail(e, kNameInUse, name);
    if (!view_may_read(e, t)) return -1;
    listed.push_back(t);
  }
  for (size_t i = 0; i < columns.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (catalog_name_equal(columns[i], columns[j])) return fail(e, kNameInUse, columns[i]);

  // has[c][k]: view column c is a column of listed table k.
  std::vector<std::vector<int>> has(columns.size(), std::vector<int>(listed.size(), -1));
  for (size_t c = 0; c < columns.size(); ++c) {
    bool any = false;
    for (size_t k = 0; k < listed.size(); ++k) {
      has[c][k] = column_named(s, listed[k], columns[c]);
      any = any || has[c][k] >= 0;
    }
    if (!any) return fail(e, kUnknownColumn, columns[c]);
  }
  // Linking starts from the first listed table, and each pass adds one table that shares a view
  // column with a table already linked. With tables A, B, C, where A and C have column X and C and
  // B have Y, pass 1 links C through X and pass 2 links B through Y.
  std::vector<bool> linked(listed.size(), false);
  linked[0] = true;
  for (size_t pass = 1; pass < listed.size(); ++pass) {
    bool added = false;
    for (size_t c = 0; c < columns.size() && !added; ++c) {
      bool in_linked = false;
      for (size_t k = 0; k < listed.size(); ++k) in_linked = in_linked || (linked[k] && has[c][k] >= 0);
      if (!in_linked) continue;
      for (size_t k = 0; k < listed.size() && !added; ++k)
        if (!linked[k] && has[c][k] >= 0) linked[k] = added = true;
    }
    // A pass that adds nothing means no later pass could either, so the first table still
    // unlinked, in the order given, is named.
    if (!added) {
      for (size_t k = 0; k < listed.size(); ++k)
        if (!linked[k]) return fail(e, kNotLinked, tables[k]);
    }
  }

  // Both counts are taken before system_table and add_table run. Putting them back drops every
  // directory entry added since, because entries past the counts no longer belong to the catalog.
  const int tables_before = table_count(s), columns_before = column_count(s);
  auto roll_back = [&] {
    wr16(s.fixed.data() + kHdrTableCount, uint16_t(tables_before));
    wr16(s.fixed.data() + kHdrColumnCount, uint16_t(columns_before));
    return -1;
  };
  const int views = system_table(e, SystemTable::Views);
  if (views < 0) return roll_back();
  const int where = system_table(e, SystemTable::ViewWhere);
  if (where < 0) return roll_back();

  const int v = add_table(e, view, false);
  if (v < 0) return roll_back();
  // Each column as the first listed table (in catalog order) that has it defines it.
  std::vector<int> order(listed.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = int(k);
  // `order` holds positions in `listed`, sorted by directory index. For listed tables 7 and 3 it
  // becomes 1, 0, so a column found in both takes its type and length from table 3.
  std::sort(order.begin(), order.end(), [&](int a, int b) { return listed[size_t(a)] < listed[size_t(b)]; });
  for (size_t c = 0; c < columns.size(); ++c) {
    int from = -1;
    for (int k : order)
      if (from < 0 && has[c][size_t(k)] >= 0) from = has[c][size_t(k)];
    // `from` is not -1 here, since a column that no listed table has was refused earlier.
    const uint8_t* cd = column_def(s, from);
    if (add_column(e, v, columns[c], cd_type(cd), cd_length(cd), false) < 0) return roll_back();
  }
  uint8_t* vd = table_def(s, v);
  // A view of one table takes over that table's row size and the place of each column, so its
  // column definitions fit the table's own rows even when it lists fewer columns or another order.
  if (listed.size() == 1) {
    const uint8_t* td = table_def(s, listed[0]);
    wr16(vd + kTdRowSize, uint16_t(td_row_size(td)));
    for (size_t c = 0; c < columns.size(); ++c)
      wr16(column_def(s, td_first_column(vd) - 1 + int(c)) + kCdPlace, uint16_t(cd_place(column_def(s, has[c][0]))));
  }
  // For each of the two passwords, the first listed table that has one supplies it. When none has,
  // the field of the last listed table is copied.
  for (uint32_t field : {kTdReadPassword, kTdModifyPassword}) {
    const uint8_t* from = table_def(s, listed.back()) + field;
    for (int t : listed)
      if (!is_empty_password(e, table_def(s, t) + field)) {
        from = table_def(s, t) + field;
        break;
      }
    std::memmove(vd + field, from, 8);
  }
  wr32(vd + kTdRowCount, uint32_t(kViewRowCount));

  if (has_condition) {
    const std::vector<uint8_t> note = encode_view_where(tokens);
    append_text_row(e, where, {view, std::string_view(reinterpret_cast<const char*>(note.data()), note.size())});
  }
  // One row for each pair of view column and table having it: columns A and B over T1 (A, B) and
  // T2 (B) give the rows A T1, B T1 and B T2.
  for (size_t c = 0; c < columns.size(); ++c)
    for (size_t k = 0; k < listed.size(); ++k)
      if (has[c][k] >= 0) append_text_row(e, views, {view, columns[c], tables[k]});
  // In multi-user mode save_catalog stops before the directories, so write_catalog must follow to
  // put the new entries on disk.
  save_catalog(e);
  if (s.multi_user) write_catalog(e);
  return 0;
}

}  // namespace

int define_view(Engine& e, std::string_view name, const std::vector<std::string>& columns,
                const std::vector<std::string>& tables, std::optional<std::string_view> condition) {
  // This test comes before the lock is asked for, as there is no database to lock.
  if (!e.storage.open) return fail(e, kNoDatabase);
  // A lock the caller holds (a definition block's) stays for the caller to give back.
  const bool held = e.storage.db_lock != kDbUnlocked;
  if (command_lock_start(e, kLockView) != 0) return -1;
  const int r = define_view_locked(e, name, columns, tables, condition);
  // Reached after a failed definition too, so a lock taken here is given back on both outcomes.
  if (!held) end_command(e);
  return r;
}

}  // namespace zent
