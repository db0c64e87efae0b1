// LIST: the table summary, table and column details, forms, reports, rules, views and the
// access rights.
#include "utilities/db_listings.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "security/access.h"
#include "security/passwords.h"
#include "security/rights_rows.h"
#include "security/rules.h"
#include "security/rules_rows.h"
#include "security/scramble.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/computed/computed.h"
#include "storage/locks/command_locks.h"
#include "storage/locks/locks.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/views/view_catalog.h"
#include "utilities/listing_format.h"

namespace zent {

namespace {

// Prints the LIST output for the open database. `list_database` makes sure a database is open,
// starts the command lock and then picks a routine by kind; `list_rights` is a separate entry that
// checks for the owner first. The routines gather rows from the catalog, the system tables or the
// rules, build fixed-width text and send it through a Pager, which counts lines and prompts when a
// page is full. After [ESC] at a prompt `stopped` stays true, further lines write nothing, and the
// loops test it to end early.
constexpr int kNoPageLength = 32767;
constexpr size_t kExpressionPiece = 20;

// Foreground and background exchanged (blink and intensity of the background dropped).
uint8_t reverse_attr(uint8_t a) { return uint8_t(((a & 0x0F) << 4) | ((a >> 4) & 0x07)); }

// Lines on the output channel, with the page prompt after every page length of lines; the
// heading is written again after a prompt.
class Pager {
 public:
  // A page length of zero or less is replaced by 32767; used as it stands, a 0 would bring the
  // prompt before the first line.
  explicit Pager(Engine& e) : e_(e), page_(e.console.page_lines > 0 ? e.console.page_lines : kNoPageLength) {}
  // Run by the Pager only after a prompt. A routine that wants it on the first page too has to
  // call it, as `definitions` does.
  std::function<void(Pager&)> heading;
  bool stopped = false;

  bool line(const std::string& s) { return line(s, {}); }
  // A line whose pieces [start, start + length) show in reverse colours on the screen.
  bool line(const std::string& s, const std::vector<std::pair<size_t, size_t>>& reversed) {
    if (stopped) return false;
    if (count_ >= page_ && !next_page()) return false;
    Console& c = e_.console;
    const uint8_t normal = c.attr;
    size_t at = 0;
    for (const auto& [start, length] : reversed) {
      // Pieces have to come in ascending order. One that begins before `at` or past the end is
      // dropped, since `start - at` below would wrap around for a smaller start.
      if (start < at || start >= s.size()) continue;
      put_text(e_, std::string_view(s).substr(at, start - at));
      c.attr = reverse_attr(normal);
      put_text(e_, std::string_view(s).substr(start, length));
      c.attr = normal;
      // Held to the end of the text, because a piece may claim more characters than are left and
      // the closing substr(at) throws for a position beyond the size.
      at = std::min(s.size(), start + length);
    }
    put_text(e_, std::string_view(s).substr(at));
    new_line(e_);
    ++count_;
    return true;
  }
  // The prompt between two parts (tables); false after [ESC].
  bool next_page() {
    // Cleared before the heading runs: the heading writes through `line`, which would otherwise
    // still see a full page and prompt again. The heading's lines count towards the new page.
    count_ = 0;
    if (list_prompt(e_)) {
      stopped = true;
      return false;
    }
    if (heading) heading(*this);
    return !stopped;
  }

 private:
  Engine& e_;
  int page_;
  int count_ = 0;
};

std::string name_of(const Engine& e, int t) { return catalog_name_text(table_def(e.storage, t) + kTdName); }
// Takes exactly 8 bytes, padding included, so the columns that follow keep their place.
std::string field8(const uint8_t* name) { return std::string(reinterpret_cast<const char*>(name), 8); }
// A view has no rows of its own; its row count field holds the marker kViewRowCount, which is why
// the listings print N/A instead of the number.
bool is_view(const Engine& e, int t) { return td_row_count(table_def(e.storage, t)) == kViewRowCount; }

bool never_listed(std::string_view name) {
  return catalog_name_equal(name, "COMPCOLS") || catalog_name_equal(name, "PASSTAB");
}

// The tables and views the USER may read, in catalog order (views only when asked).
std::vector<int> listed(Engine& e, bool tables, bool views) {
  std::vector<int> out;
  for (int t = 0; t < table_count(e.storage); ++t) {
    if (never_listed(name_of(e, t)) || (is_view(e, t) ? !views : !tables)) continue;
    // Tables the USER may not read are left out silently here, while naming one in `list_database`
    // goes through `check_access` instead.
    if (may_access(e, t, AccessKind::Read)) out.push_back(t);
  }
  return out;
}

std::string database_name(const Engine& e) {
  const std::string& p = e.storage.path;
  // For C:\DATA\STOCK the cut falls on the last backslash and STOCK remains; for C:STOCK it falls
  // on the colon.
  const size_t cut = p.find_last_of("\\:");
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

std::string type_word(int type) {
  static const char* const kWords[] = {"INTEGER ", "REAL    ", "TEXT    ", "DATE    ",
                                       "TIME    ", "CURRENCY", "DOUBLE  ", "NOTE    "};
  // Types count from 1, the array from 0. An unknown type gives eight blanks, so the line keeps
  // its width.
  return type >= 1 && type <= 8 ? kWords[type - 1] : "        ";
}

// The type and length fields of a column line.
std::string type_fields(const uint8_t* cd) {
  const int type = cd_data_type(cd);
  // Both branches fill 16 places, 4 digits plus the 12 of " characters " or 16 blanks, which makes
  // 24 with the type word.
  return type_word(type) + (type == T_TEXT ? right_number(uint64_t(cd_length(cd)), 4) + " characters " : std::string(16, ' '));
}

// The expression of a computed column in pieces of 20 characters; the first on the line,
// the others on lines of their own under it.
void put_expression(Pager& p, std::string line, const std::string& text, size_t column) {
  // A text of 45 characters is printed as pieces of 20, 20 and 5. An empty text, as passed for a
  // column that is not computed, leaves just the line itself.
  line += text.substr(0, kExpressionPiece);
  p.line(line);
  for (size_t at = kExpressionPiece; at < text.size(); at += kExpressionPiece)
    p.line(std::string(column, ' ') + text.substr(at, kExpressionPiece));
}

void summary(Engine& e) {
  Pager p(e);
  p.line("");
  p.line("   Tables in the Database " + database_name(e));
  p.line("");
  p.line("");
  p.line("   Name    Columns   Rows               Name    Columns   Rows");
  p.line("");
  p.line("");
  // Set only after the title lines above are out, so that the first page shows the full title and
  // later pages this shorter heading.
  p.heading = [](Pager& q) { q.line("   Table   Columns   Rows               Table   Columns   Rows"); };
  const std::vector<int> tables = listed(e, true, true);
  const bool shared = e.storage.multi_user;
  // Two tables share a line; with 5 tables the third line holds one entry, the std::min below
  // keeping `k` inside the list.
  for (size_t i = 0; i < tables.size(); i += 2) {
    std::string line;
    std::vector<std::pair<size_t, size_t>> locked;
    for (size_t k = i; k < std::min(i + 2, tables.size()); ++k) {
      const uint8_t* td = table_def(e.storage, tables[k]);
      if (k > i) line += std::string(12, ' ');
      line += "   ";
      const std::string entry = left_text(name_of(e, tables[k]), 8) + right_number(uint64_t(td_column_count(td)), 7) +
                                (is_view(e, tables[k]) ? "    N/A" : right_number(uint64_t(std::max(0, td_row_count(td))), 7));
      // A table someone holds locked stands out on the screen.
      if (shared && lock_status(e, tables[k]) != "No lock(s)") locked.emplace_back(line.size(), entry.size());
      line += entry;
    }
    if (!p.line(line, locked)) return;
  }
}

bool has_password(const Engine& e, const uint8_t* field) { return !stored_is_no_password(password_key(e), field); }

void table_details(Engine& e, Pager& p, int t) {
  const uint8_t* td = table_def(e.storage, t);
  p.line("");
  p.line("   Table: " + field8(td + kTdName) + std::string(8, ' ') + lock_status(e, t));
  p.line(std::string("   Read Password: ") + (has_password(e, td + kTdReadPassword) ? "Yes" : "No "));
  p.line(std::string("   Modify Password: ") + (has_password(e, td + kTdModifyPassword) ? "Yes" : "No "));
  p.line("");
  p.line("   Column definitions");
  p.line("   # Name     Type     Length         Key   Expression");
  for (int i = 0; i < td_column_count(td) && !p.stopped; ++i) {
    // The table stores its first column as a number from 1, while `column_def` takes an index from
    // 0: a first column of 5 with three columns gives indexes 4, 5 and 6.
    const int c = td_first_column(td) - 1 + i;
    const uint8_t* cd = column_def(e.storage, c);
    const std::string line = right_number(uint64_t(i + 1), 4) + " " + field8(cd + kCdName) + " " + type_fields(cd) +
                             (cd_key(cd) > 0 ? "yes    " : std::string(7, ' '));
    // A negative stored type marks a computed column, and the expression is fetched only for
    // those. Passing the line's own length puts the further pieces right under the first one.
    put_expression(p, line, cd_type(cd) < 0 ? computed_text(e, t, c) : std::string(), line.size());
  }
  p.line("");
  p.line("   Current number of rows:" +
         (is_view(e, t) ? std::string("    N/A") : right_number(uint64_t(std::max(0, td_row_count(td))), 7)));
}

void all_details(Engine& e) {
  Pager p(e);
  const std::vector<int> tables = listed(e, true, false);
  for (size_t i = 0; i < tables.size(); ++i) {
    // Asks between tables even when the page is not full, and starts the count afresh, so each
    // table begins its own page.
    if (i > 0 && !p.next_page()) return;
    table_details(e, p, tables[i]);
    if (p.stopped) return;
  }
}

void all_columns(Engine& e) {
  struct Entry {
    std::string name;
    int table, column;
  };
  std::vector<Entry> entries;
  for (int t : listed(e, true, true)) {
    const uint8_t* td = table_def(e.storage, t);
    for (int i = 0; i < td_column_count(td); ++i) {
      const int c = td_first_column(td) - 1 + i;
      entries.push_back({catalog_name_text(column_def(e.storage, c) + kCdName), t, c});
    }
  }
  // Sorting brings equal names next to each other, which the test against the previous entry below
  // relies on. The stable sort keeps columns of one name in catalog order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  Pager p(e);
  p.line("   Column definitions");
  p.line("     Name     Type     Length         Table    Key   Expression");
  for (size_t i = 0; i < entries.size() && !p.stopped; ++i) {
    const Entry& en = entries[i];
    const uint8_t* cd = column_def(e.storage, en.column);
    const bool first = i == 0 || entries[i - 1].name != en.name;
    // A repeated name leaves its name and type blank. The 38 blanks equal the width of the full
    // head: 5 + 8 + 1 + 24.
    const std::string head = first ? "     " + field8(cd + kCdName) + " " + type_fields(cd) : std::string(38, ' ');
    const std::string line = head + field8(table_def(e.storage, en.table) + kTdName) +
                             (cd_key(cd) > 0 ? "  yes    " : std::string(9, ' '));
    put_expression(p, line, cd_type(cd) < 0 ? computed_text(e, en.table, en.column) : std::string(), line.size());
  }
}

// Forms or reports: the first row of each name in the system table.
void definitions(Engine& e, const char* table, const char* name_column, const char* data_column, const char* word,
                 int missing) {
  int t = -1;
  int name_at = -1, data_at = -1;
  if (find_table(e, table, &t) == kTableFound && may_access(e, t, AccessKind::Read)) {
    name_at = layout_column(e, t, name_column, T_TEXT);
    data_at = layout_column(e, t, data_column, T_TEXT);
  }
  // `name_at` is still -1 when the table was not found or may not be read, so the test stops
  // before `t` is used as an index. A missing table, an unreadable one, a missing column and an
  // empty table all end in the same message.
  if (name_at < 0 || data_at < 0 || td_row_count(table_def(e.storage, t)) <= 0) return set_error(e, missing);
  const TableLayout l = table_layout(e, t);
  auto text = [&](int i, const uint8_t* row, size_t len) {
    const ColumnData d = row_column(l, size_t(i), row, len);
    if (d.null) return std::string();
    // Cut to the declared column length, in case the row delivers more bytes than that. A null
    // value has already returned as an empty string.
    std::string s(reinterpret_cast<const char*>(d.data), std::min<size_t>(d.size, size_t(l.columns[size_t(i)].length)));
    return s;
  };
  Pager p(e);
  // `word` comes padded to 10 characters, which puts "Table" above the second row of dashes.
  p.heading = [word](Pager& q) {
    q.line(std::string("     ") + word + "Table");
    q.line("     --------  --------");
  };
  p.heading(p);
  std::vector<std::string> seen;
  RowCursor c;
  scan_open(e, c, table_info_load(e, t));
  while (scan_next(e, c) == 1 && !p.stopped) {
    const uint8_t* row = c.record + kRowHeaderSize;
    // Names count by their first 8 characters, so CUSTOMERS1 and CUSTOMERS2 both become CUSTOMER
    // and only the first one met is listed.
    std::string name = text(name_at, row, c.length).substr(0, 8);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    p.line("     " + left_text(name, 8) + "  " + left_text(text(data_at, row, c.length).substr(0, 8), 8));
  }
}

std::string operator_word(int test) {
  switch (test) {
    case kRuleExists: return "EXISTS";
    case kRuleFails: return "FAILS";
    case kRuleEq: return "EQ";
    case kRuleNe: return "NE";
    case kRuleGt: return "GT";
    case kRuleGe: return "GE";
    case kRuleLt: return "LT";
    case kRuleLe: return "LE";
    case kRuleContains: return "CONTAINS";
    case kRuleEqa: return "EQA";
    case kRuleNea: return "NEA";
    case kRuleGta: return "GTA";
    case kRuleGea: return "GEA";
    case kRuleLta: return "LTA";
    case kRuleLea: return "LEA";
    // An unknown test still prints its line, with a question mark in place of the operator.
    default: return "?";
  }
}

std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void rules(Engine& e) {
  Pager p(e);
  p.line(rules_setting_line(e));
  std::vector<RuleRow> rows;
  read_rule_rows(e, rows);
  static const char* const kConnectors[] = {"AND     ", "OR      ", "AND NOT ", "OR NOT  "};
  // True when the next condition opens a rule. A message row sets it again, since the message
  // stands before the conditions it belongs to.
  bool first = true;
  for (const RuleRow& r : rows) {
    if (p.stopped) return;
    if (r.connector == kMessageRow) {
      p.line("    Message:" + r.value.substr(0, 40));
      first = true;
      continue;
    }
    // Only the first condition of a rule carries the number; its connector is not shown, as
    // nothing precedes it. Later ones show their connector, with blanks for a value outside 0 to
    // 3, which would index past the array.
    std::string line = first ? "RULE" + right_number(uint64_t(std::max(0, r.number)), 2) + std::string(11, ' ')
                             : std::string(8, ' ') + (r.connector >= 0 && r.connector <= 3 ? kConnectors[r.connector] : "        ");
    first = false;
    line += trim(r.column1);
    // Blank fields drop out together with their keyword: QTY in ORDERS tested GT against the value
    // 0 gives "QTY IN ORDERS GT 0", and without a table just "QTY GT 0".
    if (!trim(r.table1).empty()) line += " IN " + trim(r.table1);
    line += " " + operator_word(r.test);
    if (!trim(r.column2).empty()) {
      line += " " + trim(r.column2);
      if (!trim(r.table2).empty()) line += " IN " + trim(r.table2);
    }
    if (!trim(r.value).empty()) line += " " + trim(r.value);
    p.line(line);
  }
}

void view_names(Engine& e) {
  const std::vector<int> views = listed(e, false, true);
  if (views.empty()) return set_error(e, kMsgNoViews);
  Pager p(e);
  p.line("   Views in the Database " + database_name(e));
  p.line("");
  p.line("");
  for (size_t i = 0; i < views.size(); i += 6) {
    std::string line;
    for (size_t k = i; k < std::min(i + 6, views.size()); ++k) line += "   " + left_text(name_of(e, views[k]), 8);
    // Trimming drops the padding after the last name on the line.
    if (!p.line(trim(line))) return;
  }
}

void view_details(Engine& e, Pager& p, int v) {
  const std::string name = name_of(e, v);
  p.line("");
  p.line("View: " + name);
  std::vector<ViewSource> sources;
  view_sources(e, name, sources);
  // One line a column: the table it comes from, then the further tables that have it.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  // Collects the tables under each column while keeping the order in which the columns were first
  // met. A group is created with its first table, so tables[0] below exists for each one.
  for (const ViewSource& s : sources) {
    auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& x) { return x.first == s.column; });
    if (g == groups.end()) groups.push_back({s.column, {s.table}});
    else g->second.push_back(s.table);
  }
  for (const auto& [column, tables] : groups) {
    std::string line = "   " + column + " from " + tables[0] + " ";
    for (size_t i = 1; i < tables.size(); ++i) line += " " + tables[i] + " ";
    p.line(trim(line));
  }
  std::string where;
  // The condition is optional; only a result of 1 with some text adds the WHERE lines.
  if (view_condition_text(e, name, where) == 1 && !where.empty()) {
    const std::string text = " WHERE " + where;
    // Broken at the screen width without regard to words, so that the Pager's count agrees with
    // the lines on the screen.
    for (size_t at = 0; at < text.size(); at += size_t(kScreenCols)) p.line(text.substr(at, size_t(kScreenCols)));
  }
}

}  // namespace

void list_database(Engine& e, int kind, std::optional<std::string_view> name) {
  if (!e.storage.open) return set_error(e, kMsgNoDatabase);
  // Any result but 0 ends the command before the catalog is read.
  if (command_lock_start(e, kLockList) != 0) return;
  switch (kind) {
    case 0: case 7: return summary(e);
    case 1: case 9: return all_details(e);
    case 2: return all_columns(e);
    case 4: return definitions(e, "FORMS", "FNAME", "FDATA", "Form      ", kMsgNoForms);
    case 5: return definitions(e, "REPORTS", "RNAME", "RDATA", "Report    ", kMsgNoReports);
    case 6: return rules(e);
    case 10: return view_names(e);
    case 8: case 11: {
      const std::string n(name.value_or(""));
      int t = -1;
      const int found = find_table(e, n, &t);
      // Tested before the missing-table case, and the second part only for a table that was found:
      // naming PASSTAB in a database without one reports no such table.
      if (found == kTableCompcols || (found != kTableMissing && never_listed(n))) return set_error(e, kMsgReadOnly);
      // The kind has to fit what was found. Asking for table details (8) of a view, or view
      // details (11) of a table, is answered as if the name did not exist.
      if (found == kTableMissing || (kind == 11) != (found == kTableView)) {
        set_message_arg(e, n, 1);
        return set_error(e, kMsgNoSuchTable);
      }
      if (!check_access(e, t, AccessKind::Read)) return;
      Pager p(e);
      return kind == 8 ? table_details(e, p, t) : view_details(e, p, t);
    }
    case 12: {
      const std::vector<int> views = listed(e, false, true);
      if (views.empty()) return set_error(e, kMsgNoViews);
      Pager p(e);
      for (size_t i = 0; i < views.size() && !p.stopped; ++i) view_details(e, p, views[i]);
      return;
    }
    default: return;
  }
}

void list_rights(Engine& e, const RightsFilter& f) {
  if (!check_owner(e)) return;
  // In the order of the stored permission number, which counts from 1: 3 picks {2, "INSERT"}. The
  // first member is the bit tested against the filter, so a filter of 10 (2 + 8) lets INSERT and
  // UPDATE through.
  static const std::pair<int, const char*> kRights[] = {{4, "SELECT"}, {8, "UPDATE"}, {2, "INSERT"}, {1, "DELETE"},
                                                        {16, "ALL"}};
  Pager p(e);
  p.line("           User ID        Table         Access        Column");
  p.line("           --------      --------      --------      --------");
  for_each_grant(e, [&](const GrantRow& g) {
    // Rows not marked sound are passed over before `perm` is used as an index below. The
    // callback's result says whether to go on: true moves to the next grant, false comes after
    // [ESC].
    if (!g.sound || p.stopped) return !p.stopped;
    // The user identifier is stored scrambled with the password key and has to be turned back
    // before it can be compared with the filter or shown.
    const Secret who = password_unscramble(password_key(e), g.user.data(), 8);
    const std::string user = trim(std::string(who.view()));
    if (f.table && !catalog_name_equal(g.table, *f.table)) return true;
    if (f.user && !same_password(user, *f.user)) return true;
    const auto& [bit, word] = kRights[g.perm - 1];
    if (f.rights != 0 && (f.rights & bit) == 0) return true;
    std::string line = std::string(11, ' ') + left_text(user, 8) + std::string(6, ' ') + left_text(trim(g.table), 8) +
                       std::string(6, ' ') + left_text(word, 8) + std::string(6, ' ');
    // A grant without columns applies to no particular one, so the line ends after the access
    // word.
    if (g.columns.empty()) return p.line(trim(line));
    for (size_t i = 0; i < g.columns.size(); ++i) {
      p.line(line + trim(g.columns[i]));
      // Further columns stand alone under the first; 53 is the width of the fields before it, 11 +
      // 8 + 6 + 8 + 6 + 8 + 6.
      line = std::string(53, ' ');
    }
    return !p.stopped;
  });
}

}  // namespace zent
