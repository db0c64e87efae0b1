/*
 * Gathers the names of one kind of object and turns the user's pick into the text to hand back.
 * run_choice_list asks collect_choices for the list, shows it and maps the answer; collect_choices
 * checks the kind, sets title and word, then lets one collector append to the item vector inside
 * the ChoiceList. Database names come from the directory and need no open database, while the
 * other kinds read the catalog and leave out what may_access refuses. The word stays empty for an
 * unknown kind, which tells that case from a valid kind without items.
 */
#include "screens/choice_list.h"

#include <algorithm>
#include <cctype>

#include "console/console.h"
#include "engine/engine.h"
#include "platform/dir_search.h"
#include "security/access.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"

namespace zent {

namespace {

constexpr size_t kMaxItems = size_t(kPickListMaxItems);
constexpr size_t kNameMax = 8;

std::string upper(std::string s) {
  // std::toupper is undefined for negative values, so a character above 127 must pass through
  // unsigned char first.
  for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

bool full(const std::vector<std::string>& items) { return items.size() >= kMaxItems; }

// Each database once: every "*.qdx" of the current directory (any case) without its digit
// and extension, upper-cased, at most 8 characters, in sorted order.
void databases(Engine& e, std::vector<std::string>& items) {
  DirSearch search;
  if (!search.start(e.os, "*.QDX", 0)) return;
  while (std::optional<DirEntry> entry = search.next()) {
    // The last five characters are the digit and ".QDX", so "SALES1.QDX" gives "SALES"; a name of
    // five or fewer would leave nothing.
    if (entry->name.size() <= 5) continue;
    const std::string name = upper(entry->name.substr(0, entry->name.size() - 5)).substr(0, kNameMax);
    if (std::find(items.begin(), items.end(), name) == items.end()) items.push_back(name);
  }
  std::sort(items.begin(), items.end());
  // Cutting after the sort keeps the alphabetically first names, whatever order the directory
  // gave.
  if (items.size() > kMaxItems) items.resize(kMaxItems);
}

bool is_view(const Engine& e, int t) { return td_row_count(table_def(e.storage, t)) == kViewRowCount; }
std::string table_name(const Engine& e, int t) { return catalog_name_text(table_def(e.storage, t) + kTdName); }

bool system_table_name(std::string_view name) {
  for (const char* s : {"COMPCOLS", "FORMS", "VIEWS", "REPORTS", "RULES", "VIEWWHER", "PASSTAB"})
    if (catalog_name_equal(name, s)) return true;
  return false;
}

// The user's tables (views false) or the views, in catalog order.
void tables(Engine& e, bool views, std::vector<std::string>& items) {
  for (int t = 0; t < table_count(e.storage) && !full(items); ++t) {
    const std::string name = table_name(e, t);
    // System names are dropped from the table list only. The cap counts names kept, so skipped
    // entries do not use it up.
    if (is_view(e, t) != views || (!views && system_table_name(name))) continue;
    if (may_access(e, t, AccessKind::Read)) items.push_back(name);
  }
}

// The distinct texts of the first column of a definitions table (FORMS, REPORTS).
void definition_names(Engine& e, std::string_view table, std::vector<std::string>& items) {
  int t = -1;
  if (find_table(e, table, &t) != kTableFound || !may_access(e, t, AccessKind::Read)) return;
  const TableLayout l = table_layout(e, t);
  if (l.columns.empty() || l.columns[0].type != T_TEXT) return;
  RowCursor c;
  scan_open(e, c, table_info_load(e, t));
  while (!full(items) && scan_next(e, c) == 1) {
    const ColumnData d = row_column(l, 0, c.record + kRowHeaderSize, c.length);
    if (d.null) continue;
    std::string name(reinterpret_cast<const char*>(d.data), std::min(d.size, kNameMax));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Several rows can carry the same name, one for each line of a definition, so repeats are
    // dropped; the comparison is exact, case included.
    if (!name.empty() && std::find(items.begin(), items.end(), name) == items.end()) items.push_back(name);
  }
}

void columns(Engine& e, std::string_view table, std::vector<std::string>& items) {
  int t = -1;
  const int found = find_table(e, table, &t);
  // Views pass here, unlike in definition_names, because their columns can be listed too.
  if ((found != kTableFound && found != kTableView) || !may_access(e, t, AccessKind::Read)) return;
  const uint8_t* td = table_def(e.storage, t);
  // td_first_column counts from 1 and column_def from 0: with a first column of 5, i = 0 reads
  // column_def 4.
  for (int i = 0; i < td_column_count(td) && !full(items); ++i)
    items.push_back(catalog_name_text(column_def(e.storage, td_first_column(td) - 1 + i) + kCdName));
}

struct KindText {
  const char* title;
  const char* word;
};
// Indexed by kind - 1, so the order must follow ChoiceKind: kChooseReport is 5 and finds "reports"
// at index 4.
constexpr KindText kKinds[] = {
    {"Choose a database", "databases"}, {"Choose a table", "tables"},   {"Choose a view", "views"},
    {"Choose a form", "forms"},         {"Choose a report", "reports"}, {"Choose a column", "columns"},
};

}  // namespace

ChoiceList collect_choices(Engine& e, int kind, std::optional<std::string_view> table) {
  ChoiceList c;
  if (kind < kChooseDatabase || kind > kChooseColumn) return c;
  c.list.rows = true;
  c.list.title = kKinds[kind - 1].title;
  c.word = kKinds[kind - 1].word;
  std::vector<std::string>& items = c.list.items;
  if (kind == kChooseDatabase) {
    databases(e, items);
    return c;
  }
  // Title and word are already set here, so a closed database looks like a valid kind with no
  // items and gets the message.
  if (!e.storage.open) return c;
  switch (kind) {
    case kChooseTable: tables(e, false, items); break;
    case kChooseView: tables(e, true, items); break;
    case kChooseForm: definition_names(e, "FORMS", items); break;
    case kChooseReport: definition_names(e, "REPORTS", items); break;
    case kChooseColumn: columns(e, table.value_or(""), items); break;
    default: break;
  }
  return c;
}

std::optional<std::string> run_choice_list(Engine& e, int kind, std::optional<std::string_view> table,
                                           int start_line) {
  const ChoiceList c = collect_choices(e, kind, table);
  if (c.word.empty()) return std::nullopt;
  if (c.list.items.empty()) {
    ScreenOnly screen_only(e);
    put_text(e, "No " + c.word + " available to be choosen");
    new_line(e);
    put_text(e, "Press any key to continue ");
    read_key(e);
    return std::nullopt;
  }
  const int answer = pick_list(e, c.list, start_line);
  if (answer == kPickEsc) return std::string("ESC");
  if (answer == kPickHelp) return std::string("HELP");
  if (answer < 1 || size_t(answer) > c.list.items.size()) return std::nullopt;
  // Answers count from 1, so 3 gives items[2]; the test above keeps the index inside the list.
  return c.list.items[size_t(answer - 1)];
}

}  // namespace zent
