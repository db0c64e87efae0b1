/*
 * Appends rows of text to a table through one insertion stream held in a LoadSession. load_start
 * checks the table and turns column names into layout indexes; load_row then splits each row, has
 * store_value convert its values and passes the finished row to the stream; load_finish closes a
 * session that load_start opened. Errors travel through e.vm.pending_error: a refused row shows
 * and clears its own so that the load goes on, while a line that is too long leaves its error to
 * the caller.
 */
#include "exchange/load.h"

#include <cstring>

#include "console/console.h"
#include "console/message_display.h"
#include "core/ascii.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "exchange/line_reader.h"
#include "exchange/load_values.h"
#include "messages/messages.h"
#include "security/access.h"
#include "security/rules.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/db_files.h"
#include "storage/locks/command_locks.h"
#include "storage/locks/locks.h"
#include "storage/rows/rows_format.h"
#include "values/conversions.h"
#include "values/formats.h"
#include "values/temp_area.h"
#include "values/variables.h"

namespace zent {

namespace {

// Type codes start at 1, so 3 gives kWords[2], TEXT; a code outside 1 to 8 gives an empty word.
const char* type_word(int type) {
  static const char* const kWords[] = {"INTEGER", "REAL", "TEXT", "DATE", "TIME", "CURRENCY", "DOUBLE", "NOTE"};
  return type >= 1 && type <= 8 ? kWords[type - 1] : "";
}

bool computed(const Engine& e, int column) { return cd_type(column_def(e.storage, column)) < 0; }

int fail(Engine& e, int number, std::string_view arg = {}) {
  if (!arg.empty()) set_message_arg(e, arg, 1);
  set_error(e, number);
  return -1;
}

// The null text test: at most 4 characters equal to it, case ignored, its trailing blanks
// ignored.
bool equals_null_text(const Engine& e, std::string_view v) {
  std::string n = e.values.null_text.substr(0, 4);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  // A null text made of blanks is empty by now and matches nothing, so no value turns into a null
  // through it.
  if (v.size() > 4 || v.size() != n.size() || n.empty()) return false;
  for (size_t i = 0; i < v.size(); ++i)
    if (ascii_upper(v[i]) != ascii_upper(n[i])) return false;
  return true;
}

}  // namespace

void load_switch_rules(Engine& e, LoadSession& s, bool on) {
  const LoadInProgress loading{s.table, true};
  if (!set_rules_checking(e, on, &loading)) {
    show_and_clear_error(e);
    return;
  }
  // Emptied first, so switching off leaves no rules and switching on does not add to those loaded
  // earlier.
  s.in.rules = TableRules{};
  if (on && !load_rules(e, s.table, s.in.rules)) show_and_clear_error(e);
}

namespace {

// Value v into column i of the row. False: the row is rejected (122 set).
bool store_value(Engine& e, LoadSession& s, size_t i, LoadValue& v, uint8_t* row, size_t& len) {
  const ColumnLayout& c = s.in.layout.columns[i];
  std::string text = std::move(v.text);
  // ".name" becomes the formatted value of the variable, "&name" the bare text of a text variable.
  // A name that is not found leaves the text alone, so .5 still reads as a number where no
  // variable is called 5.
  if (!v.quoted && !text.empty() && (text[0] == '.' || text[0] == '&')) {
    if (ValueRef var = var_find(e, std::string_view(text).substr(1))) {
      if (text[0] == '.') text = format_value(e, var);
      else if (is_text_type(value_type(var))) text = std::string(text_view(var));
    }
  }
  // An empty value is null even in quotes, but the null text in quotes is treated as an ordinary
  // value.
  if (text.empty() || (!v.quoted && equals_null_text(e, text))) {
    row_store_null(e, s.in.layout, i, row, len);
    return true;
  }
  if (c.type == T_TEXT || c.type == T_NOTE) {
    // RowValues has already dropped what a note cannot hold, so v.cut has to tell of that loss; a
    // text column is measured against its own length.
    const size_t limit = c.type == T_TEXT ? size_t(c.length) : kLoadValueMax;
    if (text.size() > limit || (c.type == T_NOTE && v.cut)) {
      storage_warning(e, "-WARNING- Column " + catalog_name_text(reinterpret_cast<const uint8_t*>(c.name.data())) +
                             " will be truncated");
      if (text.size() > limit) text.resize(limit);
    }
    row_store_chars(e, s.in.layout, i, row, len, text);
    return true;
  }
  uint8_t value[2 + 8] = {};
  const ReadResult r = read_as(e, text, int16_t(c.type), value + 2);
  if (!r.accepted()) {
    set_message_arg(e, catalog_name_text(reinterpret_cast<const uint8_t*>(c.name.data())), 1);
    set_message_arg(e, type_word(c.type), 2);
    set_error(e, kMsgBadLoadValue);
    return false;
  }
  wr16(value, uint16_t(c.type));
  return row_store_value(e, s.in.layout, i, row, len, value + 2);
}

}  // namespace

void show_and_clear_error(Engine& e) {
  if (e.vm.pending_error != 0 && e.vm.show_errors && !e.vm.text_error) show_message(e, e.vm.pending_error, false);
  e.vm.pending_error = 0;
  e.vm.text_error = false;
}

int load_start(Engine& e, LoadSession& s, std::string_view table, const std::vector<std::string>& columns) {
  if (!e.storage.open) return fail(e, kMsgNoDatabase);
  if (command_lock_start(e, kLockLoad) != 0) return -1;
  int t = -1;
  switch (find_table(e, table, &t)) {
    case kTableView: return fail(e, kMsgViewNotTable, table);
    case kTableCompcols: return fail(e, kMsgReadOnly);
    case kTableMissing: return fail(e, kMsgNoSuchTable, table);
    default: break;
  }
  if (!check_access(e, t, AccessKind::Insert)) return -1;
  if (lock_table(e, "LOAD", t) != 0) return -1;
  end_command(e);

  const TableLayout layout = table_layout(e, t);
  s.columns.clear();
  if (columns.size() > layout.columns.size()) return fail(e, kMsgTooManyNames);
  for (const std::string& name : columns) {
    int c = -1;
    if (find_column(e, name, t, &c) != 1) return fail(e, kMsgColumnNotInTable, name);
    if (computed(e, c)) return fail(e, kMsgNotLoadable);
    // store_value needs positions in the layout, not catalog numbers. Naming the third column and
    // then the first gives {2, 0}, so a row's first value goes to the third column.
    for (size_t i = 0; i < layout.columns.size(); ++i)
      if (layout.columns[i].column == c) s.columns.push_back(i);
  }
  if (columns.empty())
    for (size_t i = 0; i < layout.columns.size(); ++i)
      if (!computed(e, layout.columns[i].column)) s.columns.push_back(i);
  if (s.columns.empty()) return fail(e, kMsgNotLoadable);

  // A begin that failed is ended here, because load_finish skips a session whose open flag was not
  // set.
  if (insertion_begin(e, s.in, t) != 0) {
    insertion_end(e, s.in);
    return -1;
  }
  s.table = t;
  s.table_name = catalog_name_text(table_def(e.storage, t) + kTdName);
  s.open = true;
  s.complete = 0;
  show_note(e, "Begin TORVEX Data Loading");
  return 0;
}

LoadRowResult load_row(Engine& e, LoadSession& s, std::string_view row, bool block_line) {
  const char q = char(e.values.fmt.quotes), d = char(e.values.fmt.delimit);
  if (block_line) {
    size_t b = row.find_first_not_of(' ');
    row = b == std::string_view::npos ? std::string_view() : row.substr(b);
    if (row.empty()) return LoadRowResult::Rejected;
    // A short block line is a command only as a whole: "fil" switches filling on, while "fill 1"
    // matches no word and is read as data.
    if (row.size() <= 8) {
      switch (load_command(row, false)) {
        case LoadCommand::Check: load_switch_rules(e, s, true); return LoadRowResult::Command;
        case LoadCommand::NoCheck: load_switch_rules(e, s, false); return LoadRowResult::Command;
        case LoadCommand::Fill: s.fill = true; return LoadRowResult::Command;
        case LoadCommand::NoFill: s.fill = false; return LoadRowResult::Command;
        default: break;
      }
    }
  }
  RowValues values(row, q, d);
  LoadValue v;
  if (!values.next(v)) return LoadRowResult::Rejected;
  // In a file the first value alone decides, and quoting it lets a text such as "end" be loaded as
  // data.
  if (!block_line && !v.quoted) {
    switch (load_command(v.text, true)) {
      case LoadCommand::Check: load_switch_rules(e, s, true); return LoadRowResult::Command;
      case LoadCommand::NoCheck: load_switch_rules(e, s, false); return LoadRowResult::Command;
      case LoadCommand::Fill: s.fill = true; return LoadRowResult::Command;
      case LoadCommand::NoFill: s.fill = false; return LoadRowResult::Command;
      case LoadCommand::End: return LoadRowResult::End;
      case LoadCommand::None: break;
    }
  }
  uint8_t buf[kMaxRowLength];
  size_t len = row_init(s.in.layout, buf);
  const TempMark mark = temp_mark(e);
  bool ok = true;
  for (size_t k = 0; k < s.columns.size() && ok; ++k) {
    // v already holds the first value from the command test, so reading goes on from k = 1. With
    // fill on, the columns left over keep what row_init put there; without it a short row is
    // rejected.
    if (k > 0 && !values.next(v)) {
      if (!s.fill) {
        set_error(e, kMsgTooFewValues);
        ok = false;
      }
      break;
    }
    ok = store_value(e, s, s.columns[k], v, buf, len);
  }
  temp_reset(e, mark);
  // Extra values cost only a warning. A closing delimiter counts too: "1,2," for two columns still
  // has the second comma left.
  if (ok && values.more()) storage_warning(e, "-WARNING- Excess values ignored");
  if (!ok) {
    show_and_clear_error(e);
    return LoadRowResult::Rejected;
  }
  // Counted before the insertion, so rows that the stream refuses count towards the abort prompt
  // as well.
  ++s.complete;
  if (insertion_row(e, s.in, buf, len) != Inserted::Stored) {
    show_and_clear_error(e);
    return LoadRowResult::Rejected;
  }
  return LoadRowResult::Stored;
}

namespace {

void echo_line(void* ctx, const std::string& line) {
  Engine& e = *static_cast<Engine*>(ctx);
  put_text(e, line);
  new_line(e);
}

}  // namespace

bool load_from_reader(Engine& e, LoadSession& s, LineReader& r) {
  std::string row;
  while (true) {
    const RowRead got = read_row(r, row, char(e.values.fmt.plus), e.values.settings.load_echo ? echo_line : nullptr, &e);
    if (got.status == LineStatus::End) return true;
    if (got.status != LineStatus::Line) {
      set_error(e, kMsgDataLineTooLong);
      return false;
    }
    const int32_t before = s.complete;
    if (load_row(e, s, row, false) == LoadRowResult::End) return true;
    // Comparing with the count before the row keeps a command row that follows the 50th from
    // prompting again.
    if (s.complete != before && s.complete % 50 == 0 && abort_prompt(e)) return true;
    if (got.partial) return true;
  }
}

void load_finish(Engine& e, LoadSession& s) {
  if (!s.open) return;
  // Cleared first, so a second call does nothing.
  s.open = false;
  insertion_end(e, s.in);
  s.in.rules = TableRules{};
  if (s.block) {
    e.values.settings.rules_check = s.saved_rules;
    if (e.storage.load_hold_table == s.table) {
      e.storage.load_hold_table = -1;
      unlock_table(e, s.table);
    }
  }
  show_note(e, "End TORVEX Data Loading");
}

void close_load_block(Engine& e, int level) {
  std::unique_ptr<LoadSession>& b = e.exchange.block;
  // A block begun at level 2 stays open when level 3 returns and closes for level 2 or 1; a
  // negative level closes it whatever its own.
  if (!b || (level >= 0 && level > b->level)) return;
  // load_finish may change the pending error, so the one found here is put back afterwards.
  const int pending = e.vm.pending_error;
  load_finish(e, *b);
  b.reset();
  e.vm.pending_error = pending;
}

}  // namespace zent
