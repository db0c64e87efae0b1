/*
 * Delivers the rows of a form or report definition one at a time and turns them into lines, words
 * and numbers. The joining readers know only DefinitionSource and pull as many rows as a line
 * needs, so they work alike on a list of texts and on a table scan. A stored source has to be
 * opened first; open and next_row share the cursor and the pending flag. The slicing functions and
 * TokenReader return views into the caller's text, which must outlive them.
 */
#include "screens/definition_rows.h"

#include <algorithm>
#include <cstdint>

#include "core/ascii.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/table_info.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"

namespace zent {

namespace {

constexpr int kText = 3, kNote = 8;
// Holds a running number within int range; the int64_t arithmetic leaves room for one more digit
// before each cut back to the cap.
constexpr int64_t kNumberCap = 999999999;

void cut_trailing_blanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

std::string_view cut_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The text of a TEXT or NOTE column; null reads as "".
std::string column_text(const TableLayout& l, int i, const uint8_t* row, size_t len) {
  const ColumnData d = row_column(l, size_t(i), row, len);
  if (d.null || !d.data) return {};
  size_t n = d.size;
  // A TEXT value is held to the declared column length, while a NOTE value keeps its stored size.
  if (l.columns[size_t(i)].type == kText && n > size_t(l.columns[size_t(i)].length))
    n = size_t(l.columns[size_t(i)].length);
  std::string s(reinterpret_cast<const char*>(d.data), n);
  cut_trailing_blanks(s);
  return s;
}

bool same_name_text(std::string_view a, std::string_view b) {
  a = cut_trailing_blanks(a);
  b = cut_trailing_blanks(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

int text_column(const Engine& e, int table, std::string_view name) {
  const TableLayout l = table_layout(e, table);
  for (size_t i = 0; i < l.columns.size(); ++i)
    if (catalog_name_equal(l.columns[i].name.data(), name) &&
        (l.columns[i].type == kText || l.columns[i].type == kNote))
      return int(i);
  return -1;
}

// The sign is applied at the end, so the place of the "-" does not matter: "1-2" gives -12, and
// "12a3" gives 123.
int digits_number(std::string_view s) {
  int64_t v = 0;
  bool negative = false;
  for (char c : s) {
    if (c == '-') negative = true;
    else if (c >= '0' && c <= '9') v = std::min(kNumberCap, v * 10 + (c - '0'));
  }
  return int(negative ? -v : v);
}

}  // namespace

ListedDefinitionRows::ListedDefinitionRows(std::vector<std::string> rows) : rows_(std::move(rows)) {
  // Blanks are cut once here so that listed rows reach the readers in the same form as stored
  // ones.
  for (std::string& r : rows_) cut_trailing_blanks(r);
}

bool ListedDefinitionRows::next_row(Engine&, std::string& text) {
  if (next_ >= rows_.size()) return false;
  text = rows_[next_++];
  return true;
}

// Constructor and destructor stand here because the header only declares RowCursor, and unique_ptr
// needs the full type to delete it.
StoredDefinitionRows::StoredDefinitionRows() = default;
StoredDefinitionRows::~StoredDefinitionRows() = default;

DefinitionLookup StoredDefinitionRows::open(Engine& e, std::string_view table, std::string_view name_column,
                                            std::string_view data_column, std::string_view name) {
  // Clearing the old walk first lets one object be opened again; after a missing table or column,
  // table() gives -1 and next_row finds no cursor.
  cursor_.reset();
  pending_ = false;
  rows_read_ = 0;
  table_ = -1;
  int t = -1;
  if (find_table(e, table, &t) != kTableFound) return kDefinitionTableMissing;
  name_column_ = text_column(e, t, name_column);
  data_column_ = text_column(e, t, data_column);
  if (name_column_ < 0 || data_column_ < 0) return kDefinitionTableMissing;
  table_ = t;
  name_ = std::string(name);
  flush_streams(e, t);
  cursor_ = std::make_unique<RowCursor>();
  scan_open(e, *cursor_, table_info_load(e, t));
  // The first match is found but not delivered: advance leaves the cursor on it with pending_ set,
  // and the first next_row hands it out without moving.
  return advance(e) ? kDefinitionFound : kDefinitionNameMissing;
}

bool StoredDefinitionRows::advance(Engine& e) {
  pending_ = false;
  if (!cursor_) return false;
  const TableLayout l = table_layout(e, table_);
  // Any result other than 1 ends the walk, and the cursor is then dropped so that later calls
  // return false at once.
  while (scan_next(e, *cursor_) == 1) {
    const uint8_t* row = cursor_->record + kRowHeaderSize;
    if (same_name_text(column_text(l, name_column_, row, cursor_->length), name_)) {
      pending_ = true;
      return true;
    }
  }
  cursor_.reset();
  return false;
}

bool StoredDefinitionRows::next_row(Engine& e, std::string& text) {
  // With three matching rows, open stops on the first, the first call delivers it, and the next
  // two calls each advance before delivering.
  if (!pending_ && !advance(e)) return false;
  const TableLayout l = table_layout(e, table_);
  text = column_text(l, data_column_, cursor_->record + kRowHeaderSize, cursor_->length);
  pending_ = false;
  // Counts rows delivered, not the rows of other names passed over by the scan.
  ++rows_read_;
  return true;
}

DefinitionLookup read_definition_rows(Engine& e, std::string_view table, std::string_view name_column,
                                      std::string_view data_column, std::string_view name,
                                      std::vector<std::string>& out) {
  out.clear();
  StoredDefinitionRows rows;
  const DefinitionLookup found = rows.open(e, table, name_column, data_column, name);
  std::string text;
  while (found == kDefinitionFound && rows.next_row(e, text)) out.push_back(text);
  return found;
}

// ---- numbers, tokens, names ---------------------------------------------------------------

int fixed_number(std::string_view line, size_t first, size_t last) {
  if (first >= line.size() || last < first) return -1;
  // substr stops at the end of the line, so a field cut short is read from what is there: columns
  // 2 to 9 of "AB  12" give 12.
  const std::string_view part = line.substr(first, last - first + 1);
  if (part.find_first_not_of(' ') == std::string_view::npos) return -1;
  return digits_number(part);
}

int word_number(std::string_view word) { return digits_number(word); }

int number_digit(int number, int place) {
  // Tested before the magnitude is taken, since -1 would otherwise show a units digit of 1. For
  // 472, place 1 divides once to 47 and gives 7.
  if (number == -1) return 0;
  int64_t v = number < 0 ? -int64_t(number) : number;
  for (int i = 0; i < place; ++i) v /= 10;
  return int(v % 10);
}

// Blanks and "=" separate alike, so "A = 12" yields "A" and then "12". At the end of the text the
// position stays put and each further call gives "".
std::string_view TokenReader::word() {
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '=')) ++pos_;
  const size_t start = pos_;
  while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '=') ++pos_;
  return text_.substr(start, pos_ - start);
}

int TokenReader::number() { return digits_number(word()); }

std::string_view line_columns(std::string_view line, size_t first, size_t last) {
  if (first >= line.size() || last < first) return {};
  return cut_trailing_blanks(line.substr(first, last - first + 1));
}

std::string_view line_from(std::string_view line, size_t first) {
  return first >= line.size() ? std::string_view() : line.substr(first);
}

std::string definition_name(std::string_view text) {
  // The cut to eight characters comes before the trim, so "ORDER   X" becomes "ORDER".
  return std::string(cut_trailing_blanks(text.substr(0, kDefinitionNameLength)));
}

bool definition_names_equal(std::string_view a, std::string_view b) {
  // Characters past the eighth play no part: "CUSTOMER1" equals "customer2".
  return same_name_text(a.substr(0, kDefinitionNameLength), b.substr(0, kDefinitionNameLength));
}

// ---- joining rows into lines --------------------------------------------------------------

bool read_joined_line(Engine& e, DefinitionSource& rows, std::string& line, size_t limit) {
  if (!rows.next_row(e, line)) return false;
  std::string next;
  // The limit is tested before a join, not after it, so a line can end up longer: 300 characters
  // ending in "+" and a row of 100 make 399.
  while (!line.empty() && line.back() == '+' && line.size() < limit) {
    // The "+" is removed only once the next row is in hand; on false the line still holds its
    // unfinished text.
    if (!rows.next_row(e, next)) return false;
    line.pop_back();
    line += next;
  }
  return true;
}

bool read_text_line(Engine& e, DefinitionSource& rows, std::string& line) {
  if (!rows.next_row(e, line)) return false;
  std::string next;
  // The test runs again on the new end after each join, so a continuation row can itself ask for
  // another.
  while (!line.empty() && line.size() < kFormTextLineLimit &&
         (line.back() == '+' || line.back() == 'E' || line.back() == 'e')) {
    if (!rows.next_row(e, next)) return false;
    line.pop_back();
    line += next;
  }
  return true;
}

bool read_field_line(Engine& e, DefinitionSource& rows, FieldLine& out) {
  out = FieldLine{};
  constexpr size_t kDefaultPart = 39;
  std::string full;
  if (!rows.next_row(e, full)) return false;
  // The first row's length marks where the default text starts, a border that can no longer be
  // seen once the rows are joined.
  const size_t own = full.size();
  std::string next;
  while (full.size() > kDefaultPart && full.back() == '+' && full.size() < kDefinitionLineLimit) {
    if (!rows.next_row(e, next)) return false;
    full.pop_back();
    full += next;
    out.continued = true;
  }
  if (!out.continued) {
    out.line = std::move(full);
    return true;
  }
  // A first row of 45 characters ending in "+" followed by "ABC" joins to 47: the line is the
  // first 44 and the default text is "ABC".
  out.line = full.substr(0, own - 1);
  out.default_text = full.substr(own - 1);
  return true;
}

}  // namespace zent
