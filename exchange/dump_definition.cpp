// The definition part of a dump and the rights lines.
#include <set>

#include "engine/engine.h"
#include "exchange/dump_format.h"
#include "exchange/dump_internal.h"
#include "security/passwords.h"
#include "security/rights_rows.h"
#include "security/scramble.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/computed/computed.h"
#include "storage/views/view_catalog.h"

namespace zent {

namespace {

std::string field8(const uint8_t* name) { return std::string(reinterpret_cast<const char*>(name), 8); }
std::string pad(std::string s, size_t n) {
  if (s.size() < n) s.resize(n, ' ');
  return s;
}

// The tables a part of the definition covers: the named one, or every table but the
// system tables (views too when asked).
std::vector<int> dumped_tables(const Dump& d, bool views) {
  // A named table is returned as it is, without the system or view tests, so a named view comes
  // back even when views is false.
  if (d.table >= 0) return {d.table};
  std::vector<int> out;
  for (int t = 0; t < table_count(d.e.storage); ++t)
    if (!is_system_table(d.e, t) && (views || !is_view(d.e, t))) out.push_back(t);
  return out;
}

// The table whose directory range holds column c.
int owner_of(const Engine& e, int c) {
  for (int t = 0; t < table_count(e.storage); ++t) {
    const uint8_t* td = table_def(e.storage, t);
    // The stored first column counts from 1 while c counts from 0. A table with first column 5 and
    // 3 columns owns indexes 4, 5 and 6.
    const int first = td_first_column(td) - 1;
    if (c >= first && c < first + td_column_count(td)) return t;
  }
  return -1;
}

// The columns of table t the dump writes: the listed ones, or all.
std::vector<int> table_columns(const Dump& d, int t) {
  // The listed columns belong to the named table alone; a different table falls through to its
  // full range.
  if (t == d.table && !d.columns.empty()) return d.columns;
  const uint8_t* td = table_def(d.e.storage, t);
  std::vector<int> out;
  for (int i = 0; i < td_column_count(td); ++i) {
    const int c = td_first_column(td) - 1 + i;
    if (d.r.all_columns && is_system_column(catalog_name_text(column_def(d.e.storage, c) + kCdName))) continue;
    out.push_back(c);
  }
  return out;
}

void put_column(Dump& d, int table, int c) {
  const uint8_t* cd = column_def(d.e.storage, c);
  std::string line = field8(cd + kCdName);
  // A negative type marks a computed column, whose expression goes between the name and the type.
  // That can make the line long, which is why the result passes through cut_definition_line.
  if (cd_type(cd) < 0) line += " =" + computed_text(d.e, table, c);
  line += column_type_field(cd_data_type(cd), cd_length(cd));
  d.put(cut_definition_line(line, d.width));
}

// With a named table its own columns are written in order. Otherwise the whole column directory is
// walked and a name shared by several tables is written once, with the type of its first holder.
void put_columns(Dump& d) {
  d.put("COLUMNS");
  Engine& e = d.e;
  if (d.table >= 0) {
    for (int c : table_columns(d, d.table)) put_column(d, d.table, c);
    return;
  }
  std::set<std::string> seen;
  for (int c = 0; c < column_count(e.storage); ++c) {
    const std::string name = catalog_name_text(column_def(e.storage, c) + kCdName);
    const int t = owner_of(e, c);
    // The insert must stay last in this test. A column without an owner that entered the set first
    // would hide a later owned column of the same name.
    if (t < 0 || is_system_column(name) || !seen.insert(name).second) continue;
    put_column(d, t, c);
  }
}

void put_tables(Dump& d) {
  d.put("TABLES");
  for (int t : dumped_tables(d, false)) {
    // Needed for a named view, which dumped_tables does not filter out; only the TABLES heading is
    // written then.
    if (is_view(d.e, t)) continue;
    const std::vector<int> cols = table_columns(d, t);
    d.put(field8(table_def(d.e.storage, t) + kTdName) + " WITH +");
    for (size_t i = 0; i < cols.size(); ++i)
      d.put(field8(column_def(d.e.storage, cols[i]) + kCdName) + (i + 1 < cols.size() ? " +" : ""));
  }
}

// Writes nothing when there are no views. Otherwise END closes the definition in progress, the
// views follow, and the last line opens the definition again so that the passwords written next
// fall inside it.
void put_views(Dump& d) {
  Engine& e = d.e;
  std::vector<int> views;
  for (int t = 0; t < table_count(e.storage); ++t)
    if (is_view(e, t) && !is_system_table(e, t)) views.push_back(t);
  if (views.empty()) return;
  d.put("END");
  for (int v : views) {
    const std::string name = catalog_name_text(table_def(e.storage, v) + kTdName);
    std::vector<ViewSource> sources;
    view_sources(e, name, sources);
    d.put("VIEW     " + field8(table_def(e.storage, v) + kTdName) + " WITH +");
    // A column may come from several of the view's sources, but the view lists it once, at its
    // first appearance.
    std::set<std::string> seen;
    for (const ViewSource& s : sources)
      if (seen.insert(s.column).second) d.put(pad(s.column, 9) + "+");
    std::string from = "FROM     ";
    for (const std::string& t : view_table_names(sources)) from += pad(t, 9);
    std::string where;
    const bool has_where = view_condition_text(e, name, where) == 1 && !where.empty();
    if (has_where) from += "WHERE    +";
    d.put(from);
    // The condition goes on lines of its own after the "WHERE    +" line, cut to the dump width,
    // and an empty line ends it.
    if (has_where) {
      d.put(cut_definition_line(where, d.width));
      d.put(std::string());
    }
  }
  d.put("DEFINE " + std::string(database_base_name(e)));
}

std::string password_text(const Engine& e, const uint8_t* field) {
  Secret s;
  password_for_dump(e, field, s);
  // The text is copied because the Secret it is viewed through ends with this function.
  return std::string(s.view());
}

}  // namespace

bool is_system_column(std::string_view name) {
  for (const char* s : {"EXPREL", "EXPATT", "EXPTYP", "EXPPOL", "EXPTBL", "EXPALG", "PWUSERID", "PWTABLE",
                        "PWPERM", "PWUPDCOL", "PWCOLIST", "VIEWWHER", "VTABLE"})
    if (catalog_name_equal(name, s)) return true;
  return false;
}

bool is_system_table(const Engine& e, int t) {
  // The name is a fixed field of 8 bytes, so the view gets its length explicitly instead of
  // relying on a terminator.
  const uint8_t* n = table_def(e.storage, t) + kTdName;
  for (const char* s : {"COMPCOLS", "PASSTAB", "VIEWS", "VIEWWHER"})
    if (catalog_name_equal(std::string_view(reinterpret_cast<const char*>(n), 8), s)) return true;
  return false;
}

// A view is an ordinary table entry whose row count holds a marker value, so that count must not
// be used as a number of rows before this test.
bool is_view(const Engine& e, int t) { return td_row_count(table_def(e.storage, t)) == kViewRowCount; }

std::string database_base_name(const Engine& e) {
  const std::string& p = e.storage.path;
  // The colon counts as a separator too, so both "C:\DATA\SALES" and "C:SALES" give "SALES". A
  // path with no separator is returned whole.
  const size_t cut = p.find_last_of("\\/:");
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

void write_definition(Dump& d) {
  Engine& e = d.e;
  d.put("DEFINE " + database_base_name(e));
  d.put("OWNER " + password_text(e, e.storage.fixed.data() + kHdrOwnerPassword));
  put_columns(d);
  put_tables(d);
  if (d.table < 0) put_views(d);
  d.put("PASSWORDS");
  // Views are included here, unlike in the key lines below, because they carry read and modify
  // passwords as well.
  for (int t : dumped_tables(d, true)) {
    const uint8_t* td = table_def(e.storage, t);
    const std::string name = field8(td + kTdName);
    d.put("RPW FOR " + name + " IS " + password_text(e, td + kTdReadPassword));
    d.put("MPW FOR " + name + " IS " + password_text(e, td + kTdModifyPassword));
  }
  d.put("END");
  for (int t : dumped_tables(d, false)) {
    const uint8_t* td = table_def(e.storage, t);
    for (int i = 0; i < td_column_count(td); ++i) {
      const uint8_t* cd = column_def(e.storage, td_first_column(td) - 1 + i);
      if (cd_key(cd) > 0) d.put("BUILD KEY FOR " + field8(cd + kCdName) + " IN " + field8(td + kTdName));
    }
  }
}

// Writes one GRANT for each sound grant row, limited to the named table if there is one. The USER
// line waits for the first matching grant, so a dump without grants gets no output from here.
void write_rights(Dump& d) {
  Engine& e = d.e;
  static const char* const kRights[] = {"SELECT   ", "UPDATE   ", "INSERT   ", "DELETE   ", "ALL      "};
  const std::string named = d.table >= 0 ? catalog_name_text(table_def(e.storage, d.table) + kTdName) : "";
  bool user_written = false;
  for_each_grant(e, [&](const GrantRow& g) {
    // The sound test has to come before g.perm is used below, where it picks one of five texts as
    // a number from 1 to 5.
    if (!g.sound || (d.table >= 0 && !catalog_name_equal(g.table, named))) return true;
    if (!user_written) {
      Secret user;
      user_for_dump(e, user);
      d.put("USER  " + std::string(user.view()));
      user_written = true;
    }
    // The grant row holds the user name scrambled in 8 bytes. It is unscrambled first, then its
    // trailing blanks go, since the name ends the line.
    const Secret who = password_unscramble(password_key(e), g.user.data(), 8);
    std::string user(who.view());
    while (!user.empty() && user.back() == ' ') user.pop_back();
    const std::string tail = "ON       " + pad(g.table, 8) + " TO       " + user;
    std::string head = "GRANT    " + std::string(kRights[g.perm - 1]);
    if (g.columns.empty()) {
      d.put(head + tail);
      return true;
    }
    // A grant on columns spreads over several lines, each ending in "+", and the closing
    // parenthesis starts the last one together with the table and user.
    d.put(head + "( +");
    for (const std::string& c : g.columns) d.put(pad(c, 8) + "  +");
    d.put(") " + tail);
    return true;
  });
}

}  // namespace zent
