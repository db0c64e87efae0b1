// Defining computed columns (redefine_column) and the definition statements' use of it.
#include <algorithm>
#include <cstring>
#include <memory>

#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "expr/compiler/compiler.h"
#include "messages/messages.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_hooks.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/system_tables.h"
#include "storage/computed/computed.h"
#include "storage/computed/computed_internal.h"
#include "storage/definitions/definitions.h"
#include "storage/definitions/definitions_hooks.h"
#include "storage/keys/key_hooks.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/rows/rows_source.h"
#include "values/conversions.h"
#include "values/temp_area.h"

namespace zent {

namespace {

// Type codes as type_name indexes them; a computed column carries its code negated in the catalog,
// so -3 is a computed TEXT.
constexpr int kText = 3, kReal = 2, kDouble = 7, kNote = 8;

// The catalog as a failed definition must leave it.
struct CatalogSnapshot {
  std::array<uint8_t, kHeaderSize> header{};
  std::vector<uint8_t> tables, columns;

  explicit CatalogSnapshot(const Storage& s)
      : tables(s.tables), columns(s.columns) {
    std::memcpy(header.data(), s.fixed.data(), kHeaderSize);
  }
  // The space counters stay: what was written in the meantime keeps its room.
  void restore(Storage& s) const {
    // The eight bytes at kHdrDataEnd are lifted out first, because copying the whole header back
    // would put the old counters over the present ones.
    uint8_t ends[8];
    std::memcpy(ends, s.fixed.data() + kHdrDataEnd, 8);
    std::memcpy(s.fixed.data(), header.data(), kHeaderSize);
    std::memcpy(s.fixed.data() + kHdrDataEnd, ends, 8);
    s.tables = tables;
    s.columns = columns;
  }
};

int fail(Engine& e, int error) {
  set_error(e, error);
  return -1;
}

// Counts the computed columns of a table, recognised by their negative type. `except` is a 0-based
// catalog index: the column being redefined is left out, so redefining one that is already
// computed does not use up a second place under the limit.
int computed_count(const Storage& s, const uint8_t* td, int except) {
  int n = 0;
  const int first = td_first_column(td) - 1;
  for (int i = 0; i < td_column_count(td); ++i)
    if (first + i != except && cd_type(column_def(s, first + i)) < 0) ++n;
  return n;
}

// The 1-based position of the column of that name in table t, 0 when none.
int position_in_table(const Storage& s, int t, std::string_view name) {
  const uint8_t* td = table_def(s, t);
  const int first = td_first_column(td) - 1;
  for (int i = 0; i < td_column_count(td); ++i)
    if (catalog_name_equal(std::string_view(reinterpret_cast<const char*>(column_def(s, first + i) + kCdName), 8), name))
      return i + 1;
  return 0;
}

// Places of the table's columns laid out again in column order, and its row size (step 4 of
// a redefinition). False with error 49 when a row would pass 4096 bytes.
bool relayout(Engine& e, int t, int old_fixed, int old_row_size) {
  // Writes the places before it knows whether the row fits, so after false the caller has to put
  // the catalog back, as redefine_column does from its snapshot.
  Storage& s = e.storage;
  uint8_t* td = table_def(s, t);
  const int first = td_first_column(td) - 1;
  int fixed = 0, notes = 0;
  for (int i = 0; i < td_column_count(td); ++i) {
    uint8_t* cd = column_def(s, first + i);
    // A place is a 1-based count of 16-bit words: columns 4 and 8 bytes wide get places 1 and 3,
    // and the fixed part ends at 12 bytes, or 6 words.
    wr16(cd + kCdPlace, uint16_t(fixed / 2 + 1));
    fixed += column_width(cd_type(cd), cd_length(cd));
    if (cd_data_type(cd) == kNote) ++notes;
  }
  int row_size = notes ? kNoteRowSizeBase + notes : fixed / 2;
  // A table whose row size was one word more than its columns needed keeps that extra word. With
  // old columns of 12 bytes and an old size of 7, new columns of 20 bytes give 11 instead of 10.
  if (!notes && old_row_size <= kNoteRowSizeBase && old_row_size == old_fixed / 2 + 1 && row_size < 2047)
    row_size += 1;
  // Every note adds 4 bytes to its fixed width here, the least room note_room grants a note when a
  // COMPCOLS row is measured.
  if (fixed + 4 * notes > kMaxRowLength || (!notes && row_size > kNoteRowSizeBase)) {
    set_error(e, kMsgRowTooLong);
    return false;
  }
  wr16(td + kTdRowSize, uint16_t(row_size));
  return true;
}

// Takes the positive code: a negated, computed type falls outside 1 to 8 and comes out as "?".
const char* type_name(int type) {
  static const char* const names[] = {"?", "INTEGER", "REAL", "TEXT", "DATE", "TIME", "CURRENCY", "DOUBLE", "NOTE"};
  return type >= 1 && type <= 8 ? names[type] : "?";
}

}  // namespace

int not_assignable(Engine& e, int type) {
  set_message_arg(e, type_name(type), 1);
  set_error(e, kMsgCannotStore);
  return -1;
}

// TEXT and NOTE take a result of any data type. DOUBLE is treated as REAL only when the target is
// REAL; for other targets assign_rule is asked about DOUBLE itself.
bool result_assignable(int16_t from, int to) {
  if (!is_data_type(from)) return false;
  if (to == kText || to == kNote) return true;
  return assign_rule(from == kDouble && to == kReal ? int16_t(kReal) : from, int16_t(to)) != AssignRule::Error;
}

// Changes the definition of one column in place and returns 0, or -1 on failure. `table` and
// `column` are 0-based catalog indexes. A type of 0 keeps the present type or, with an expression,
// takes the type of its result; a length of 0 picks a default. A key_action of 1 gives the column
// an empty key if it has none, 0 removes the key, and other values leave it alone.
int redefine_column(Engine& e, int table, int column, std::optional<std::string_view> name, int type,
                    int length, std::optional<std::string_view> expression, int key_action) {
  Storage& s = e.storage;
  if (!s.open) return fail(e, kMsgNoDatabase);
  // Has to come before the first change to the definition. Besides serving restore, it holds the
  // old column name, which the COMPCOLS lookup further down needs once the new name is written.
  const CatalogSnapshot before(s);
  uint8_t* td = table_def(s, table);
  uint8_t* cd = column_def(s, column);
  // The old width is summed before the type and length change, since relayout compares it with the
  // old row size.
  int old_fixed = 0;
  {
    const int first = td_first_column(td) - 1;
    for (int i = 0; i < td_column_count(td); ++i) {
      const uint8_t* c = column_def(s, first + i);
      old_fixed += column_width(cd_type(c), cd_length(c));
    }
  }
  const int old_row_size = td_row_size(td);
  const std::string table_name = catalog_name_text(td + kTdName);

  if (name) catalog_name_field(*name, cd + kCdName);
  const bool was_computed = cd_type(cd) < 0;
  int new_type = type ? type : cd_data_type(cd);
  // An explicit length wins. A new type without a length starts at 8 for TEXT and 1 for the rest;
  // with neither given, the old length stays.
  int new_length = length ? length : (type ? (type == kText ? 8 : 1) : cd_length(cd));

  StoredExpression stored;
  int result_type = 0;
  if (expression) {
    if (type == kNote) return fail(e, kMsgComputedNote);
    if (computed_count(s, td, column) >= kMaxComputedColumns) return fail(e, kMsgTooManyColumns);
    std::vector<uint8_t> work(kWorkAreaSize);
    NameList names;
    CompileInfo info;
    info.names = &names;
    if (!expr_compile_value(e, *expression, work.data(), work.size(), &info)) {
      show_error_text(e, "The expression of column " + catalog_name_text(cd + kCdName) + " does not compile");
      return -1;
    }
    // The text ends at the first zero byte; without one, find gives npos and substr keeps it
    // whole.
    const std::string_view text = expression->substr(0, expression->find('\0'));
    // The lookup yields 0 for a name that is no column of this table, and translate_expression
    // then leaves that name in the text.
    stored = translate_expression(text, names, [&](std::string_view n) { return position_in_table(s, table, n); });

    // Its type: the expression evaluated once on an empty row of the table.
    TableRow row(e, table);
    uint8_t empty[kMaxRowLength + kNoteSlack];
    const size_t len = row_init(row.layout(), empty);
    row.set_row(empty, len);
    const TempMark mark = temp_mark(e);
    const ValueRef v = run_computed(e, work.data(), row);
    if (!v) {
      temp_reset(e, mark);
      // An error raised by the evaluation itself is kept; the general one is set only when nothing
      // is pending.
      if (e.vm.pending_error == 0) set_error(e, kMsgSelectionFailed);
      return -1;
    }
    // The type is read before temp_reset, because the value may lie in the temporary area that the
    // reset gives up.
    result_type = value_type(v);
    temp_reset(e, mark);
    if (type && !result_assignable(int16_t(result_type), type)) return not_assignable(e, type);
    if (!type) {
      if (!is_data_type(int16_t(result_type))) return not_assignable(e, 1);
      new_type = result_type == kDouble ? kReal : result_type;
      if (new_type == kNote) return fail(e, kMsgComputedNote);
      new_length = length ? length : (new_type == kText ? 8 : 1);
    }
    // From here result_type is what the COMPCOLS row records, which can differ from the column's
    // type: an INTEGER expression in a column declared TEXT gives type -3 in the catalog and 1 in
    // the row.
    if (result_type == kDouble) result_type = kReal;
    if (!is_data_type(int16_t(result_type))) result_type = new_type;
  }
  if (new_type != kText) new_length = 1;
  if (new_length < 1 || new_length > kMaxTextLength) {
    before.restore(s);
    return fail(e, kMsgRowTooLong);
  }
  // A column that was computed stays so when no new expression comes; its COMPCOLS row is then not
  // rewritten here.
  const bool computed = expression.has_value() || was_computed;
  wr16(cd + kCdType, uint16_t(int16_t(computed ? -new_type : new_type)));
  wr16(cd + kCdLength, uint16_t(new_length));
  // The table counts as empty from here on. Rows laid out by the old places and widths could not
  // be read with the new definition.
  wr32(td + kTdRowCount, 0);
  wr32(td + kTdFirstRow, 0);
  wr32(td + kTdLastRow, 0);
  if (!relayout(e, table, old_fixed, old_row_size)) {
    before.restore(s);
    return -1;
  }

  if (expression) {
    if (system_table(e, SystemTable::Compcols) < 0) {
      before.restore(s);
      return -1;
    }
    const std::vector<CompcolsRow> rows = read_compcols(e);
    const CompcolsRow* old = find_compcols_row(rows, table_name, catalog_name_text(cd + kCdName));
    // After a rename the row still stands under the old name, so it is looked up by the name in
    // the snapshot and rewritten at its position. Otherwise a second row would be appended beside
    // it.
    if (!old && name) old = find_compcols_row(rows, table_name, catalog_name_text(before.columns.data() +
                                                                                 size_t(column) * kColumnDefSize));
    if (write_compcols_row(e, old ? old->pos : 0, table_name, catalog_name_text(cd + kCdName), result_type,
                           stored) <= 0) {
      before.restore(s);
      return -1;
    }
  }

  if (key_action == 1 && cd_key(cd) == 0) {
    if (!keys_create_empty(e, table, column)) return -1;
  } else if (key_action == 0) {
    set_column_key(e, column, 0);
  }
  return 0;
}

// ---- the catalog's and the definition statements' calls -------------------------------

int32_t compcols_record(Engine& e, int table, int column, int type, int length, std::string_view expression) {
  // Key action 2 leaves the key as it is. redefine_column returns only a status, so the rows are
  // read again to find the position; 0 means failure.
  if (redefine_column(e, table, column, std::nullopt, type, type ? length : 0, expression, 2) != 0) return 0;
  const std::vector<CompcolsRow> rows = read_compcols(e);
  const CompcolsRow* r = find_compcols_row(rows, catalog_name_text(table_def(e.storage, table) + kTdName),
                                           catalog_name_text(column_def(e.storage, column) + kCdName));
  return r ? r->pos : 0;
}

bool definition_computed_column(Engine& e, ColumnSpec& spec, int existing_column) {
  if (existing_column < 0) return true;  // typed from its expression when its table is made
  Storage& s = e.storage;
  int table = -1;
  for (int t = 0; t < table_count(s); ++t) {
    const uint8_t* td = table_def(s, t);
    const int first = td_first_column(td) - 1;
    // A table owns a contiguous run of column indexes: with first = 5 and three columns, it holds
    // 5, 6 and 7.
    if (existing_column >= first && existing_column < first + td_column_count(td)) table = t;
  }
  if (table < 0) return false;
  spec.expression = computed_text(e, table, existing_column);
  // An empty text is taken as a failed read, so the definition stops here and does not go on
  // without an expression.
  if (spec.expression.empty()) {
    show_error_text(e, "The expression of column " + spec.name + " cannot be read");
    return false;
  }
  return true;
}

}  // namespace zent
