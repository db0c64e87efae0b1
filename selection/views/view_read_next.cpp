// The nested loops of a view read.
#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "expr/code_runner.h"
#include "selection/views/view_read.h"
#include "selection/views/view_read_internal.h"
#include "storage/catalog/catalog_records.h"
#include "storage/db_files.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows_format.h"
#include "values/constants.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace zent {

namespace {

// Rows found through a key lie anywhere in the file: a small window costs little to load, and
// still holds the rows that lie near each other. In single-user mode pages of the file are
// kept instead, up to a budget per level.
constexpr int64_t kKeyWindow = 1024;
constexpr int32_t kPageBytes = 4096;
constexpr size_t kMaxPages = 2048;

enum class Verdict { Accept, Reject, Fail };

// Runs a piece of condition code on the combined row: its value, or nullptr when the
// evaluation was abandoned.
ValueRef run_piece(Engine& e, ViewRead& r, const CodePiece& piece) {
  r.combined.set_row(r.row.data(), r.row_len);
  RowScope scope(e, &r.combined);
  const InvokeResult res = call_code(e, piece.address());
  switch (res.kind) {
    case ResultKind::Value: return res.value ? res.value : generic_null(e);
    case ResultKind::True: return bool_value(e, true);
    case ResultKind::False: return bool_value(e, false);
    default: return nullptr;
  }
}

bool has_pattern(Engine& e, ValueRef v) {
  if (!is_text_type(value_type(v))) return false;
  const std::string_view s = text_view(v);
  const FormatSettings& f = e.values.fmt;
  return (f.single && s.find(char(f.single)) != std::string_view::npos) ||
         (f.many && s.find(char(f.many)) != std::string_view::npos);
}

// Column b of a base row (layout `from`) into column v of a row of layout `to`, converted to
// its type and width; a value that does not convert is null.
void store_converted(Engine& e, const TableLayout& to, int v, uint8_t* row, size_t& row_len,
                     const TableLayout& from, int b, const uint8_t* data, size_t len) {
  const ColumnLayout& bc = from.columns[size_t(b)];
  const ColumnLayout& vc = to.columns[size_t(v)];
  const ColumnData d = row_column(from, size_t(b), data, len);
  if (d.null || !d.data) {
    row_store_null(e, to, size_t(v), row, row_len);
    return;
  }
  if (bc.type == vc.type) {
    if (vc.type == T_TEXT || vc.type == T_NOTE) {
      const size_t n = vc.type == T_TEXT ? std::min(d.size, size_t(bc.length)) : d.size;
      row_store_chars(e, to, size_t(v), row, row_len, std::string_view(reinterpret_cast<const char*>(d.data), n));
    } else {
      std::memcpy(row + vc.offset, d.data, std::min<size_t>(vc.width, d.size));
    }
    return;
  }
  const TempMark mark = temp_mark(e);
  const ValueRef value = row_value(e, from, size_t(b), data, len);
  if (!row_store_value(e, to, size_t(v), row, row_len, value)) row_store_null(e, to, size_t(v), row, row_len);
  temp_reset(e, mark);
}

void copy_column(Engine& e, ViewRead& r, const ViewLevel& l, int b, int v, const uint8_t* data, size_t len) {
  store_converted(e, r.layout, v, r.row.data(), r.row_len, l.layout, b, data, len);
}

// Whether column b of a base row equals view column v of the combined row, the base value
// taken in the view column's type and width.
bool join_equal(Engine& e, ViewRead& r, const ViewLevel& l, int b, int v, const uint8_t* data, size_t len) {
  const ColumnLayout& bc = l.layout.columns[size_t(b)];
  const ColumnLayout& vc = r.layout.columns[size_t(v)];
  const ColumnData have = row_column(r.layout, size_t(v), r.row.data(), r.row_len);
  if (bc.type == vc.type && (vc.type != T_TEXT || bc.length == vc.length))
    return view_values_equal(vc.type, size_t(vc.length), row_column(l.layout, size_t(b), data, len), have);
  uint8_t scratch[kMaxRowLength + kNoteSlack];
  size_t scratch_len = row_init(r.layout, scratch);
  store_converted(e, r.layout, v, scratch, scratch_len, l.layout, b, data, len);
  return view_values_equal(vc.type, size_t(vc.length), row_column(r.layout, size_t(v), scratch, scratch_len), have);
}

// The live record at pos through the level's window, or nullptr (not live, or not whole in
// a window: read it directly).
ViewCache& view_cache(Engine& e) {
  if (!e.select.view_cache) e.select.view_cache = std::make_shared<ViewCache>();
  return *e.select.view_cache;
}

const uint8_t* paged_record(Engine& e, ViewLevel& l, int32_t pos) {
  ViewCache& c = view_cache(e);
  const uint64_t writes = e.storage.file_writes[size_t(DbFile::Rows)];
  if (writes != c.pages_writes || c.pages.size() >= kMaxPages) {
    c.pages.clear();
    c.pages_writes = writes;
  }
  if (l.cap < pos) return nullptr;
  const int32_t start = ((pos - 1) / kPageBytes) * kPageBytes + 1;
  auto it = c.pages.find(start);
  if (it == c.pages.end()) {
    std::vector<uint8_t> page(static_cast<size_t>(kPageBytes));
    page.resize(db_read_upto(e, DbFile::Rows, uint32_t(start - 1), page.data(), page.size()));
    it = c.pages.emplace(start, std::move(page)).first;
  }
  const std::vector<uint8_t>& page = it->second;
  const size_t at = size_t(pos - start);
  if (at + kRowHeaderSize > page.size()) return nullptr;
  const uint8_t* rec = page.data() + at;
  const int n = rec_length(rec);
  if (n < 1 || n > kMaxRowLength || at + kRowHeaderSize + size_t(n) > page.size()) return nullptr;
  return rec;
}

const uint8_t* windowed_record(Engine& e, ViewLevel& l, int32_t pos) {
  if (!e.storage.multi_user) return paged_record(e, l, pos);
  ScanWindow& w = l.window;
  if (!w.holds(pos, kRowHeaderSize)) {
    const int32_t start = ((pos - 1) / 512) * 512 + 1;
    w.first = 0;
    if (l.cap < start) return nullptr;
    const size_t want = size_t(std::min<int64_t>(kKeyWindow, int64_t(l.cap) - start + 1));
    const size_t got = db_read_upto(e, DbFile::Rows, uint32_t(start - 1), w.data.data(), want);
    if (got == 0) return nullptr;
    w.first = start;
    w.last = start + int32_t(got) - 1;
    if (!w.holds(pos, kRowHeaderSize)) return nullptr;
  }
  const uint8_t* rec = w.at(pos);
  const int n = rec_length(rec);
  if (n < 1 || n > kMaxRowLength || !w.holds(pos, uint32_t(kRowHeaderSize + n))) return nullptr;
  return rec;
}

// The next candidate row of a level: 1 (l.current, the data in *data, *len), or -1.
int next_candidate(Engine& e, ViewLevel& l, const uint8_t** data, size_t* len) {
  if (l.use_chain) {
    if (scan_next(e, *l.cursor) != 1) return -1;
    l.current = l.cursor->current;
    *data = l.cursor->record + kRowHeaderSize;
    *len = l.cursor->length;
    return 1;
  }
  while (l.next < l.positions.size()) {
    int32_t pos = l.positions[l.next++];
    if (pos <= 0 || pos > l.last_row) continue;
    if (const uint8_t* rec = windowed_record(e, l, pos)) {
      l.current = pos;
      *data = rec + kRowHeaderSize;
      *len = size_t(rec_length(rec));
      return 1;
    }
    // A row moved since keeps its place in the view: the key named it within the rows read.
    if (read_row_at(e, pos, l.buf.data()) != kRecordLive) continue;
    l.current = pos;
    *data = l.buf.data() + kRowHeaderSize;
    *len = size_t(rec_length(l.buf.data()));
    return 1;
  }
  return -1;
}

void start_chain(Engine& e, ViewLevel& l) {
  TableInfo t = l.info;
  t.last_row = l.last_row;
  if (!l.use_chain || l.cursor->table != t.index) {
    scan_open(e, *l.cursor, t);
  } else {
    // Again from the first row: a small table stays in the window.
    l.cursor->next = t.first_row > 0 ? t.first_row : 0;
    l.cursor->current = 0;
    l.cursor->record = nullptr;
  }
  l.use_chain = true;
}

void start_keys(Engine& e, ViewLevel& l, KeyValue kv) {
  l.use_chain = false;
  l.positions.clear();
  l.next = 0;
  const int column = l.layout.columns[size_t(l.key_column)].column;
  std::unique_ptr<KeyLookups>& key = view_cache(e).keys[column];
  if (!key) key = std::make_unique<KeyLookups>(e, column);
  key->lookup(kv, l.positions);
}

// Starts a level for the combination of the levels before it.
void start_level(Engine& e, ViewRead& r, ViewLevel& l) {
  KeyValue kv = 0;
  switch (l.access) {
    case ViewAccess::Chain: start_chain(e, l); return;
    case ViewAccess::KeyJoin: {
      const ColumnLayout& vc = r.layout.columns[size_t(l.key_view)];
      if (!column_key_value(vc, r.row.data(), r.row_len, &kv)) break;
      start_keys(e, l, kv);
      return;
    }
    case ViewAccess::KeyTermConstant:
      if (!l.constant_done) {
        l.constant_done = true;
        if (!term_key_value(e, r, r.terms[size_t(l.term)], l.layout, size_t(l.key_column), &kv)) {
          l.access = ViewAccess::Chain;
          start_chain(e, l);
          return;
        }
        start_keys(e, l, kv);
        l.constant_positions = l.positions;
        return;
      }
      l.use_chain = false;
      l.positions = l.constant_positions;
      l.next = 0;
      return;
    case ViewAccess::KeyTermPerRow:
      if (!term_key_value(e, r, r.terms[size_t(l.term)], l.layout, size_t(l.key_column), &kv)) break;
      start_keys(e, l, kv);
      return;
  }
  start_chain(e, l);  // no key value for this combination: every row is a candidate
}

// The next accepted row of a level: joined, copied, its terms true.
Verdict next_accepted(Engine& e, ViewRead& r, ViewLevel& l) {
  const uint8_t* data = nullptr;
  size_t len = 0;
  while (next_candidate(e, l, &data, &len) == 1) {
    bool joined = true;
    for (const auto& [b, v] : l.join)
      if (!join_equal(e, r, l, b, v, data, len)) {
        joined = false;
        break;
      }
    if (!joined) continue;
    for (const auto& [b, v] : l.copy) copy_column(e, r, l, b, v, data, len);
    bool pass = true;
    for (int k : l.tests) {
      const TempMark mark = temp_mark(e);
      const ValueRef v = run_piece(e, r, r.terms[size_t(k)].code);
      const bool ok = v && value_type(v) == T_BOOL;
      const bool truth = ok && bool_of(v);
      temp_reset(e, mark);
      if (!ok) {
        if (e.vm.pending_error == 0) set_error(e, kMsgSelectionFailed);
        return Verdict::Fail;
      }
      if (!truth) {
        pass = false;
        break;
      }
    }
    if (pass) return Verdict::Accept;
  }
  return Verdict::Reject;
}

bool error_pending(const Engine& e, const ViewRead& r) {
  return e.vm.pending_error != 0 && e.vm.pending_error != r.baseline_error;
}

}  // namespace

bool term_key_value(Engine& e, ViewRead& r, const EarlyTerm& t, const TableLayout& l, size_t i, KeyValue* out) {
  const ColumnLayout& c = l.columns[i];
  if (t.op == kTermIsNull) {
    *out = kKeyNull;
    return true;
  }
  if (t.right.empty()) return false;
  if ((c.type == T_REAL || c.type == T_DOUBLE) && !e.values.tolerance_zero) return false;
  const int pending = e.vm.pending_error;
  const TempMark mark = temp_mark(e);
  const ValueRef v = run_piece(e, r, t.right);
  bool ok = v && is_data_type(value_type(v)) && !(c.type == T_TEXT && has_pattern(e, v));
  if (ok) {
    uint8_t scratch[kMaxRowLength + kNoteSlack];
    size_t len = row_init(l, scratch);
    ok = row_store_value(e, l, i, scratch, len, v) && column_key_value(c, scratch, len, out);
  }
  temp_reset(e, mark);
  e.vm.pending_error = pending;
  return ok;
}

int view_next(Engine& e, ViewRead& r) {
  if (r.view < 0 || r.done || r.levels.empty()) return -1;
  const int last = int(r.levels.size()) - 1;
  int level = last;
  if (!r.started) {
    r.started = true;
    if (r.limit == 0) {
      r.done = true;
      return -1;
    }
    level = 0;
    start_level(e, r, r.levels[0]);
  }
  while (level >= 0) {
    if (error_pending(e, r)) break;
    const Verdict v = next_accepted(e, r, r.levels[size_t(level)]);
    if (v == Verdict::Fail) break;
    if (v == Verdict::Reject) {
      --level;
      continue;
    }
    if (level < last) {
      ++level;
      start_level(e, r, r.levels[size_t(level)]);
      continue;
    }
    if (!r.has_condition) return 1;
    bool first = false;
    const TempMark mark = temp_mark(e);
    r.combined.set_row(r.row.data(), r.row_len);
    const CondResult c = cond_test_row(e, r.condition, r.combined, r.ordinal + 1, nullptr, nullptr, &first);
    temp_reset(e, mark);
    if (first) {
      ++r.ordinal;
      if (r.limit > 0) --r.limit;
    }
    if (c == CondResult::True) {
      if (r.limit == 0) r.done = true;  // this row is the last one
      return 1;
    }
    if (c != CondResult::False) {
      if (e.vm.pending_error == 0) set_error(e, kMsgSelectionFailed);
      break;
    }
    if (r.limit == 0) break;
  }
  r.done = true;
  return -1;
}

int view_reread(Engine& e, ViewRead& r, const int32_t* positions) {
  if (r.view < 0) return -1;
  for (size_t k = 0; k < r.levels.size(); ++k) {
    ViewLevel& l = r.levels[k];
    int32_t pos = positions[k];
    if (pos <= 0 || read_row_at(e, pos, l.buf.data()) != kRecordLive) return -1;
    l.current = pos;
    const uint8_t* data = l.buf.data() + kRowHeaderSize;
    const size_t len = size_t(rec_length(l.buf.data()));
    for (const auto& [b, v] : l.copy) copy_column(e, r, l, b, v, data, len);
  }
  return 1;
}

}  // namespace zent
