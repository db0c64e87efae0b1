/*
 * Prints a Zent database to a stream: its catalog, the rows of one table, the entries of one key,
 * or the result of a full check. The three listings begin by reading the catalog into a Report,
 * look up names in it, write to `out`, and end in report_problems, which turns that Report into
 * messages and the exit status. They test the catalog's soundness flags before they index its
 * columns or walk a table's rows, since those steps trust the numbers stored there. The check
 * hands the work to check_database and prints damage, notes and totals together.
 */
#include "tools/zdb/commands.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "storage/catalog/catalog_records.h"
#include "tools/zdb/catalog_reader.h"
#include "tools/zdb/check.h"
#include "tools/zdb/definitions_audit.h"
#include "tools/zdb/display.h"
#include "tools/zdb/key_audit.h"
#include "tools/zdb/row_chains.h"
#include "tools/zdb/settings_check.h"

namespace zent::zdb {

namespace {

std::string num(int64_t v) { return std::to_string(v); }
// Adds a plain "s" for any count but 1, so 0 gives "0 rows" and 1 gives "1 row"; `thing` must
// therefore be a noun with a regular plural.
std::string counted(int64_t n, const char* thing) { return num(n) + " " + thing + (n == 1 ? "" : "s"); }

std::string file_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Damage met while listing goes to `err`; the status to return.
int report_problems(const Report& r, std::FILE* err) {
  // Notes in the report are not printed here and do not change the status, which depends on damage
  // alone.
  for (const std::string& line : r.damage_lines()) std::fprintf(err, "zdb: damage: %s\n", line.c_str());
  if (!r.sound()) std::fprintf(err, "zdb: the database is damaged; run zdb check for the whole report\n");
  return r.sound() ? 0 : 1;
}

std::string type_text(const ColumnInfo& col) {
  std::string s = type_name(col.data_type);
  // A data_type outside 1 to 8 shows the raw type code instead of a name. With data_type 9 and
  // type -9 the text is "code -9 computed", as the negative sign also marks a computed column
  // below.
  if (col.data_type < 1 || col.data_type > 8) s = "code " + num(col.type);
  if (col.data_type == 3) s += " " + num(col.length);
  if (col.type < 0) s += " computed";
  return s;
}

// The pointer leads into c.tables, so the catalog must outlive it. Null means that the message has
// already been written, and the caller has just the status 2 to return.
const TableDesc* table_or_complain(const Catalog& c, const std::string& name, std::FILE* err) {
  const int t = find_table_named(c, name);
  if (t < 0) {
    std::fprintf(err, "zdb: the database has no table %s\n", name.c_str());
    return nullptr;
  }
  return &c.tables[size_t(t)];
}

// What VIEWS, VIEWWHER and COMPCOLS say of a table or view.
void list_definitions(const StoredDefinitions& defs, const TableDesc& t, std::FILE* out) {
  for (const ViewDefinition& v : defs.views) {
    // Exact comparison is enough here: read_definitions copies these names from the same catalog
    // entries, in their spelling there.
    if (v.name != t.name) continue;
    std::string tables, columns;
    for (const std::string& n : v.tables) tables += (tables.empty() ? "" : ", ") + n;
    for (const auto& [column, table] : v.sources) columns += (columns.empty() ? "" : ", ") + column + " from " + table;
    std::fprintf(out, "  tables: %s\n", tables.empty() ? "(none)" : tables.c_str());
    std::fprintf(out, "  columns: %s\n", columns.empty() ? "(none)" : columns.c_str());
    if (v.has_condition)
      std::fprintf(out, "  condition: %s\n", v.condition_sound ? v.condition.c_str() : "(damaged)");
  }
  for (const ComputedDefinition& d : defs.computed) {
    // The row count tells two failures apart: 0 means COMPCOLS has nothing for the column, while a
    // row that does not decode shows as damaged. With several rows the text comes from the first.
    if (d.table != t.name) continue;
    std::fprintf(out, "  computed %s = %s\n", d.column.c_str(),
                 d.readable ? d.text.c_str() : (d.rows == 0 ? "(no COMPCOLS row)" : "(damaged)"));
  }
}

}  // namespace

int command_catalog(const DatabaseFiles& files, std::FILE* out, std::FILE* err) {
  Report r;
  const Catalog c = read_catalog(files, r);
  std::fprintf(out, "database %s\n", files.stem.c_str());
  for (int f = 0; f < 3; ++f) {
    if (files.present[size_t(f)])
      std::fprintf(out, "  file %d: %s, %zu bytes\n", f + 1, file_name(files.paths[size_t(f)]).c_str(),
                   files.bytes[size_t(f)].size());
    else
      std::fprintf(out, "  file %d: missing\n", f + 1);
  }
  // Without a header the totals and directories below have no source, so the listing ends after
  // the file sizes, which need no catalog.
  if (!c.header_read) return report_problems(r, err);
  // The division drops a remainder: a key end of 1536 shows 3 blocks, and so would 1600.
  std::fprintf(out, "data end %d, key end %d (%d blocks)\n", c.data_end, c.key_end, c.key_end / 512);
  std::fprintf(out, "%d tables, %d columns, owner password %s\n", c.table_total, c.column_total,
               c.owner_password ? "set" : "none");
  // The null report keeps faults in the stored definitions out of `r`. They appear in the listing
  // as "(damaged)" or "(none)" and leave the exit status alone.
  const StoredDefinitions defs = read_definitions(files, c, nullptr);
  for (const TableDesc& t : c.tables) {
    std::fprintf(out, "\n");
    if (t.view()) {
      std::fprintf(out, "view %s: rows N/A, %d columns\n", t.name.c_str(), t.column_count);
    } else {
      // Above 2048 the row size is a code, not a length: the excess is the number of NOTE columns.
      // So 2051 prints as "2051 (3 NOTE columns, rows of varying length)", while 10 prints as "10
      // words (20 bytes)".
      const std::string size =
          t.row_size > 2048 ? num(t.row_size) + " (" + counted(t.row_size - 2048, "NOTE column") + ", rows of varying length)"
                            : num(t.row_size) + " words (" + num(2 * int64_t(t.row_size)) + " bytes)";
      std::fprintf(out, "table %s: %d rows, row size %s, first row %d, last row %d\n", t.name.c_str(), t.row_count,
                   size.c_str(), t.first_row, t.last_row);
    }
    std::fprintf(out, "  passwords: read %s, modify %s\n", t.read_password ? "set" : "none",
                 t.modify_password ? "set" : "none");
    // This test guards the indexing of c.columns below. The table's heading and passwords are
    // already printed, so a bad range costs the column list and the definitions, not the whole
    // entry.
    if (!t.columns_in_range) {
      std::fprintf(out, "  (the columns lie outside the column directory)\n");
      continue;
    }
    if (t.column_count == 0) continue;
    std::fprintf(out, "  %-4s %-8s  %-18s %6s %6s  %s\n", "#", "column", "type", "width", "place", "key");
    for (int i = 0; i < t.column_count; ++i) {
      // first_column counts from 1: with first_column 5, the table's first column is c.columns[4].
      const ColumnInfo& col = c.columns[size_t(t.first_column - 1 + i)];
      const int width = column_width(col.data_type, col.length);
      const std::string key = col.key > 0 ? "root " + num(col.key) : "-";
      std::fprintf(out, "  %-4d %-8s  %-18s %6d %6d  %s\n", i + 1, col.name.c_str(), type_text(col).c_str(), width,
                   col.place, key.c_str());
    }
    list_definitions(defs, t, out);
  }
  if (c.settings) {
    std::fprintf(out, "\nsettings\n");
    for (const std::string& line : describe_settings(c.settings)) std::fprintf(out, "  %s\n", line.c_str());
  }
  return report_problems(r, err);
}

int command_rows(const DatabaseFiles& files, const std::string& table, std::FILE* out, std::FILE* err) {
  Report r;
  const Catalog c = read_catalog(files, r);
  // Names are looked up only once the counts hold, so that a damaged catalog is reported as damage
  // and not as a missing table.
  if (!c.counts_sound) return report_problems(r, err);
  const TableDesc* t = table_or_complain(c, table, err);
  if (!t) return 2;
  if (t->view()) {
    std::fprintf(err, "zdb: %s is a view; its rows are those of the tables it shows\n", t->name.c_str());
    return 2;
  }
  if (!t->layout_sound) {
    std::fprintf(err, "zdb: the columns of table %s are damaged, so its rows cannot be read\n", t->name.c_str());
    // Called for its messages; the result is dropped because the status is 1 here in any case.
    report_problems(r, err);
    return 1;
  }
  // The walk has its own report, whose lines are added to `r` under "rows" after the listing. The
  // catalog's damage and the chain's then come out together, after the rows.
  Report walk;
  const TableChain ch = walk_table_chain(files, c, *t, walk, true);
  ValueDisplay display(c.settings);
  // The number of rows found by the walk stands beside the count stored in the catalog, so a
  // difference between the two is visible at once.
  std::fprintf(out, "# table %s: %zu live rows (row count %d)\n", t->name.c_str(), ch.live.size(), t->row_count);
  std::string head = "POSITION";
  for (const ColumnLayout& col : t->layout.columns) head += "\t" + std::string(col.name.data());
  std::fprintf(out, "%s\n", head.c_str());
  for (const LiveRow& row : ch.live) {
    std::string line = num(row.pos);
    // A damaged row keeps its line and position, but has a single cell in place of its columns, so
    // a reader of the output must not expect the same number of tabs on every line.
    if (!row.sound) {
      line += "\t(damaged row)";
    } else {
      for (const ColumnLayout& col : t->layout.columns)
        line += "\t" + display.column(t->layout, col, row.data, row.length);
    }
    std::fprintf(out, "%s\n", line.c_str());
  }
  for (const std::string& line : walk.damage_lines()) r.damage("rows", line);
  return report_problems(r, err);
}

int command_key(const DatabaseFiles& files, const std::string& table, const std::string& column, std::FILE* out,
                std::FILE* err) {
  Report r;
  const Catalog c = read_catalog(files, r);
  if (!c.counts_sound) return report_problems(r, err);
  const TableDesc* t = table_or_complain(c, table, err);
  if (!t) return 2;
  // The index is into c.columns, the directory of the whole catalog, not a place within the table.
  // The search for the layout column below compares with l.column for the same reason.
  const int ci = find_column_named(c, *t, column);
  if (ci < 0) {
    std::fprintf(err, "zdb: table %s has no column %s\n", t->name.c_str(), column.c_str());
    return 2;
  }
  const ColumnInfo& col = c.columns[size_t(ci)];
  if (col.key <= 0) {
    std::fprintf(err, "zdb: column %s of %s has no key\n", col.name.c_str(), t->name.c_str());
    return 2;
  }
  // The root must be a block within the key end: a key end of 2048 admits roots 1 to 4. Type 8 is
  // refused here, although type_text has a name for it.
  if (!c.key_end_sound() || col.key > c.key_end / 512 || col.data_type < 1 || col.data_type > 7) {
    std::fprintf(err, "zdb: the key of %s.%s cannot be read (root %d, key end %d)\n", t->name.c_str(),
                 col.name.c_str(), col.key, c.key_end);
    report_problems(r, err);
    return 1;
  }
  const KeyRead k = read_key(files, c, col.data_type, col.key);

  // The row each position names, to show its value.
  Report walk;
  TableChain ch;
  // Without a sound layout the chain stays empty and the key is still listed, but its entries then
  // show "(no live row)". Damage met in this walk stays in `walk`; the status speaks for the
  // catalog and the key.
  if (t->layout_sound) ch = walk_table_chain(files, c, *t, walk, false);
  // The map points into ch.live, which must not change while the map is in use.
  std::unordered_map<int32_t, const LiveRow*> live;
  for (const LiveRow& row : ch.live) live[row.pos] = &row;
  const ColumnLayout* cl = nullptr;
  for (const ColumnLayout& l : t->layout.columns)
    if (l.column == ci) cl = &l;
  ValueDisplay display(c.settings);

  std::fprintf(out, "# key of %s in %s: root %d, %s, %s, %s\n", col.name.c_str(), t->name.c_str(), col.key,
               counted(k.check.inner_levels, "inner level").c_str(), counted(k.check.nodes, "node").c_str(),
               counted(int64_t(k.check.rows.size()), "row").c_str());
  std::fprintf(out, "KEY\tPOSITION\t%s\n", col.name.c_str());
  for (const auto& [kv, pos] : k.check.rows) {
    std::string value;
    // The order of the tests matters: a position with no live row is first looked for among the
    // deleted ones, by a binary search that needs ch.deleted in ascending order. Only a live row
    // goes on to the test of its own soundness and the display of its value.
    auto it = live.find(pos);
    if (it == live.end())
      value = std::binary_search(ch.deleted.begin(), ch.deleted.end(), pos) ? "(deleted row)" : "(no live row)";
    else if (!it->second->sound || !cl)
      value = "(damaged row)";
    else
      value = display.column(t->layout, *cl, it->second->data, it->second->length);
    std::fprintf(out, "%s\t%d\t%s\n", ValueDisplay::key_hex(kv).c_str(), pos, value.c_str());
  }
  // Damage found in the key joins the catalog's damage in `r`, prefixed with table and column, so
  // that one call below prints both and sets the status.
  for (const std::string& d : k.check.damage) r.damage("key", "key of " + t->name + "." + col.name + ": " + d);
  if (!k.missing.empty())
    r.damage("key", "key of " + t->name + "." + col.name + ": uses blocks beyond the end of the key file");
  return report_problems(r, err);
}

// Damage goes to `out` here, not to `err`, because the report is itself the output of this
// command.
int command_check(const DatabaseFiles& files, std::FILE* out) {
  Report r;
  const CheckSummary s = check_database(files, r);
  std::fprintf(out, "checking %s\n", files.stem.c_str());
  for (const std::string& line : r.damage_lines()) std::fprintf(out, "damage: %s\n", line.c_str());
  for (const std::string& line : r.note_lines()) std::fprintf(out, "note: %s\n", line.c_str());
  std::fprintf(out, "%d tables, %d views, %lld live rows (%lld deleted, %lld moved), %d keys with %lld entries\n",
               s.tables, s.views, static_cast<long long>(s.live_rows), static_cast<long long>(s.deleted_rows),
               static_cast<long long>(s.moved_rows), s.keys, static_cast<long long>(s.key_entries));
  // Notes do not make a database unsound: with three notes and no damage this prints "sound (3
  // notes)" and the status is 0.
  if (r.sound())
    std::fprintf(out, "sound (%zu notes)\n", r.note_count());
  else
    std::fprintf(out, "DAMAGED: %zu damage, %zu notes\n", r.damage_count(), r.note_count());
  return r.sound() ? 0 : 1;
}

}  // namespace zent::zdb
