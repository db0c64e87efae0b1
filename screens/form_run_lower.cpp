// Lower tables: the link-change offer and its write, and the rows deleted with an upper row.
// Only a table that has link pairs with the upper table is ever reached: a table without
// them is not linked to any one upper row.
#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "engine/engine.h"
#include "screens/form_run_internal.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"

namespace zent {

namespace {

// Carries a change or deletion of an upper row down to the rows linked to it. offer_link_change
// queues each accepted change with the old value, and apply_link_changes, run once the upper row
// is written, finds the lower rows still holding that value and gives them the new one.
// delete_linked_rows removes the rows that match on all link pairs. Both collect positions with
// matching_rows before they write, then read each row again with load_row. Null matches only null
// here; other values must agree in size and bytes.
bool column_matches(const TableLayout& l, size_t c, const uint8_t* data, size_t len, bool null,
                    const std::vector<uint8_t>& bytes) {
  if (c >= l.columns.size()) return false;
  const ColumnData d = row_column(l, c, data, len);
  if (d.null || null) return d.null == null;
  return d.size == bytes.size() && (d.size == 0 || std::memcmp(d.data, bytes.data(), d.size) == 0);
}

// Positions of the rows of form table u for which `match` holds, in chain order.
template <class Match>
std::vector<int32_t> matching_rows(FormRun& run, int u, Match match) {
  std::vector<int32_t> out;
  const TableInfo info = table_info_load(run.e, run.def(u).table);
  std::vector<uint8_t> rec(kRecordBufferSize);
  int32_t pos = first_row(run.e, info);
  while (pos > 0 && next_live_row(run.e, info, pos, rec.data()) == 1) {
    const size_t len = size_t(std::max(0, rec_length(rec.data())));
    if (match(rec.data() + kRowHeaderSize, len)) out.push_back(pos);
    const int32_t next = rec_next(rec.data());
    // Positions must rise along the chain. A next position of 0, or one that points back, ends the
    // scan, so it cannot circle.
    if (next <= pos) break;
    pos = next;
  }
  return out;
}

bool load_row(FormRun& run, int u, int32_t pos, EditRow& r) {
  std::vector<uint8_t> rec(kRecordBufferSize);
  // The row is read afresh, since it may have gone since its position was collected; callers skip
  // it on false.
  if (read_row_at(run.e, pos, rec.data()) != kRecordLive) return false;
  const size_t len = std::min<size_t>(size_t(std::max(0, rec_length(rec.data()))), kMaxRowLength);
  edit_row_load(run.e, r, run.def(u).table, pos, rec.data() + kRowHeaderSize, len);
  return true;
}

}  // namespace

void offer_link_change(FormRun& run, int t, int layout_index, const std::vector<uint8_t>& old_bytes,
                       bool old_null) {
  FormTableRun& tr = run.run(t);
  for (int u = t + 1; u < run.tables(); ++u) {
    int b = 0, en = 0;
    pair_range(run, u, t, &b, &en);
    for (int p = b; p < en; ++p) {
      const LinkPair& lp = run.f.links[size_t(p)];
      // Only links fed by the column that was just changed matter.
      if (lp.upper_column != layout_index) continue;
      // A lower column shown only on fields that cannot be edited is left alone.
      const FormTable& lower = run.def(u);
      bool shown = false, editable = false;
      for (const FormField& f : lower.fields) {
        if (f.variable || f.column != lp.column) continue;
        shown = true;
        if (f.editable_in_edit() && !f.computed) editable = true;
      }
      // A lower column that appears on no field at all is still offered.
      if (shown && !editable) continue;
      const auto same = [&](const PendingLinkChange& c) { return c.lower == u && c.lower_column == lp.column; };
      // A second change before the row is saved asks nothing more and keeps the first old value,
      // which the stored lower rows still hold. If 5 becomes 6 and then 7, the queue keeps 5 and
      // apply_link_changes writes 7.
      if (std::any_of(tr.link_changes.begin(), tr.link_changes.end(), same)) continue;
      if (!prompt_ask(run, "[ENTER] to change rows in " + lower.name + ", [ESC] to keep rows")) continue;
      tr.link_changes.push_back(PendingLinkChange{u, lp.column, layout_index, old_null, old_bytes});
    }
  }
}

void apply_link_changes(FormRun& run, int t) {
  Engine& e = run.e;
  FormTableRun& tr = run.run(t);
  if (tr.link_changes.empty()) return;
  // The queue is emptied before any row is written, so no change is left in it to be applied
  // twice.
  const std::vector<PendingLinkChange> changes = std::move(tr.link_changes);
  tr.link_changes.clear();
  for (const PendingLinkChange& c : changes) {
    const TableLayout& ll = run.run(c.lower).row.layout;
    const auto rows = matching_rows(run, c.lower, [&](const uint8_t* data, size_t len) {
      return column_matches(ll, size_t(c.lower_column), data, len, c.old_null, c.old_value);
    });
    for (const int32_t pos : rows) {
      EditRow r;
      if (!load_row(run, c.lower, pos, r)) continue;
      const TempMark mark = temp_mark(e);
      // The new value comes from the upper row as it now stands, not from the queue.
      const ValueRef v = row_value(e, tr.row.layout, size_t(c.upper_column), tr.row.data.data(), tr.row.len);
      const bool set = edit_row_set(e, r, size_t(c.lower_column), v);
      temp_reset(e, mark);
      if (!set) continue;
      const SaveResult s = save_row(e, r);
      if (!s.ok()) {
        beep(e);
        prompt_any_key(run, s.message, true);
        // Leaves only the rows of this change; the next queued change is still tried.
        break;
      }
    }
  }
  // The lower lists and buffers were read before these writes, so they are loaded again before
  // drawing.
  load_lower_tables(run, t);
  draw_page(run);
}

int delete_linked_rows(FormRun& run, int u, int t) {
  Engine& e = run.e;
  int b = 0, en = 0;
  pair_range(run, u, t, &b, &en);
  // Without this return the match below would have no pair to test, would accept every row, and
  // the whole lower table would be deleted.
  if (b >= en) return 0;
  FormTableRun& up = run.run(t);
  const TableLayout& ll = run.run(u).row.layout;
  const auto rows = matching_rows(run, u, [&](const uint8_t* data, size_t len) {
    for (int p = b; p < en; ++p) {
      const LinkPair& lp = run.f.links[size_t(p)];
      const ColumnData d = row_column(up.row.layout, size_t(lp.upper_column), up.row.data.data(), up.row.len);
      const std::vector<uint8_t> bytes(d.data, d.data + d.size);
      // One differing pair is enough to spare the row.
      if (!column_matches(ll, size_t(lp.column), data, len, d.null, bytes)) return false;
    }
    return true;
  });
  int n = 0;
  for (const int32_t pos : rows) {
    EditRow r;
    if (!load_row(run, u, pos, r)) continue;
    const SaveResult s = delete_edit_row(e, r);
    if (!s.ok()) {
      beep(e);
      prompt_any_key(run, s.message, true);
      // The first refusal ends the work; rows deleted earlier in the loop are not restored here.
      return -1;
    }
    ++n;
  }
  return n;
}

}  // namespace zent
