/*
 * Splits the text of a lookup, resolves its names to catalog indexes, compiles its condition and
 * scans the table for the first row that satisfies it. Text goes through parse_lookup into
 * prepare_lookup, which fills a Lookup; run_lookup then copies the found row's bytes into it, and
 * lookup_value reads that copy. LookupSet keeps the lookups in order and links a repeated value
 * lookup to an earlier entry, so one selection serves both until new_round clears the ran flags.
 * Prepare must come before run, and run before the value is taken.
 */
#include "screens/lookups.h"

#include "core/ascii.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "expr/compiler/compiler.h"
#include "expr/conditions/conditions.h"
#include "messages/messages.h"
#include "security/access.h"
#include "security/rights_rows.h"
#include "selection/cond_run.h"
#include "selection/selection.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/table_info.h"
#include "storage/rows/rows_format.h"
#include "values/constants.h"

namespace zent {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The next blank-separated word of `text` from `pos`.
std::string_view next_word(std::string_view text, size_t& pos) {
  while (pos < text.size() && is_blank(text[pos])) ++pos;
  const size_t start = pos;
  while (pos < text.size() && !is_blank(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

// Only `word` is folded to capitals, so `want` has to be given in capitals.
bool keyword(std::string_view word, std::string_view want) {
  if (word.size() != want.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (ascii_upper(word[i]) != want[i]) return false;
  return true;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Letters as capitals, runs of blanks as one, no blanks at either end.
std::string normalised(std::string_view s) {
  std::string out;
  bool blank = false;
  for (char c : trimmed(s)) {
    if (is_blank(c)) {
      blank = true;
      continue;
    }
    // A run of blanks is held back until the next character comes, so "a \t b" becomes "A B".
    if (blank) out += ' ';
    blank = false;
    out += ascii_upper(c);
  }
  return out;
}

}  // namespace

bool parse_lookup(std::string_view text, int kind, LookupText& out) {
  out = LookupText{};
  size_t pos = 0;
  // "NAME IN CUST WHERE NO = 5" gives column NAME, table CUST and condition "NO = 5"; a row lookup
  // starts at the table name.
  if (kind == kLookupValue) {
    out.column = std::string(next_word(text, pos));
    if (out.column.empty() || !keyword(next_word(text, pos), "IN")) return false;
  } else if (kind != kLookupRow) {
    return false;
  }
  out.table = std::string(next_word(text, pos));
  if (out.table.empty() || !keyword(next_word(text, pos), "WHERE")) return false;
  out.condition = trimmed(text.substr(pos));
  return !out.condition.empty();
}

bool lookups_identical(const LookupText& a, const LookupText& b) {
  // The column is left out on purpose of the test: lookups that differ only in their result column
  // find the same row.
  return normalised(a.table) == normalised(b.table) && normalised(a.condition) == normalised(b.condition);
}

LookupPrepare prepare_lookup(Engine& e, Lookup& l, std::string_view text, int kind, bool check_right) {
  l = Lookup{};
  l.kind = kind;
  if (!parse_lookup(text, kind, l.text)) return kLookupBadText;
  const int found = find_table(e, l.text.table, &l.table);
  if (found != kTableFound && found != kTableView) {
    // run_lookup and lookup_value test for -1 before they use the table.
    l.table = -1;
    set_message_arg(e, l.text.table, 1);
    set_error(e, kMsgNoSuchTable);
    return kLookupFailed;
  }
  if (kind == kLookupRow && found != kTableFound) {
    set_message_arg(e, l.text.table, 1);
    set_error(e, kMsgViewNotTable);
    return kLookupFailed;
  }
  if (kind == kLookupValue) {
    l.column = layout_column(e, l.table, l.text.column, 0);
    if (l.column < 0) {
      set_message_arg(e, l.text.column, 1);
      set_error(e, kMsgNoSuchColumn);
      return kLookupFailed;
    }
    l.result_type = int16_t(table_layout(e, l.table).columns[size_t(l.column)].type);
  }
  // The right is asked before the condition is compiled, so a refused table answers kLookupFailed
  // even when its condition is bad as well.
  if (check_right && !check_access(e, l.table, AccessKind::Read)) return kLookupFailed;
  std::vector<uint8_t> work(kWorkAreaSize);
  CompileInfo info;
  if (!expr_compile(e, kModeWhereSecond, l.text.condition, work.data(), work.size(), &info)) return kLookupBadText;
  // Cut to the compiled size, because run_lookup passes condition.size() as the condition's
  // length.
  work.resize(info.size);
  l.condition = std::move(work);
  return kLookupReady;
}

int run_lookup(Engine& e, Lookup& l, RowSource* current) {
  l.ran = true;
  // The last result is cleared before anything can fail, so a failed or empty run leaves no old
  // row behind.
  l.found = false;
  l.position = 0;
  l.row.clear();
  if (l.table < 0) return -1;
  // Names of the condition that are not the lookup table's read the current row.
  RowScope rows(e, nullptr, current);
  CondRun cond;
  if (cond_run_open_form(e, cond, l.condition.data(), l.condition.size(), l.table) != 0) return -1;
  SelectOptions opt;
  opt.warn_empty = false;
  opt.cache_rows = false;
  auto s = std::make_unique<Selection>();
  if (open_selection(e, *s, l.table, &cond, nullptr, opt) != 0) return -1;
  const int got = selection_next(e, *s);
  if (got == 1) {
    l.found = true;
    l.position = s->current;
    // The bytes are copied while the selection is still open; l.row then outlives it.
    l.row.assign(s->data, s->data + s->length);
  }
  // An answer other than 1 can mean the end or a failure; this flag tells them apart and is read
  // before the selection is closed.
  const bool failed = s->failed;
  close_selection(e, *s);
  if (failed) return -1;
  return l.found ? 1 : 0;
}

ValueRef lookup_value(Engine& e, const Lookup& l) {
  if (l.table < 0 || l.column < 0) return null_of(e, T_TEXT);
  const TableLayout layout = table_layout(e, l.table);
  // The null carries the column's type, so the result has one type whether or not a row was found.
  if (!l.found) return null_of(e, int16_t(layout.columns[size_t(l.column)].type));
  return row_value(e, layout, size_t(l.column), l.row.data(), l.row.size());
}

int LookupSet::add(Engine& e, std::string_view text, int kind, bool check_right) {
  Lookup l;
  const LookupPrepare r = prepare_lookup(e, l, text, kind, check_right);
  if (r == kLookupFailed) return -1;
  if (r == kLookupBadText) return -2;
  if (kind == kLookupValue)
    for (size_t i = 0; i < items_.size(); ++i)
      if (lookups_identical(items_[i].text, l.text)) {
        // The search starts at the front, so it stops at the earliest match, which itself reuses
        // nothing: of three identical value lookups, 1 and 2 both point at 0 and run never follows
        // a chain. An index stays valid when items_ grows, which a pointer would not.
        l.reuses = int(i);
        break;
      }
  items_.push_back(std::move(l));
  return int(items_.size() - 1);
}

int LookupSet::run(Engine& e, int i, RowSource* current) {
  if (i < 0 || size_t(i) >= items_.size()) return -1;
  Lookup& l = items_[size_t(i)];
  if (l.reuses < 0) return run_lookup(e, l, current);
  Lookup& first = items_[size_t(l.reuses)];
  // The earlier lookup is run at most once a round, whichever of the two is asked for first.
  if (!first.ran && run_lookup(e, first, current) < 0) return -1;
  l.ran = true;
  l.found = first.found;
  l.position = first.position;
  l.row = first.row;
  return l.found ? 1 : 0;
}

void LookupSet::new_round() {
  // Only the flag is cleared; found and row keep their old contents until the next run.
  for (Lookup& l : items_) l.ran = false;
}

}  // namespace zent
