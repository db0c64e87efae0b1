/*
 * Opens a selection of rows from a table or view and delivers them one by one. open_selection
 * tries the ways of reading in a fixed order: nothing to read, the last row, a walk along a key, a
 * gathering through a key, a sort, and last a plain walk of the row chain; views branch off first.
 * Gathering and sorting test the condition while opening and store positions, whereas the chain
 * walk and an unsorted view test it row by row in selection_next. selection_next and
 * selection_restart switch on the path that open_selection left in the Selection.
 */
#include "selection/selection.h"

#include <algorithm>
#include <cstring>

#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "expr/conditions/cond_compare.h"
#include "messages/messages.h"
#include "platform/bytes.h"
#include "selection/select_hooks.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/rows/rows_format.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/temp_area.h"
#include "values/variables.h"

namespace zent {

namespace {

constexpr uint8_t kEq = 0x72, kIsNull = 0x71, kBetween = 0xEE;
constexpr uint8_t kPushRelative = 0x64, kPushAbsolute = 0x65, kToExpected = 0xAE, kVariable = 0xC2;
constexpr uint8_t kNull = 0xD6, kFetchRow1 = 0xA0;
constexpr int kSampleRows = 32;

void warn_empty(Engine& e) { show_warning(e, kMsgSelectionFailed, "-WARNING- No rows satisfy the WHERE clause"); }

const ColumnLayout* layout_column(const TableLayout& l, int column) {
  for (const ColumnLayout& c : l.columns)
    if (c.column == column) return &c;
  return nullptr;
}

// ---- choosing a key -----------------------------------------------------------------------

// A key term that the key can answer: the key values to look up, or a range.
struct KeyChoice {
  int term = -1;
  int column = -1;
  ColumnLayout layout;
  bool range = false;
  // Holds one key value, or two when a REAL or DOUBLE column is compared with zero; a row matches
  // when its key value equals either of them.
  std::vector<KeyValue> keys;  // = and IS NULL
  KeyValue lo = 0, hi = 0;     // BETWEEN, both included
};

// The constant pushed at pc (a push of the code's own constant), or nullptr.
const uint8_t* code_constant(const CondView& v, uint32_t origin, uint32_t pc) {
  const uint8_t* code = v.code;
  const uint32_t size = v.code_size;
  if (pc + 3 > size || (code[pc] != kPushRelative && code[pc] != kPushAbsolute)) return nullptr;
  const uint16_t w = rd16(code + pc + 1);
  // A relative operand is added to origin modulo 65536: origin 0x0100 and operand 0xFFF0 give
  // offset 0x00F0. An absolute one is the offset itself.
  const uint32_t at = code[pc] == kPushRelative ? uint16_t(origin + w) : w;
  if (at < 2 || at > size) return nullptr;
  const uint8_t* p = code + at;
  const int16_t type = value_type(p);
  size_t need = fixed_width(type);
  // A text carries its length in 2 bytes, which are read only when both lie inside the code. An
  // offset equal to size passes the test above but is refused below, since no bytes remain for the
  // value.
  if (is_text_type(type)) need = size - at < 2 ? 2 : 2 + size_t(text_length(p));
  if (need == 0 || need > size - at) return nullptr;
  return p;
}

// The right-hand value of a term, evaluated without a row and converted to `type`; nullptr
// when it needs a row, does not convert or reports an error.
ValueRef right_value(Engine& e, const CondView& v, const CodeSpan& span, int16_t type) {
  const uint8_t* code = v.code;
  if (span.end <= span.begin || span.end > v.code_size) return nullptr;
  if (span.end - span.begin == 1 && code[span.begin] == kNull) return null_of(e, type);
  const uint8_t* c = code_constant(v, span.origin, span.begin);
  if (!c) return nullptr;
  // Only a bare 3-byte push, or one followed by a single opcode, is recognized. A span of 2 bytes
  // makes this unsigned difference wrap to a huge value, so no form below matches and the result
  // is nullptr.
  const uint32_t rest = span.end - span.begin - 3;
  const uint8_t tail = rest == 1 ? code[span.begin + 3] : 0;
  // The evaluation is only a trial: an error it raises is taken back below, the term is left to
  // the row-by-row test, and the earlier pending error stays.
  const int pending = e.vm.pending_error;
  ValueRef out = nullptr;
  if (rest == 0 || tail == kToExpected) {
    if (!is_text_type(value_type(c))) return nullptr;
    out = convert_text_value(e, const_cast<uint8_t*>(c), type);
  } else if (tail == kVariable && value_type(c) == T_TEXT) {
    const ValueRef var = var_find(e, text_view(c));
    if (!var) return nullptr;
    if (value_type(var) == type || (is_text_type(value_type(var)) && is_text_type(type))) out = var;
    else if (is_text_type(value_type(var))) out = text_to_value(e, text_view(var), type);
  }
  if (e.vm.pending_error != pending) {
    e.vm.pending_error = pending;
    return nullptr;
  }
  if (!out) return nullptr;
  const int16_t got = value_type(out);
  if (!(got == type || (is_text_type(got) && is_text_type(type)))) return nullptr;
  return out;
}

bool has_pattern(Engine& e, ValueRef v) {
  if (!is_text_type(value_type(v)) || is_null(v)) return false;
  const PatternChars pc = pattern_chars(e);
  // A pattern character of 0 is switched off and matches nothing.
  for (char ch : text_view(v))
    if ((pc.single && ch == pc.single) || (pc.many && ch == pc.many)) return true;
  return false;
}

bool is_zero(ValueRef v, int16_t type) {
  // The mask drops the sign bit, so 0x80000000 (-0) and 0 both count as zero; a DOUBLE has its
  // sign in the upper word at v + 4.
  if (type == T_REAL) return (rd32(v) & 0x7FFFFFFFu) == 0;
  if (type == T_DOUBLE) return rd32(v) == 0 && (rd32(v + 4) & 0x7FFFFFFFu) == 0;
  return false;
}

// Whether term `i` of the condition can use a key of the table, and how.
bool usable_term(Engine& e, const CondRun& run, int table, int i, KeyChoice& out) {
  // A key may offer rows that fail the condition, because gather_test tests each one again, but it
  // must not miss a row that passes. The refusals below follow from that rule.
  const KeyTerm& t = run.key_terms[size_t(i)];
  int column = -1;
  if (find_column(e, t.column, table, &column) != 1) return false;
  if (cd_key(column_def(e.storage, column)) <= 0) return false;
  const TableLayout l = table_layout(e, table);
  const ColumnLayout* c = layout_column(l, column);
  if (!c) return false;
  const int16_t type = int16_t(c->type);
  // With a tolerance, values near the wanted one also match, while a key lookup finds just the
  // exact value.
  if ((type == T_REAL || type == T_DOUBLE || type == T_CURRENCY) && !e.values.tolerance_zero) return false;
  if (type == T_NOTE) return false;
  // A fetch that reads a null as zero matches rows the null key does not hold.
  if (t.fetch == kFetchRow1 && e.values.null_as_zero) return false;
  out = KeyChoice{};
  out.term = i;
  out.column = column;
  out.layout = *c;
  // The converted values are temporary; only their key values are copied into out, so the area can
  // be reset before returning.
  const TempMark mark = temp_mark(e);
  bool ok = true;
  if (t.op == kIsNull) {
    out.keys.push_back(kKeyNull);
  } else if (t.op == kEq) {
    const ValueRef v = right_value(e, run.view, t.right[0], type);
    // A text with a SINGLE or MANY character is a pattern: no one key value finds its rows.
    if (!v || has_pattern(e, v)) {
      ok = false;
    } else {
      out.keys.push_back(value_key_value(v));
      // +0 and -0 are equal numbers with two key values.
      if (is_zero(v, type)) {
        uint8_t neg[8] = {};
        std::memcpy(neg, v, type == T_REAL ? 4 : 8);
        // Flipping the top bit of the last byte turns +0 into -0 and back: a REAL 00 00 00 00
        // becomes 00 00 00 80. Whichever sign was asked for, both are looked up.
        neg[type == T_REAL ? 3 : 7] ^= 0x80;
        out.keys.push_back(key_value(neg, type, 0));
      }
    }
  } else if (t.op == kBetween) {
    // TEXT keys order bytes as signed, text conditions do not: no range of a TEXT key.
    if (type != T_INTEGER && type != T_REAL && type != T_DATE && type != T_TIME) {
      ok = false;
    } else {
      const ValueRef lo = right_value(e, run.view, t.right[0], type);
      const ValueRef hi = lo ? right_value(e, run.view, t.right[1], type) : nullptr;
      if (!lo || !hi || is_null(lo) || is_null(hi)) {
        ok = false;
      } else {
        out.range = true;
        out.lo = value_key_value(lo);
        out.hi = value_key_value(hi);
        // BETWEEN 0 AND 5 starts at 0x80000000 so that rows holding -0 are found, and BETWEEN -5
        // AND -0 ends at 0 so that rows holding +0 are.
        if (type == T_REAL) {
          if (out.lo == 0) out.lo = 0x80000000u;  // -0 is not below +0 as a number
          if (out.hi == 0x80000000u) out.hi = 0;
        }
      }
    }
  } else {
    ok = false;  // EQA: the right side is a column of the row
  }
  temp_reset(e, mark);
  return ok;
}

// Judges a sampled row by its key value alone, not by the whole condition; a row that yields no
// key value counts as no match.
bool sample_matches(Engine& e, const KeyChoice& k, const uint8_t* row, size_t len) {
  KeyValue kv;
  if (!column_key_value(k.layout, row, len, &kv)) return false;
  if (k.range) return key_compare(k.layout.type, k.lo, kv) <= 0 && key_compare(k.layout.type, kv, k.hi) <= 0;
  for (KeyValue want : k.keys)
    if (kv == want) return true;
  return false;
}

// Among several usable terms the one that matches fewest rows of a sample (the first rows
// and the last live row); on equal counts the one recorded first.
int choose_key(Engine& e, const TableInfo& t, const std::vector<KeyChoice>& choices) {
  if (choices.size() == 1) return 0;
  std::vector<int> hits(choices.size(), 0);
  std::vector<uint8_t> buf(kRecordBufferSize);
  auto count = [&](const uint8_t* rec) {
    for (size_t i = 0; i < choices.size(); ++i)
      if (sample_matches(e, choices[i], rec + kRowHeaderSize, size_t(rec_length(rec)))) ++hits[i];
  };
  int32_t pos = t.first_row;
  int32_t last_seen = 0;
  for (int n = 0; n < kSampleRows && pos > 0; ++n) {
    if (next_live_row(e, t, pos, buf.data()) != 1) break;
    count(buf.data());
    last_seen = pos;
    // The walk also ends when the next field is not above the current position, which covers a 0
    // there and keeps a chain that turns back from looping.
    if (pos == t.last_row || rec_next(buf.data()) <= pos) break;
    pos = rec_next(buf.data());
  }
  // The last live row, following the previous fields back.
  for (int32_t p = t.last_row; p > last_seen && p > 0;) {
    const int k = read_row(e, p, kRecordBufferSize, buf.data());
    if (k == kRecordLive) {
      count(buf.data());
      break;
    }
    const int32_t prev = rec_previous(buf.data());
    if (prev >= p) break;
    p = prev;
  }
  size_t best = 0;
  // Strictly fewer hits are needed to displace an earlier term: counts 5, 2, 2 choose index 1.
  for (size_t i = 1; i < choices.size(); ++i)
    if (hits[i] < hits[best]) best = i;
  return int(best);
}

// ---- reading rows -------------------------------------------------------------------------

// The row of a listed position: skips rows deleted since, follows forwarding. 1 live, 0 not,
// -1 a position outside the file (the selection ends with an error).
int listed_row(Engine& e, Selection& s, int32_t pos) {
  // Positions count from 1, and the whole row header must lie before the end of the data.
  if (pos < 1 || int64_t(pos) - 1 + kRowHeaderSize > data_end(e.storage)) {
    s.failed = true;
    if (e.vm.pending_error == 0) set_error(e, kMsgSelectionFailed);
    return -1;
  }
  size_t len = 0;
  // Copies count only while the stamp taken by start_cache equals the row change counter. A
  // position missing from them falls through to the window and then the file.
  if (s.cache.on && s.cache.stamp == e.storage.row_changes) {
    const auto it = s.cache.find(pos);
    if (it) {
      s.current = pos;
      s.data = s.cache.bytes.data() + it->at;
      s.length = it->len;
      return 1;
    }
  } else if (s.cache.on) {
    s.cache.clear();  // a row changed: the copies may be out of date
  }
  if (const uint8_t* w = change_window_row(e, pos, &len)) {
    s.current = pos;
    s.data = w;
    s.length = len;
    return 1;
  }
  if (read_row_at(e, pos, s.buf.data()) != kRecordLive) return 0;
  s.current = pos;
  s.data = s.buf.data() + kRowHeaderSize;
  s.length = size_t(rec_length(s.buf.data()));
  return 1;
}

// The scan test of a chain walk: the limit before each row, then the condition.
int chain_test(Engine& e, void* ctx, const TableInfo&, int32_t pos, const uint8_t* data, size_t len) {
  auto& s = *static_cast<Selection*>(ctx);
  if (!s.cond) return 1;
  // This -1 ends the scan as a normal end, since failed stays false; a negative result of the
  // condition sets failed, which sort_chain and selection_next report as an error.
  if (s.cond->limit == 0) return -1;
  const int r = cond_run_test(e, *s.cond, pos, data, len);
  if (r < 0) s.failed = true;
  return r;
}

// Tests a gathered row; 1 it is selected.
int gather_test(Engine& e, Selection& s, int32_t pos, const uint8_t* data, size_t len) {
  if (!s.cond) return 1;
  const int r = cond_run_test(e, *s.cond, pos, data, len);
  if (r < 0) s.failed = true;
  return r;
}

bool limit_reached(const Selection& s) { return s.cond && s.cond->limit == 0; }

// Feeds a selected row to the sort or the position list.
void keep_row(Engine& e, Selection& s, int32_t pos, const uint8_t* data, size_t len) {
  RowCache& c = s.cache;
  if (c.on) {
    // A row that would exceed the budget drops the copies altogether; its position is still kept
    // below, so the row can be read by position later.
    if (c.bytes.size() + len > e.select.row_cache_memory) {
      c.clear();
    } else {
      // Rows from a key can arrive out of position order; sorted then tells end_cache to order the
      // index.
      if (!c.index.empty() && c.index.back().pos >= pos) c.sorted = false;
      c.index.push_back(RowCache::Entry{pos, uint32_t(c.bytes.size()), uint32_t(len)});
      c.bytes.insert(c.bytes.end(), data, data + len);
    }
  }
  if (s.sorter) record_build(*s.spec, pos, data, len, s.sorter->add());
  else s.positions.add(e, pos);
}

int gather_through_key(Engine& e, Selection& s, const KeyChoice& k) {
  auto visit = [&](int32_t pos) -> bool {
    // A key entry whose row is no longer live is passed over without ending the gathering.
    if (read_row_at(e, pos, s.buf.data()) != kRecordLive) return true;
    const uint8_t* data = s.buf.data() + kRowHeaderSize;
    const size_t len = size_t(rec_length(s.buf.data()));
    // The key answers one term only, so the whole condition is tested on each row.
    const int r = gather_test(e, s, pos, data, len);
    if (r < 0) return false;
    if (r == 1) keep_row(e, s, pos, data, len);
    // The limit is checked after the row is kept, so the row that uses it up is included.
    return !limit_reached(s);
  };
  if (k.range) {
    auto scan = key_scan_open(e, k.column, false, k.lo, k.hi, true, true);
    // No scan means no rows: 0 here leads to an empty selection, not an error.
    if (!scan) return 0;
    int32_t pos;
    while (key_scan_next(*scan, &pos) == 1)
      if (!visit(pos)) break;
  } else {
    std::vector<int32_t> found;
    for (KeyValue kv : k.keys) key_lookup(e, k.column, kv, found);
    for (int32_t pos : found)
      if (!visit(pos)) break;
  }
  return s.failed ? -1 : 0;
}

int sort_chain(Engine& e, Selection& s) {
  RowCursor& c = *s.cursor;
  scan_open(e, c, s.info, chain_test, &s);
  while (scan_next(e, c) == 1) {
    keep_row(e, s, c.current, c.record + kRowHeaderSize, c.length);
    if (limit_reached(s)) break;
  }
  return s.failed ? -1 : 0;
}

bool last_row_rule(Engine& e, Selection& s) {
  for (int32_t p = s.info.last_row; p > 0;) {
    const int k = read_row(e, p, kRecordBufferSize, s.buf.data());
    if (k == kRecordLive) {
      // Only the last live row is tested. When it does not satisfy the condition, single stays 0
      // and no earlier row is tried, so the selection comes out empty; false means the test itself
      // failed.
      const int r = gather_test(e, s, p, s.buf.data() + kRowHeaderSize, size_t(rec_length(s.buf.data())));
      if (r == 1) s.single = p;
      return r >= 0;
    }
    const int32_t prev = rec_previous(s.buf.data());
    if (prev >= p) break;
    p = prev;
  }
  return true;
}

bool key_walk_column(Engine& e, const Selection& s, const SortOrder* order, int& column) {
  if (s.cond || !order || order->size() != 1) return false;
  if (find_column(e, (*order)[0].column, s.table, &column) != 1) return false;
  if (cd_key(column_def(e.storage, column)) <= 0) return false;
  const int type = cd_data_type(column_def(e.storage, column));
  // These types, and TEXT of up to 4 bytes, are walked in key order; a longer TEXT or a DOUBLE
  // goes to the sort.
  if (type == T_INTEGER || type == T_REAL || type == T_DATE || type == T_TIME) return true;
  return type == T_TEXT && cd_length(column_def(e.storage, column)) <= 4;
}

// Row copies only in single-user mode, where no other program changes the rows, and only for
// rows read in full (not when the caller takes its columns from the sort records).
void start_cache(Engine& e, Selection& s) {
  s.cache.clear();
  s.cache.on = s.options.cache_rows && !e.storage.multi_user && e.select.row_cache_memory > 0 &&
               !(s.spec && !s.spec->trailer_columns.empty());
  s.cache.stamp = e.storage.row_changes;
  if (s.cache.on) {
    // The rows of the table at most: no growth by copying.
    const int64_t file = data_end(e.storage);
    s.cache.bytes.reserve(size_t(std::min<int64_t>(file > 0 ? file : 0, int64_t(e.select.row_cache_memory))));
    s.cache.index.reserve(size_t(s.info.row_count > 0 ? s.info.row_count : 0));
  }
}

void end_cache(Selection& s) {
  if (s.cache.on && !s.cache.sorted)
    std::sort(s.cache.index.begin(), s.cache.index.end(),
              [](const RowCache::Entry& a, const RowCache::Entry& b) { return a.pos < b.pos; });
  s.cache.sorted = true;
}

// The next row of a view that passes the condition: 1 (s.data, s.length, s.current the first
// table's row), or -1 at the end or on a failure.
int next_view_row(Engine& e, Selection& s) {
  ViewRead& v = *s.view;
  while (!limit_reached(s) && view_next(e, v) == 1) {
    const int32_t first = v.levels.empty() ? 0 : v.levels[0].current;
    const int r = gather_test(e, s, first, v.row.data(), v.row_len);
    if (r < 0) return -1;
    if (r == 0) continue;
    s.current = first;
    s.data = v.row.data();
    s.length = v.row_len;
    return 1;
  }
  // A pending error equal to the view's baseline_error is not counted as a failure of this read;
  // another one is.
  if (e.vm.pending_error != 0 && e.vm.pending_error != v.baseline_error) s.failed = true;
  return -1;
}

int open_fail(Engine& e, Selection& s);

// A view: read through its own joins; a sort keeps one position per table in each record.
int open_view_selection(Engine& e, Selection& s, const SortOrder* order, const SelectOptions& opt) {
  s.view = std::make_unique<ViewRead>();
  if (s.cond) s.cond->caching = false;
  const int tables = open_view(e, *s.view, s.info, s.cond ? &s.cond->view : nullptr);
  if (tables < 0) return open_fail(e, s);
  if (s.cond && s.cond->limit == 0) {
    s.path = e.select.last_path = SelectPath::Empty;
    s.exhausted = true;
    if (opt.warn_empty) warn_empty(e);
    return 0;
  }
  if (!order) {
    s.path = e.select.last_path = SelectPath::View;
    return 0;
  }
  s.spec = std::make_unique<SortSpec>();
  if (sort_spec_build(e, s.table, *order, *s.spec, opt.trailer_columns, tables) != 0) {
    s.failed = s.exhausted = true;
    return -1;
  }
  s.sorter = std::make_unique<Sorter>(e, *s.spec);
  s.path = e.select.last_path = SelectPath::Sort;
  // The whole view is read and tested now; each record keeps the positions of the joined rows,
  // from which selection_next joins the row again through view_reread.
  while (next_view_row(e, s) == 1) {
    const std::vector<int32_t> positions = s.view->positions();
    record_build_positions(*s.spec, positions.data(), positions.size(), s.data, s.length, s.sorter->add());
  }
  // The gathering left its last row in these fields; no row is current until selection_next.
  s.current = 0;
  s.data = nullptr;
  if (s.failed || !s.sorter->finish()) return open_fail(e, s);
  if (s.sorter->count() == 0) {
    s.exhausted = true;
    if (opt.warn_empty) warn_empty(e);
  }
  return 0;
}

int open_fail(Engine& e, Selection& s) {
  s.failed = true;
  s.exhausted = true;
  if (e.vm.pending_error == 0) set_error(e, kMsgSelectionFailed);
  return -1;
}

}  // namespace

int open_selection(Engine& e, Selection& s, int table, CondRun* cond, const SortOrder* order,
                   const SelectOptions& opt) {
  // A selection may be reopened without closing it first; cond stays the caller's and must outlive
  // the selection.
  close_selection(e, s);
  s.table = table;
  s.info = table_info_load(e, table);
  s.cond = cond && cond->present ? cond : nullptr;
  s.options = opt;
  if (s.cond) {
    // Row counters start afresh, so one CondRun can serve several openings in turn.
    s.cond->ordinal = 0;
    s.cond->limit = s.cond->initial_limit;
  }
  if (order && order->empty()) order = nullptr;
  auto chosen = [&](SelectPath p) {
    s.path = p;
    e.select.last_path = p;
  };
  if (s.info.is_view()) return open_view_selection(e, s, order, opt);

  // Empty.
  if (s.info.row_count == 0 || (s.cond && s.cond->limit == 0)) {
    chosen(SelectPath::Empty);
    s.exhausted = true;
    if (opt.warn_empty) warn_empty(e);
    return 0;
  }
  // COUNT = LAST.
  if (s.cond && s.cond->limit == -2) {
    chosen(SelectPath::LastRow);
    if (!last_row_rule(e, s)) return open_fail(e, s);
    if (s.single == 0) {
      s.exhausted = true;
      if (opt.warn_empty) warn_empty(e);
    }
    return 0;
  }
  // One keyed sort column and no condition: the key in its order.
  int walk_column = -1;
  if (opt.use_keys && key_walk_column(e, s, order, walk_column)) {
    chosen(SelectPath::KeyWalk);
    s.key_column = walk_column;
    s.descending = (*order)[0].descending;
    s.walk = key_scan_open(e, walk_column, s.descending, kKeySentinel, kKeySentinel, true, true);
    return 0;
  }
  if (order) {
    // The sorter is made before a key is chosen, because keep_row feeds it on the key path as well
    // as on the chain path.
    s.spec = std::make_unique<SortSpec>();
    if (sort_spec_build(e, table, *order, *s.spec, opt.trailer_columns) != 0) {
      s.failed = s.exhausted = true;
      return -1;
    }
    s.sorter = std::make_unique<Sorter>(e, *s.spec);
  }
  // A term that a key answers.
  if (opt.use_keys && s.cond) {
    std::vector<KeyChoice> choices;
    for (size_t i = 0; i < s.cond->key_terms.size(); ++i) {
      KeyChoice k;
      if (usable_term(e, *s.cond, table, int(i), k)) choices.push_back(std::move(k));
    }
    if (!choices.empty()) {
      const KeyChoice& k = choices[size_t(choose_key(e, s.info, choices))];
      chosen(SelectPath::KeyGather);
      s.key_column = k.column;
      s.key_term = k.term;
      // start_cache must precede the gathering and end_cache follow it, before the first lookup by
      // position.
      start_cache(e, s);
      if (gather_through_key(e, s, k) != 0) return open_fail(e, s);
      end_cache(s);
      size_t found = 0;
      if (s.sorter) {
        if (!s.sorter->finish()) return open_fail(e, s);
        found = s.sorter->count();
      } else {
        s.positions.finish(e);
        found = s.positions.count();
      }
      // A key that leads to no row ends the opening with an empty selection; the chain is not
      // walked as a second attempt.
      if (found == 0) {
        s.exhausted = true;
        if (opt.warn_empty) warn_empty(e);
      }
      return 0;
    }
  }
  s.cursor = std::make_unique<RowCursor>();
  if (s.sorter) {
    chosen(SelectPath::Sort);
    start_cache(e, s);
    if (sort_chain(e, s) != 0) return open_fail(e, s);
    end_cache(s);
    s.cursor.reset();
    if (!s.sorter->finish()) return open_fail(e, s);
    if (s.sorter->count() == 0) {
      s.exhausted = true;
      if (opt.warn_empty) warn_empty(e);
    }
    return 0;
  }
  chosen(SelectPath::ChainWalk);
  // Rows are tested only as selection_next asks for them, so an empty result shows up there and
  // the warning is given there.
  scan_open(e, *s.cursor, s.info, chain_test, &s);
  return 0;
}

int selection_next(Engine& e, Selection& s) {
  if (s.table < 0 || s.exhausted) {
    s.current = 0;
    s.data = nullptr;
    return -1;
  }
  int got = -1;
  switch (s.path) {
    case SelectPath::LastRow:
      if (!s.delivered && s.single > 0) got = listed_row(e, s, s.single);
      break;
    case SelectPath::KeyWalk: {
      int32_t pos;
      while (s.walk && key_scan_next(*s.walk, &pos) == 1) {
        // listed_row gives 0 for a row no longer live, which moves on to the next; 1 and -1 leave
        // the loop. A 0 left over when the key runs out becomes -1 below.
        if ((got = listed_row(e, s, pos)) != 0) break;
      }
      if (got == 0) got = -1;
      break;
    }
    case SelectPath::KeyGather:
    case SelectPath::Sort:
      if (s.sorter) {
        while (const uint8_t* rec = s.sorter->next()) {
          s.record = rec;
          // With trailer columns the caller takes its values from s.record, so the row itself is
          // not read and data stays null.
          if (!s.spec->trailer_columns.empty()) {
            s.current = 0;
            s.data = nullptr;
            s.length = 0;
            got = 1;
            break;
          }
          if (s.view) {
            // Each position takes 4 bytes, so a trailer of 8 bytes yields two positions, one for
            // each table of the view.
            std::vector<int32_t> positions(s.spec->trailer / 4);
            for (size_t i = 0; i < positions.size(); ++i) positions[i] = rd32s(rec + 4 * i);
            if (view_reread(e, *s.view, positions.data()) != 1) continue;  // a row gone since
            s.current = positions[0];
            s.data = s.view->row.data();
            s.length = s.view->row_len;
            got = 1;
            break;
          }
          if ((got = listed_row(e, s, rd32s(rec))) != 0) break;
        }
      } else {
        int32_t pos;
        while (s.positions.next(e, pos)) {
          if ((got = listed_row(e, s, pos)) != 0) break;
        }
      }
      if (got == 0) got = -1;
      break;
    case SelectPath::ChainWalk:
      if (scan_next(e, *s.cursor) == 1) {
        s.current = s.cursor->current;
        s.data = s.cursor->record + kRowHeaderSize;
        s.length = s.cursor->length;
        got = 1;
      } else if (s.failed && e.vm.pending_error == 0) {
        set_error(e, kMsgSelectionFailed);
      }
      break;
    case SelectPath::View:
      got = next_view_row(e, s);
      if (got != 1 && s.failed && e.vm.pending_error == 0) set_error(e, kMsgSelectionFailed);
      break;
    default:
      break;
  }
  if (got != 1) {
    // These two paths learn that no row passes only on the first read; the gathering paths warned
    // while opening.
    if (!s.delivered && !s.failed && s.options.warn_empty &&
        (s.path == SelectPath::ChainWalk || s.path == SelectPath::View))
      warn_empty(e);
    s.exhausted = true;
    s.current = 0;
    s.data = nullptr;
    return -1;
  }
  s.delivered = true;
  return 1;
}

void selection_restart(Engine& e, Selection& s) {
  if (s.table < 0 || s.failed) return;
  s.exhausted = s.path == SelectPath::Empty;
  s.delivered = false;
  s.current = 0;
  switch (s.path) {
    case SelectPath::LastRow:
      s.exhausted = s.single == 0;
      break;
    case SelectPath::KeyWalk:
      s.walk = key_scan_open(e, s.key_column, s.descending, kKeySentinel, kKeySentinel, true, true);
      break;
    case SelectPath::KeyGather:
    case SelectPath::Sort:
      // Stored positions are replayed without testing the condition again, so its counters stay as
      // they are.
      if (s.sorter) s.sorter->restart();
      else s.positions.restart();
      break;
    case SelectPath::ChainWalk:
      if (s.cond) {
        // The chain is tested anew, so the ordinal and the limit must start over, or a used-up
        // limit would end the scan at once.
        s.cond->ordinal = 0;
        s.cond->limit = s.cond->initial_limit;
      }
      scan_open(e, *s.cursor, s.info, chain_test, &s);
      break;
    case SelectPath::View:
      if (s.cond) {
        s.cond->ordinal = 0;
        s.cond->limit = s.cond->initial_limit;
      }
      if (open_view(e, *s.view, s.info, s.cond ? &s.cond->view : nullptr) < 0) s.exhausted = s.failed = true;
      break;
    default:
      break;
  }
}

// Also runs on a selection that was never opened. The condition is only let go, not closed, since
// the caller owns it.
void close_selection(Engine& e, Selection& s) {
  s.table = -1;
  s.cond = nullptr;
  s.path = SelectPath::None;
  s.current = 0;
  s.exhausted = s.failed = s.delivered = false;
  s.key_column = s.key_term = -1;
  s.data = nullptr;
  s.record = nullptr;
  s.cursor.reset();
  s.walk.reset();
  // The sorter was built over *s.spec, so it goes before the spec.
  s.sorter.reset();
  s.spec.reset();
  s.positions.clear();
  s.single = 0;
  s.cache.clear();
  if (s.view) {
    close_view(e, *s.view);
    s.view.reset();
  }
}

}  // namespace zent
