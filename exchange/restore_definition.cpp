// The definition lines of a restore: columns and tables read by their structure, views,
// passwords, rights and keys.
#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "exchange/load.h"
#include "exchange/restore_internal.h"
#include "messages/messages.h"
#include "security/access.h"
#include "security/grant.h"
#include "security/passwords.h"
#include "security/scramble.h"
#include "selection/views/views.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/definitions/definitions.h"
#include "storage/keys/keys.h"
#include "storage/locks/command_locks.h"
#include "storage/locks/locks.h"

namespace zent {

namespace {

constexpr size_t kColumnLineMax = 400;

char quote(const Engine& e) { return char(e.values.fmt.quotes); }

std::string trimmed(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const size_t end = s.find_last_not_of(' ');
  return std::string(s.substr(b, end - b + 1));
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The type a word names (1..8), or 0.
int type_of_word(std::string_view w) {
  static const char* const kTypes[] = {"INTEGER", "REAL", "TEXT", "DATE", "TIME", "CURRENCY", "DOUBLE", "NOTE"};
  for (int i = 0; i < 8; ++i)
    if (w == kTypes[i]) return i + 1;
  return 0;
}

// One column line: name [ =expression] type [length] [KEY].
void define_column_line(Engine& e, const std::string& line) {
  const size_t name_end = line.find(' ');
  ColumnStatement c;
  c.name = line.substr(0, std::min(name_end, line.size()));
  if (c.name.empty()) return;
  c.name_too_long = c.name.size() > 8;
  // The type: the last blank-delimited type word of the line.
  size_t type_at = std::string::npos, type_len = 0;
  // The last match wins, since an expression may contain a type word earlier on the line. The test
  // b > 0 passes over the column's own name: in "DATE DATE" the word at 0 is the name and the one
  // at 5 the type.
  for (size_t at = 0; at < line.size();) {
    const size_t b = line.find_first_not_of(' ', at);
    if (b == std::string::npos) break;
    size_t end = line.find(' ', b);
    if (end == std::string::npos) end = line.size();
    if (b > 0 && type_of_word(std::string_view(line).substr(b, end - b)) != 0) {
      type_at = b;
      type_len = end - b;
    }
    at = end;
  }
  if (type_at == std::string::npos || type_at <= name_end) return;
  c.type = type_of_word(std::string_view(line).substr(type_at, type_len));
  // A computed column: the text after the " =" that follows the name.
  const size_t eq = line.find(" =", c.name.size());
  // For "TOT =A+B REAL" the sign is found at 3 and the type at 9, so the 4 characters from 5 on
  // are taken and trimmed to "A+B".
  if (eq != std::string::npos && eq < type_at) c.expression = trimmed(std::string_view(line).substr(eq + 2, type_at - eq - 2));
  const std::vector<std::string> after = line_words(std::string_view(line).substr(type_at + type_len), quote(e));
  size_t i = 0;
  // The length is optional and known by its leading digit: "TEXT 20 KEY" gives length 20 and a
  // key, while "INTEGER KEY" goes straight to the key.
  if (i < after.size() && !after[i].empty() && after[i][0] >= '0' && after[i][0] <= '9') {
    c.length = std::atoi(after[i].c_str());
    ++i;
  }
  if (i < after.size() && after[i] == "KEY") c.key = true;
  define_column(e, c);
}

}  // namespace

// Words end at blanks only here, not at = or quotes as in line_words, so a password keeps those
// characters and its inner blanks. "OWNER my pass" with one word skipped gives "my pass"; a line
// with too few words gives an empty text.
std::string rest_after_words(std::string_view line, size_t words) {
  size_t at = 0;
  for (size_t w = 0; w < words; ++w) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string_view::npos) return {};
    at = line.find(' ', at);
    if (at == std::string_view::npos) return {};
  }
  return trimmed(line.substr(at));
}

std::string scrambled_password(const Engine& e, std::string_view clear) {
  std::string s;
  for (size_t i = 0; i < clear.size(); ++i) s += char(scramble_char(password_key(e), i, uint8_t(clear[i])));
  return s;
}

void restore_columns(RestoreFile& f) {
  Engine& e = f.e;
  std::string line, joined;
  while (f.next(line)) {
    // Only a TABLES line ends the columns. It is given back so that restore_lines reads it again
    // and calls restore_tables.
    if (line_kind(line) == LineKind::Tables) {
      f.give_back(line);
      break;
    }
    // A closing + continues the column on the next line. Text past 400 characters in all is
    // dropped, but the lines are still read, so the next column starts in the right place.
    const bool more = !line.empty() && line.back() == '+';
    if (more) line.pop_back();
    if (joined.size() < kColumnLineMax) joined += line.substr(0, kColumnLineMax - joined.size());
    if (more) continue;
    define_column_line(e, joined);
    show_and_clear_error(e);
    joined.clear();
  }
}

void restore_tables(RestoreFile& f) {
  Engine& e = f.e;
  std::string line;
  while (f.next(line)) {
    // A table opens with a line ending in " WITH +". The first line that does not is given back,
    // as it belongs to another group.
    if (!ends_with(line, " WITH +")) {
      f.give_back(line);
      return;
    }
    // The name takes at most 8 characters without running into the 7 of " WITH +": for "T WITH +"
    // the line has 8, and 8 - 7 leaves just "T".
    const std::string table = trimmed(line.substr(0, std::min<size_t>(8, line.size() - 7)));
    std::vector<std::string> columns;
    while (f.next(line)) {
      columns.push_back(trimmed(line.substr(0, std::min<size_t>(8, line.size()))));
      if (line.empty() || line.back() != '+') break;
    }
    define_table(e, table, columns);
    show_and_clear_error(e);
  }
}

void restore_view(RestoreFile& f, const std::string& head) {
  Engine& e = f.e;
  const std::vector<std::string> hw = line_words(head, quote(e));
  if (hw.size() < 2) return;
  std::vector<std::string> columns, tables;
  std::optional<std::string> where;
  std::string line;
  while (f.next(line)) {
    const std::vector<std::string> w = line_words(line, quote(e));
    if (w.empty() || w[0] != "FROM") {
      // Until the FROM line, the first word of each line is a column; an empty line or one
      // starting with a lone + adds none.
      if (!w.empty() && w[0] != "+") columns.push_back(w[0]);
      continue;
    }
    size_t i = 1;
    // Tables run up to WHERE or the end of the line. Without WHERE the condition stays unset,
    // which differs from an empty text; with it, the condition is joined from the following lines
    // for as long as they end in +.
    for (; i < w.size() && w[i] != "WHERE"; ++i) tables.push_back(w[i]);
    if (i < w.size()) {
      std::string text;
      while (f.next(line)) {
        const bool more = !line.empty() && line.back() == '+';
        if (more) line.pop_back();
        text += line;
        if (!more) break;
      }
      where = text;
      f.next(line);  // the empty line after a condition
    }
    break;
  }
  define_view(e, hw[1], columns, tables, where);
}

void restore_passwords(RestoreFile& f) {
  Engine& e = f.e;
  std::string line;
  while (f.next(line)) {
    const std::vector<std::string> w = line_words(line, quote(e));
    // The first line that is not of the form RPW or MPW FOR name is given back, so that
    // restore_lines can deal with it.
    if (line_kind(line) != LineKind::None || w.size() < 4 || (w[0] != "RPW" && w[0] != "MPW") || w[1] != "FOR") {
      f.give_back(line);
      return;
    }
    // RPW FOR name IS password: the password is the rest of the line.
    set_table_password(e, w[2], scrambled_password(e, rest_after_words(line, 4)), false, w[0] == "MPW");
    show_and_clear_error(e);
  }
}

void restore_grant(RestoreFile& f, const std::string& head) {
  Engine& e = f.e;
  std::vector<std::string> w = line_words(head, quote(e));
  if (w.size() < 3) return;
  static const char* const kRights[] = {"SELECT", "UPDATE", "INSERT", "DELETE", "ALL"};
  // Rights count from 1 in the order of kRights; 0 remains for an unknown word and is refused
  // below.
  int right = 0;
  for (int i = 0; i < 5; ++i)
    if (w[1] == kRights[i]) right = i + 1;
  GrantRequest g;
  std::string tail = head;
  size_t on = 2;
  // Without ON as the third word, the update columns follow one a line until a line starting with
  // ") ON". That line then replaces the head: w and tail switch to it and on becomes 1, so the
  // offsets below fit both forms.
  if (w[2] != "ON") {
    std::string line;
    while (f.next(line)) {
      const std::vector<std::string> cw = line_words(line, quote(e));
      if (!cw.empty() && cw[0] == ")" && cw.size() > 1 && cw[1] == "ON") {
        w = cw;
        tail = line;
        on = 1;
        break;
      }
      if (!cw.empty()) g.update_columns.push_back(cw[0]);
    }
  }
  // Counted from ON come the table, TO and the user. In "GRANT SELECT ON T TO U" on is 2, the
  // table is w[3], and the user is what follows the first on + 3 = 5 words.
  if (w.size() < on + 4 || w[on] != "ON" || w[on + 2] != "TO" || right == 0) {
    show_error_text(e, "The right cannot be granted: " + head);
    return;
  }
  g.table = w[on + 1];
  g.rights = {right};
  g.users = {scrambled_password(e, rest_after_words(tail, on + 3))};
  grant_rights(e, g);
}

void restore_key(RestoreFile& f, const std::string& line) {
  Engine& e = f.e;
  const std::vector<std::string> w = line_words(line, quote(e));
  if (w.size() < 6 || w[1] != "KEY" || w[2] != "FOR" || w[4] != "IN") return;
  if (command_lock_start(e, kLockBuildKey) != 0) return;
  int table = -1, column = -1;
  const int found = find_table(e, w[5], &table);
  if (found == kTableMissing) {
    set_message_arg(e, w[5], 1);
    return set_error(e, kMsgNoSuchTable);
  }
  if (found == kTableView) {
    set_message_arg(e, w[5], 1);
    return set_error(e, kMsgViewNotTable);
  }
  if (!check_access(e, table, AccessKind::Update)) return;
  if (find_column(e, w[3], table, &column) != 1) return set_error(e, kMsgNoSuchColumn);
  if (cd_data_type(column_def(e.storage, column)) == 8) return set_error(e, kMsgNoteColumnKey);
  // A column that already has a key is left as it is, without an error, so a repeated BUILD line
  // does not build it again.
  if (cd_key(column_def(e.storage, column)) > 0) return;
  if (lock_table(e, kLockBuildKey.name, table) != 0) return;
  end_command(e);
  build_key(e, table, column);
}

// Blanks and = both separate words, so "SET CASE=ON" and "SET CASE = ON" each give three words
// with ON as the third. Inside quotes both are kept, and a doubled quote gives one.
std::vector<std::string> line_words(std::string_view line, char q) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '=')) ++at;
    if (at >= line.size()) break;
    std::string w;
    if (line[at] == q) {
      ++at;
      while (at < line.size()) {
        if (line[at] == q) {
          if (at + 1 < line.size() && line[at + 1] == q) {
            w += q;
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        w += line[at++];
      }
    } else {
      while (at < line.size() && line[at] != ' ' && line[at] != '=') w += line[at++];
    }
    out.push_back(std::move(w));
  }
  return out;
}

// No quote in the line gives nullopt, while empty quotes give an empty text; restore_quotes relies
// on the difference. Without a closing quote the field runs to the end of the line.
std::optional<std::string> quoted_field(std::string_view line, char q) {
  const size_t at = line.find(q);
  if (at == std::string_view::npos) return std::nullopt;
  std::string w;
  for (size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] == q) {
      if (i + 1 < line.size() && line[i + 1] == q) {
        w += q;
        ++i;
        continue;
      }
      return w;
    }
    w += line[i];
  }
  return w;
}

}  // namespace zent
