/*
 * Holds one row under edit as a full-size buffer, a before-image and a list of changed columns,
 * and inserts, rewrites or deletes it in its table. edit_row_new or edit_row_load fills the
 * EditRow, the set, reset and mark calls keep `changed` in step with the buffer, and save_row
 * picks insert or rewrite. A rewrite reads the stored row again and, in multi-user mode, compares
 * it with the before-image to merge or report conflicts; then computed columns and rules come
 * before the write. After a successful write, buffer and before-image both hold the row as
 * written.
 */
#include "screens/row_saving.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "screens/prompt_line.h"
#include "security/access.h"
#include "security/rules.h"
#include "selection/insertion.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_lock.h"
#include "storage/catalog/catalog_records.h"
#include "storage/computed/computed.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"

namespace zent {

namespace {

constexpr size_t kScreenWidthLess14 = kScreenCols - 14;

std::string column_name(const ColumnLayout& c) {
  // The name field may be full without a terminator, so its size bounds the search.
  std::string s(c.name.data(), strnlen(c.name.data(), c.name.size()));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool same_column(const TableLayout& l, size_t i, const uint8_t* a, size_t alen, const uint8_t* b, size_t blen) {
  const ColumnData x = row_column(l, i, a, alen);
  const ColumnData y = row_column(l, i, b, blen);
  // A null equals only another null, never an empty value.
  if (x.null || y.null) return x.null == y.null;
  return x.size == y.size && (x.size == 0 || std::memcmp(x.data, y.data, x.size) == 0);
}

// Column i of one row buffer stored into another (both kMaxRowLength bytes).
void copy_column(Engine& e, const TableLayout& l, size_t i, const uint8_t* from, size_t from_len, uint8_t* to,
                 size_t& to_len) {
  // The value passes through the temporary area; resetting to the mark keeps loops over many
  // columns from filling it.
  const TempMark mark = temp_mark(e);
  const ValueRef v = row_value(e, l, i, from, from_len);
  if (is_null(v)) row_store_null(e, l, i, to, to_len);
  else row_store_value(e, l, i, to, to_len, v);
  temp_reset(e, mark);
}

bool contains(const std::vector<int>& v, size_t i) { return std::find(v.begin(), v.end(), int(i)) != v.end(); }

// A failure of a lower layer: its pending message becomes the result's text (the screen shows
// it, so the statement end does not report it again).
SaveResult failed(Engine& e, SaveStatus status = SaveStatus::Failed) {
  SaveResult r;
  r.status = status;
  const int n = e.vm.pending_error;
  // With no pending error the status still tells of the failure, but the message is empty.
  r.message = n != 0 ? numbered_message_text(e, n) : "";
  e.vm.pending_error = 0;
  e.vm.text_error = false;
  return r;
}

SaveResult no_right(Engine& e) {
  SaveResult r;
  r.status = SaveStatus::NoRight;
  r.message = numbered_message_text(e, kMsgReadOnly);
  return r;
}

// The first violated rule as the result, or Saved when every rule holds.
SaveResult ask_rules(Engine& e, const TableRules& rules, const TableInfo& info, const uint8_t* row, size_t len,
                     int32_t pos) {
  if (!rules.active()) return {};
  bool broke = false;
  const Rule* rule = rules_first_violation(e, rules, info, row, len, pos, broke);
  if (broke) return failed(e);
  if (!rule) return {};
  SaveResult r;
  r.status = SaveStatus::RuleViolation;
  r.message = rule_violation_text(rule->message);
  return r;
}

// Makes the written row the new base of editing. `row` must not point into r.before, which is
// reassigned from it, and r.data must already have room for len bytes.
void written(EditRow& r, const uint8_t* row, size_t len) {
  std::copy(row, row + len, r.data.begin());
  r.len = len;
  r.before.assign(row, row + len);
  r.changed.clear();
  r.conflicts.clear();
  r.blink_conflicts = false;
}

SaveResult insert_new(Engine& e, EditRow& r) {
  if (!may_access(e, r.table, AccessKind::Insert)) return no_right(e);
  CatalogSection section(e);  // the write under the database lock
  Insertion in;
  if (insertion_begin(e, in, r.table) != 0) return failed(e);
  // The work is done on a copy, so a failed computation, rule or insertion leaves the user's
  // buffer as it was.
  std::vector<uint8_t> work(r.data.begin(), r.data.end());
  size_t len = r.len;
  SaveResult result;
  // Computed columns come first, so that the rules judge the values that will be stored.
  if (compute_columns(e, in.computed, work.data(), len) != 0) {
    result = failed(e);
  } else {
    result = ask_rules(e, in.rules, in.info, work.data(), len, 0);
  }
  if (result.ok()) {
    // The length before slack is kept: the table gets the row with slack, while the buffer and
    // before-image get only the used part.
    const size_t used = len;
    if (r.layout.notes) len = row_with_slack(r.layout, work.data(), len);
    if (insertion_row(e, in, work.data(), len) == Inserted::Stored) {
      r.pos = in.stream.last;
      r.is_new = false;
      written(r, work.data(), used);
    } else {
      result = failed(e);
    }
  }
  // Reached on every path after a successful insertion_begin, also when a rule or the write
  // refused the row.
  insertion_end(e, in);
  return result;
}

// Multi-user: the columns another user changed since the before-image. Taken over into the
// buffer when this user left them alone; conflicts otherwise (any of them in report mode).
void merge(Engine& e, EditRow& r, const uint8_t* stored, size_t slen) {
  const TableLayout& l = r.layout;
  const bool report = e.values.settings.conflict_report;
  r.conflicts.clear();
  std::vector<size_t> take;
  for (size_t i = 0; i < l.columns.size(); ++i) {
    // The other user left this column alone, so whatever this user did with it stands.
    if (same_column(l, i, r.before.data(), r.before.size(), stored, slen)) continue;
    const bool mine = contains(r.changed, i);
    if (report) r.conflicts.push_back(int(i));
    else if (!mine) take.push_back(i);
    else if (!same_column(l, i, r.data.data(), r.len, stored, slen)) r.conflicts.push_back(int(i));
  }
  // With a conflict nothing is taken over here, because the caller rebuilds the whole buffer from
  // the stored row.
  if (!r.conflicts.empty()) return;
  for (size_t i : take) copy_column(e, l, i, stored, slen, r.data.data(), r.len);
}

SaveResult rewrite_existing(Engine& e, EditRow& r) {
  const TableLayout& l = r.layout;
  // The right is asked column by column, and only for changed ones, before the lock is taken.
  for (int i : r.changed)
    if (!may_access(e, r.table, AccessKind::Update, column_name(l.columns[size_t(i)]))) return no_right(e);

  CatalogSection section(e);  // read, merge and write under the database lock
  std::vector<uint8_t> record(kRecordBufferSize);
  int32_t pos = r.pos;
  // The row is read again under the lock, since it may have been deleted or changed after it was
  // loaded. r.pos is updated only once the row has proved live.
  if (read_row_at(e, pos, record.data()) != kRecordLive) {
    SaveResult d;
    d.status = SaveStatus::DeletedByOther;
    d.message = std::string(kDeletedByOtherText);
    return d;
  }
  r.pos = pos;
  std::vector<uint8_t> stored(kMaxRowLength, 0);
  // A negative length counts as 0 and one that is too long is cut to the buffer.
  size_t slen = std::min<size_t>(size_t(std::max(0, rec_length(record.data()))), kMaxRowLength);
  std::copy(record.begin() + kRowHeaderSize, record.begin() + kRowHeaderSize + long(slen), stored.begin());
  // Slack is taken off, so that the comparisons and the before-image work with the used length.
  if (l.notes) slen = row_used_length(l, stored.data(), slen);

  if (e.storage.multi_user) {
    merge(e, r, stored.data(), slen);
    if (!r.conflicts.empty()) {
      // This user's values stay; the rest is the row as stored, which becomes the base.
      std::vector<uint8_t> mixed = stored;
      size_t mlen = slen;
      for (int i : r.changed) copy_column(e, l, size_t(i), r.data.data(), r.len, mixed.data(), mlen);
      std::copy(mixed.begin(), mixed.end(), r.data.begin());
      r.len = mlen;
      // The stored row becomes the before-image and `changed` is kept, so saving again writes this
      // user's values over the other's, unless the row has been changed once more in between.
      r.before.assign(stored.begin(), stored.begin() + long(slen));
      r.blink_conflicts = !e.values.settings.conflict_report;
      SaveResult c;
      c.status = SaveStatus::Conflict;
      c.message = conflict_text(e.values.settings.conflict_report);
      return c;
    }
  }

  // Only the changed columns go into the row as it is now; the computed columns that depend
  // on them are computed again.
  std::vector<uint8_t> work = stored;
  // Starting from the stored row keeps what others wrote in columns this user did not change.
  size_t len = slen;
  std::vector<int> dirs;
  for (int i : r.changed) {
    copy_column(e, l, size_t(i), r.data.data(), r.len, work.data(), len);
    // The closure is asked for by the layout's `column` field, not by the index into the layout.
    dirs.push_back(l.columns[size_t(i)].column);
  }
  TableInfo info = table_info_load(e, r.table);
  ComputedList closure;
  computed_closure(e, info, dirs, closure);
  if (compute_columns(e, closure, work.data(), len) != 0) return failed(e);
  TableRules rules;
  if (!load_rules(e, r.table, rules)) return failed(e);
  SaveResult result = ask_rules(e, rules, info, work.data(), len, pos);
  if (!result.ok()) return result;
  const size_t used = len;
  if (l.notes) len = row_with_slack(l, work.data(), len);
  // The limit applies to the length with slack, as that is what is written.
  if (len < 1 || len > size_t(kMaxRowLength)) {
    // Set by hand so that failed() can turn it into the result's text.
    e.vm.pending_error = kMsgRowOver4096;
    return failed(e);
  }
  AppendStream stream;
  open_append(e, stream, info);
  const int done = rewrite_row(e, nullptr, pos, work.data(), len, info, stream);
  // The stream is closed and the table info stored whatever rewrite_row answered; both come before
  // the answer is examined.
  close_append(e, stream);
  table_info_store(e, info);
  if (!e.storage.multi_user) write_table_def(e, r.table);
  if (done != 1) {
    SaveResult d;
    d.status = SaveStatus::DeletedByOther;
    d.message = std::string(kDeletedByOtherText);
    return d;
  }
  written(r, work.data(), used);
  return result;
}

}  // namespace

void edit_row_new(Engine& e, EditRow& r, int table) {
  r.table = table;
  r.layout = table_layout(e, table);
  // The buffer has the full row length from the start, so values can grow in place without a new
  // allocation.
  r.data.assign(kMaxRowLength, 0);
  r.len = row_init(r.layout, r.data.data());
  r.pos = 0;
  r.is_new = true;
  // The initial row serves as before-image, so resetting a column or dropping changes also works
  // on a row never stored.
  r.before.assign(r.data.begin(), r.data.begin() + long(r.len));
  r.changed.clear();
  r.conflicts.clear();
  r.blink_conflicts = false;
}

void edit_row_load(Engine& e, EditRow& r, int table, int32_t pos, const uint8_t* data, size_t len) {
  // The layout is fetched again only for another table, which makes stepping through the rows of
  // one table cheaper.
  if (r.table != table || r.layout.columns.empty()) r.layout = table_layout(e, table);
  r.table = table;
  r.data.resize(kMaxRowLength);
  len = std::min<size_t>(len, kMaxRowLength);
  std::copy(data, data + len, r.data.begin());
  // Clears what a longer row loaded earlier may have left behind the new one.
  std::fill(r.data.begin() + long(len), r.data.end(), 0);
  if (r.layout.notes) len = row_used_length(r.layout, r.data.data(), len);
  r.len = len;
  r.pos = pos;
  r.is_new = false;
  r.before.assign(r.data.begin(), r.data.begin() + long(len));
  r.changed.clear();
  r.conflicts.clear();
  r.blink_conflicts = false;
}

bool edit_row_reread(Engine& e, EditRow& r) {
  // A new row has nothing stored to read, so it goes back to its before-image.
  if (r.is_new) {
    edit_row_drop_changes(r);
    return true;
  }
  std::vector<uint8_t> record(kRecordBufferSize);
  int32_t pos = r.pos;
  // On false the EditRow is untouched, with the user's changes still in it; on success they are
  // gone.
  if (read_row_at(e, pos, record.data()) != kRecordLive) return false;
  const size_t len = size_t(std::max(0, rec_length(record.data())));
  edit_row_load(e, r, r.table, pos, record.data() + kRowHeaderSize, len);
  return true;
}

void edit_row_drop_changes(EditRow& r) {
  // The buffer keeps its full size; only its contents are replaced.
  std::fill(r.data.begin(), r.data.end(), 0);
  std::copy(r.before.begin(), r.before.end(), r.data.begin());
  r.len = r.before.size();
  r.changed.clear();
  r.conflicts.clear();
  r.blink_conflicts = false;
}

void edit_row_mark_new(EditRow& r) {
  r.is_new = true;
  r.pos = 0;
  r.changed.clear();
  // Every column is marked, so the values already in the buffer count as entered although
  // edit_row_set was not called for them.
  for (size_t i = 0; i < r.layout.columns.size(); ++i) r.changed.push_back(int(i));
  r.conflicts.clear();
  r.blink_conflicts = false;
}

ValueRef edit_row_value(Engine& e, const EditRow& r, size_t i) {
  return row_value(e, r.layout, i, r.data.data(), r.len);
}

bool edit_row_set(Engine& e, EditRow& r, size_t i, const uint8_t* value) {
  if (i >= r.layout.columns.size()) return false;
  // A refused value returns false before the column is marked. An accepted one marks it even when
  // it equals the old value.
  if (is_null(value)) {
    row_store_null(e, r.layout, i, r.data.data(), r.len);
  } else if (!row_store_value(e, r.layout, i, r.data.data(), r.len, value)) {
    return false;
  }
  edit_row_mark_changed(r, i);
  return true;
}

void edit_row_reset_column(Engine& e, EditRow& r, size_t i) {
  if (i >= r.layout.columns.size()) return;
  // The before-image is only as long as its row, while copy_column expects buffers of full length.
  std::vector<uint8_t> before(kMaxRowLength, 0);
  std::copy(r.before.begin(), r.before.end(), before.begin());
  copy_column(e, r.layout, i, before.data(), r.before.size(), r.data.data(), r.len);
  // Once reset, the column is no longer written by a save or counted as this user's in a merge.
  r.changed.erase(std::remove(r.changed.begin(), r.changed.end(), int(i)), r.changed.end());
}

void edit_row_mark_changed(EditRow& r, size_t i) {
  // Each column is listed once, so one erase is enough to unmark it and a save copies it once.
  if (!contains(r.changed, i)) r.changed.push_back(int(i));
}

bool edit_row_conflicting(const EditRow& r, size_t i) { return contains(r.conflicts, i); }

SaveResult save_row(Engine& e, EditRow& r) {
  if (!r.has_changes()) {
    // Old conflicts may remain after the user has reset every changed column; with nothing to
    // write they no longer apply.
    r.conflicts.clear();
    return {};
  }
  return r.is_new ? insert_new(e, r) : rewrite_existing(e, r);
}

SaveResult delete_edit_row(Engine& e, EditRow& r) {
  // A row never stored needs neither the delete right nor the lock.
  if (r.is_new) return {};
  if (!may_access(e, r.table, AccessKind::Delete)) return no_right(e);
  CatalogSection section(e);
  std::vector<uint8_t> record(kRecordBufferSize);
  int32_t pos = r.pos;
  if (read_row_at(e, pos, record.data()) != kRecordLive) return {};  // gone already
  // Loaded inside the locked section, so that delete_row works on the table info as it is under
  // the lock.
  TableInfo info = table_info_load(e, r.table);
  delete_row(e, false, pos, info);
  r.changed.clear();
  r.conflicts.clear();
  return {};
}

std::string rule_violation_text(std::string_view rule_message) {
  while (!rule_message.empty() && rule_message.back() == ' ') rule_message.remove_suffix(1);
  std::string s = "-ERROR- " + std::string(rule_message) + " - rule violation";
  // The whole text is cut to 80 - 14 = 66 characters, so a long rule message can lose part or all
  // of " - rule violation".
  if (s.size() > kScreenWidthLess14) s.resize(kScreenWidthLess14);
  return s;
}

std::string conflict_text(bool report_mode) {
  // Only outside report mode do the conflicting items blink, as rewrite_existing sets
  // blink_conflicts by the same setting.
  return std::string("Editing conflict") + (report_mode ? "" : " on the blinking item(s)") +
         ", [ESC] to abort, [ENTER] to re-edit";
}

}  // namespace zent
