// Reading and writing the rows of COMPCOLS.
#include <cstring>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/computed/computed_internal.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"

namespace zent {

namespace {

// In the order of the table's columns, since the values index TableLayout::columns; the last one
// is the number of columns.
enum CompcolsColumn : size_t { kExpRel, kExpAtt, kExpTyp, kExpPol, kExpTbl, kExpAlg, kCompcolsColumns };

int compcols_index(const Engine& e) {
  int t = -1;
  return find_table(e, "COMPCOLS", &t) == kTableCompcols ? t : -1;
}

// The layout must be COMPCOLS' own: six columns of the expected types.
bool layout_sound(const TableLayout& l) {
  // 3 is TEXT, 1 INTEGER and 8 NOTE, in the order of the enum above.
  static const int types[kCompcolsColumns] = {3, 3, 1, 8, 8, 8};
  if (l.columns.size() != kCompcolsColumns) return false;
  for (size_t i = 0; i < kCompcolsColumns; ++i)
    if (l.columns[i].type != types[i]) return false;
  return true;
}

// A null value gives an empty string. Trailing blanks and zero bytes both go, so padded fields
// compare as plain names.
std::string text_of(const ColumnData& d, size_t length) {
  if (d.null || !d.data) return {};
  std::string s(reinterpret_cast<const char*>(d.data), std::min(d.size, length));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The bytes a note is counted at in a row: at least 4, otherwise rounded up to even. Sizes 0 and 3
// give 4, 5 gives 6 and 8 stays 8.
size_t note_room(size_t n) { return n < 4 ? 4 : (n + 1) & ~size_t(1); }

}  // namespace

// A COMPCOLS with an unexpected layout gives no rows, just like a missing one.
std::vector<CompcolsRow> read_compcols(Engine& e) {
  std::vector<CompcolsRow> rows;
  const int t = compcols_index(e);
  if (t < 0) return rows;
  const TableLayout l = table_layout(e, t);
  if (!layout_sound(l)) return rows;
  const TableInfo info = table_info_load(e, t);
  auto c = std::make_unique<RowCursor>();
  scan_open(e, *c, info);
  uint8_t data[kMaxRowLength];
  while (scan_next(e, *c) == 1) {
    const size_t len = std::min<size_t>(c->length, kMaxRowLength);
    std::memcpy(data, c->record + kRowHeaderSize, len);
    const size_t used = row_used_length(l, data, len);
    CompcolsRow r;
    r.pos = c->current;
    r.table = text_of(row_column(l, kExpRel, data, used), 8);
    r.column = text_of(row_column(l, kExpAtt, data, used), 8);
    const ColumnData typ = row_column(l, kExpTyp, data, used);
    r.type = typ.null || !typ.data ? 0 : rd32s(typ.data);
    const ColumnData tbl = row_column(l, kExpTbl, data, used);
    const ColumnData alg = row_column(l, kExpAlg, data, used);
    // EXPTBL is decoded first because EXPALG's references are checked against its names. A row
    // that fails is still listed with its position and names, so it can be found and deleted, but
    // its expression must not be used.
    r.readable = !tbl.null && !alg.null && decode_exptbl(tbl.data, tbl.size, r.expr) &&
                 decode_expalg(alg.data, alg.size, r.expr);
    rows.push_back(std::move(r));
  }
  return rows;
}

// The result points into `rows` and is valid only as long as that vector lives unchanged.
const CompcolsRow* find_compcols_row(const std::vector<CompcolsRow>& rows, std::string_view table,
                                     std::string_view column) {
  for (const CompcolsRow& r : rows)
    if (catalog_name_equal(r.table, table) && catalog_name_equal(r.column, column)) return &r;
  return nullptr;
}

bool computed_expression(const std::vector<CompcolsRow>& rows, std::string_view table,
                         std::string_view column, std::string& text) {
  const CompcolsRow* r = find_compcols_row(rows, table, column);
  // On false `text` is left as the caller passed it.
  if (!r || !r->readable) return false;
  text = r->expr.text();
  return true;
}

// The position returned can differ from `pos`, so callers should go on with the result and not
// with the position they passed in.
int32_t write_compcols_row(Engine& e, int32_t pos, std::string_view table, std::string_view column,
                           int type, const StoredExpression& x) {
  const int t = compcols_index(e);
  if (t < 0) {
    set_error(e, kMsgNoViews);
    return 0;
  }
  const TableLayout l = table_layout(e, t);
  if (!layout_sound(l)) {
    set_error(e, kMsgRowTooLong);
    return 0;
  }
  const std::vector<uint8_t> pol = encode_exppol(), tbl = encode_exptbl(x), alg = encode_expalg(x);
  // Checked before anything is stored, because the row is built in a buffer of fixed size. The
  // notes count with their rounded room: an expression with one name has an EXPTBL of 2 + 14 = 16
  // bytes.
  if (l.fixed_size + note_room(pol.size()) + note_room(tbl.size()) + note_room(alg.size()) > size_t(kMaxRowLength)) {
    set_error(e, kMsgRowTooLong);
    return 0;
  }
  uint8_t row[kMaxRowLength + kNoteSlack];
  size_t len = row_init(l, row);
  row_store_chars(e, l, kExpRel, row, len, table);
  row_store_chars(e, l, kExpAtt, row, len, column);
  // Written straight at the column's offset, while the texts and notes go through row_store_chars,
  // which also receives the running length.
  wr32(row + l.columns[kExpTyp].offset, uint32_t(type));
  auto chars = [](const std::vector<uint8_t>& v) {
    return std::string_view(reinterpret_cast<const char*>(v.data()), v.size());
  };
  row_store_chars(e, l, kExpPol, row, len, chars(pol));
  row_store_chars(e, l, kExpTbl, row, len, chars(tbl));
  row_store_chars(e, l, kExpAlg, row, len, chars(alg));
  len = row_with_slack(l, row, len);

  TableInfo info = table_info_load(e, t);
  AppendStream s;
  open_append(e, s, info);
  int32_t at = pos;
  if (pos > 0) {
    // A rewrite that does not succeed sets `at` to 0, the same state as a new row, and the insert
    // below takes over.
    if (rewrite_row(e, nullptr, pos, row, len, info, s) != 1) at = 0;
  }
  if (at == 0) at = insert_row(e, info, s, row, len);
  close_append(e, s);
  // The stream and the row calls all work on this one `info`, so it is stored last, after the
  // stream is closed.
  table_info_store(e, info);
  return at;
}

}  // namespace zent
