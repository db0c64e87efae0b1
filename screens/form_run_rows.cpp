// The rows a form shows: the selected master rows fetched as they are asked for, and the
// rows of each lower table linked to the current rows of the tables above it.
#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "screens/form_run_internal.h"
#include "selection/selection.h"
#include "storage/rows/rows_format.h"

namespace zent {

// The master starts out fully fetched when rows are being entered or the form has no selection, so
// fetch_master then adds nothing. The other tables start unfetched, and load_lower_tables sets
// their flag again at each load.
void rows_setup(FormRun& run) {
  for (int t = 0; t < run.tables(); ++t) {
    FormTableRun& tr = run.run(t);
    tr.info = table_info_load(run.e, run.def(t).table);
    edit_row_new(run.e, tr.row, run.def(t).table);
    tr.fetched_all = t == 0 && (run.enter || !run.f.rows);
  }
}

// False means there is no current row or its record is no longer live; make_current then takes the
// row off the list. A new row has no record to read, so its edit buffer is left untouched, but the
// dirty flag and the waiting link changes are cleared in either case.
bool read_current(FormRun& run, int t) {
  FormTableRun& tr = run.run(t);
  FormRowRef* ref = tr.ref();
  if (!ref) return false;
  tr.dirty = false;
  tr.link_changes.clear();
  if (ref->is_new) return true;
  std::vector<uint8_t> rec(kRecordBufferSize);
  // The position goes through a local and is stored back only after the record proved live, so a
  // failed read leaves the list entry as it was.
  int32_t pos = ref->pos;
  if (pos <= 0 || read_row_at(run.e, pos, rec.data()) != kRecordLive) return false;
  ref->pos = pos;
  // A negative stored length counts as 0 and one above kMaxRowLength is cut to it.
  const size_t len = std::min<size_t>(size_t(std::max(0, rec_length(rec.data()))), kMaxRowLength);
  edit_row_load(run.e, tr.row, run.def(t).table, pos, rec.data() + kRowHeaderSize, len);
  return true;
}

namespace {

bool listed(const FormTableRun& tr, int32_t pos) {
  return std::any_of(tr.rows.begin(), tr.rows.end(), [pos](const FormRowRef& r) { return r.pos == pos; });
}

// Columns are equal when their stored bytes are: same size and same content. Null matches only
// null, and a column number outside either layout matches nothing.
bool same_column(const TableLayout& la, size_t ca, const uint8_t* a, size_t alen, const TableLayout& lb,
                 size_t cb, const uint8_t* b, size_t blen) {
  if (ca >= la.columns.size() || cb >= lb.columns.size()) return false;
  const ColumnData x = row_column(la, ca, a, alen);
  const ColumnData y = row_column(lb, cb, b, blen);
  if (x.null || y.null) return x.null == y.null;
  return x.size == y.size && (x.size == 0 || std::memcmp(x.data, y.data, x.size) == 0);
}

}  // namespace

// link_end[u] is where the pairs with tables 0 to u stop, so the pairs with one upper table begin
// where those of the table before it end. With link_begin 4 and link_end 6, 6, 9, table 0 gives 4
// to 6, table 1 the empty range 6 to 6, and table 2 gives 6 to 9. The clamps keep begin <= end
// inside the list.
void pair_range(const FormRun& run, int t, int upper, int* begin, int* end) {
  const FormTable& ft = run.f.tables[size_t(t)];
  *begin = upper == 0 ? ft.link_begin : ft.link_end[size_t(upper - 1)];
  *end = ft.link_end[size_t(upper)];
  *begin = std::clamp(*begin, 0, int(run.f.links.size()));
  *end = std::clamp(*end, *begin, int(run.f.links.size()));
}

// The last slot of link_end closes the pairs with all upper tables, because read_links carries the
// end on through the unused slots.
bool has_link_pairs(const FormRun& run, int t) {
  const FormTable& ft = run.f.tables[size_t(t)];
  return std::min<int>(ft.link_end[kMaxFormTables - 1], int(run.f.links.size())) > ft.link_begin;
}

// Each pair must match, and the upper side is taken from the edit buffer, so changes not yet
// written count too. A table without pairs accepts any row; an upper table without a current row
// accepts none.
bool row_linked(FormRun& run, int t, const uint8_t* data, size_t len) {
  const FormTable& ft = run.def(t);
  const int last = std::min<int>(ft.link_end[kMaxFormTables - 1], int(run.f.links.size()));
  for (int p = ft.link_begin; p < last; ++p) {
    const LinkPair& lp = run.f.links[size_t(p)];
    if (lp.upper_table < 0 || lp.upper_table >= t) continue;
    FormTableRun& up = run.run(lp.upper_table);
    if (!up.has_row()) return false;
    if (!same_column(run.run(t).row.layout, size_t(lp.column), data, len, up.row.layout, size_t(lp.upper_column),
                     up.row.data.data(), up.row.len))
      return false;
  }
  return true;
}

// Adds at most one row per call. A position already listed is passed over, and any answer but 1
// from the selection closes the fetching for good.
bool fetch_master(FormRun& run) {
  FormTableRun& tr = run.run(0);
  if (tr.fetched_all || !run.f.rows) return false;
  while (selection_next(run.e, *run.f.rows) == 1) {
    const int32_t pos = run.f.rows->current;
    if (listed(tr, pos)) continue;
    tr.rows.push_back(FormRowRef{pos, false, false});
    return true;
  }
  tr.fetched_all = true;
  return false;
}

bool fetch_lower(FormRun& run, int t) {
  FormTableRun& tr = run.run(t);
  std::vector<uint8_t> rec(kRecordBufferSize);
  while (!tr.fetched_all) {
    int32_t pos = tr.scan_next;
    if (pos <= 0 || next_live_row(run.e, tr.info, pos, rec.data()) != 1) {
      tr.fetched_all = true;
      return false;
    }
    const int32_t next = rec_next(rec.data());
    // The scan only moves forward: from position 5000 a next of 4000 becomes 0 and ends it, so a
    // chain that leads back cannot keep the loop running.
    tr.scan_next = next > pos ? next : 0;
    // Setting the flag here does not lose the row in hand; it is still tested below, and the loop
    // condition stops the round after it.
    if (tr.scan_next == 0) tr.fetched_all = true;
    const size_t len = size_t(std::max(0, rec_length(rec.data())));
    if (listed(tr, pos) || !row_linked(run, t, rec.data() + kRowHeaderSize, len)) continue;
    tr.rows.push_back(FormRowRef{pos, false, false});
    return true;
  }
  return false;
}

// Scrolls a region just far enough to show the current row. With 5 rows shown from row 0 and
// current row 7, first_shown becomes 7 - 5 + 1 = 3, which shows rows 3 to 7.
void region_follow(FormRun& run, int t) {
  const FormTable& ft = run.def(t);
  FormTableRun& tr = run.run(t);
  if (!ft.has_region()) {
    tr.first_shown = std::max(0, tr.current);
    return;
  }
  const int shown = region_rows(ft);
  if (tr.current < tr.first_shown) tr.first_shown = std::max(0, tr.current);
  if (tr.current >= tr.first_shown + shown) tr.first_shown = tr.current - shown + 1;
}

// An index that names no row is the normal way to leave a table empty: current becomes -1 and the
// edit buffer is set up as for a new row.
void make_current(FormRun& run, int t, int i) {
  FormTableRun& tr = run.run(t);
  tr.current = i;
  if (!tr.has_row()) {
    tr.current = -1;
    edit_row_new(run.e, tr.row, run.def(t).table);
    tr.dirty = false;
    return;
  }
  if (!read_current(run, t)) {
    // Deleted meanwhile: the row leaves the list.
    tr.rows.erase(tr.rows.begin() + i);
    // The same index now names the row that followed, or the last one if none did: with 3 rows and
    // i = 2 gone, min(2, 1) gives 1. Each call has one row fewer, so the recursion ends.
    make_current(run, t, std::min(i, int(tr.rows.size()) - 1));
    return;
  }
  region_follow(run, t);
}

// Goes from upper to lower because row_linked compares with the current rows of the tables above;
// each table must have its current row before the next one is scanned.
void load_lower_tables(FormRun& run, int upper) {
  for (int t = upper + 1; t < run.tables(); ++t) {
    FormTableRun& tr = run.run(t);
    tr.info = table_info_load(run.e, run.def(t).table);
    tr.rows.clear();
    tr.first_shown = 0;
    // While a new master row is being entered, stored lower rows are not looked for, and each
    // lower table starts empty.
    tr.fetched_all = run.entering;
    tr.scan_next = tr.fetched_all ? 0 : first_row(run.e, tr.info);
    if (tr.scan_next == 0) tr.fetched_all = true;
    // A region shows as many rows as it has lines for.
    const int shown = region_rows(run.def(t));
    while (int(tr.rows.size()) < shown && fetch_lower(run, t)) {
    }
    make_current(run, t, tr.rows.empty() ? -1 : 0);
  }
}

}  // namespace zent
