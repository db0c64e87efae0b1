/*
 * Rebuilds what a database says of its views and computed columns from the rows of three of its
 * own tables. rows_of fetches the live rows of such a table once, and read_views and read_computed
 * then go through the catalog and match those rows by name, making one definition for each view
 * and each computed column even when no row matches. With a report they also judge what they find,
 * and afterwards look the other way for rows that belong to nothing in the catalog. Without one
 * they do the same reading in silence.
 */
#include "tools/zdb/definitions_audit.h"

#include <algorithm>

#include "platform/bytes.h"
#include "storage/catalog/catalog.h"
#include "storage/computed/computed_record.h"
#include "storage/rows/rows_format.h"
#include "storage/views/view_where.h"
#include "tools/zdb/row_chains.h"

namespace zent::zdb {

namespace {

// A null `table` means that the table is absent or lacks a wanted column; a set `table` with no
// rows means that it is there but has nothing usable. The callers report these two cases
// differently.
struct Rows {
  const TableDesc* table = nullptr;
  std::vector<LiveRow> live;
};

// The live rows of a table with the given columns (name, type), or none.
Rows rows_of(const DatabaseFiles& files, const Catalog& c, const char* name,
             const std::vector<std::pair<const char*, int>>& columns, std::vector<int>& index) {
  Rows out;
  const int t = find_table_named(c, name);
  if (t < 0) return out;
  const TableDesc& d = c.tables[size_t(t)];
  if (d.view() || !d.layout_sound) return out;
  // `index` receives one place per wanted column, in the order asked for, so index[0] belongs to
  // the first name. It may be half filled when the function gives up, so callers must test `table`
  // before using it.
  index.clear();
  for (const auto& [col, type] : columns) {
    int at = -1;
    for (size_t i = 0; i < d.layout.columns.size(); ++i)
      if (catalog_name_equal(std::string_view(d.layout.columns[i].name.data(), 8), col) &&
          d.layout.columns[i].type == type)
        at = int(i);
    if (at < 0) return out;
    index.push_back(at);
  }
  // Set before the rows are walked, so a table with no rows still counts as present.
  out.table = &d;
  if (d.first_row == 0) return out;
  // Damage in the chain is not reported from here, and rows that are not sound are left out of the
  // result.
  Report ignored;
  TableChain ch = walk_table_chain(files, c, d, ignored, false);
  for (const LiveRow& row : ch.live)
    if (row.sound) out.live.push_back(row);
  return out;
}

std::string text(const Rows& rows, const LiveRow& row, int i) {
  const ColumnData d = row_column(rows.table->layout, size_t(i), row.data, row.length);
  // A null gives the same empty string as a blank name. Otherwise at most 8 bytes are taken and
  // trailing blanks and zero bytes cut, so "ORDERS  " gives "ORDERS".
  if (d.null || !d.data) return {};
  std::string s(reinterpret_cast<const char*>(d.data), std::min<size_t>(d.size, 8));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

const TableDesc* table_named(const Catalog& c, const std::string& name) {
  const int t = find_table_named(c, name);
  return t < 0 ? nullptr : &c.tables[size_t(t)];
}

void read_views(const DatabaseFiles& files, const Catalog& c, StoredDefinitions& out, Report* r) {
  std::vector<int> vi, wi;
  const Rows views = rows_of(files, c, "VIEWS", {{"VIEWNAME", 3}, {"VCOLNAME", 3}, {"VTABLE", 3}}, vi);
  const Rows where = rows_of(files, c, "VIEWWHER", {{"VIEWNAME", 3}, {"VIEWWHER", 8}}, wi);
  // Driven by the catalog and not by VIEWS, so that a view without rows still gets a definition
  // and can be reported.
  for (const TableDesc& t : c.tables) {
    if (!t.view()) continue;
    ViewDefinition v;
    v.name = t.name;
    if (views.table)
      for (const LiveRow& row : views.live) {
        if (!catalog_name_equal(text(views, row, vi[0]), t.name)) continue;
        const std::string column = text(views, row, vi[1]), table = text(views, row, vi[2]);
        v.sources.emplace_back(column, table);
        // Rows (A, T1), (B, T1), (A, T2) give three sources but the tables T1, T2: the sources
        // keep repeats, because a column supplied twice is what joins two tables.
        if (std::none_of(v.tables.begin(), v.tables.end(), [&](const std::string& n) { return catalog_name_equal(n, table); }))
          v.tables.push_back(table);
      }
    if (where.table)
      for (const LiveRow& row : where.live) {
        if (!catalog_name_equal(text(where, row, wi[0]), t.name)) continue;
        v.has_condition = true;
        const ColumnData d = row_column(where.table->layout, size_t(wi[1]), row.data, row.length);
        std::vector<std::string> tokens;
        // A null note counts as damaged without being decoded. A note that is too large also
        // leaves condition_sound false, but gets a damage line of its own.
        const WhereRead read = d.data && !d.null ? decode_view_where(d.data, d.size, tokens) : WhereRead::Damaged;
        v.condition_sound = read == WhereRead::Ok;
        if (v.condition_sound) v.condition = rebuild_condition(tokens);
        if (r && read == WhereRead::TooLarge)
          r->damage("view " + t.name, "view " + t.name + ": its VIEWWHER note holds more than the 3000 the reader "
                                      "accepts (n + 4 x w): reading the view stops the engine");
        if (r && read == WhereRead::Damaged)
          r->damage("view " + t.name, "view " + t.name + ": its VIEWWHER note names tokens outside itself");
        // The first row that names the view decides; later ones are not looked at.
        break;
      }
    if (r) {
      if (!views.table) r->damage("view " + t.name, "view " + t.name + ": the database has no VIEWS table");
      else if (v.sources.empty()) r->damage("view " + t.name, "view " + t.name + ": no VIEWS row names it");
      for (const auto& [column, table] : v.sources) {
        const TableDesc* base = table_named(c, table);
        // A source must be a stored table. The loop goes on to the next source here because the
        // column lookup below needs a table to search.
        if (!base || base->view()) {
          r->damage("view " + t.name, "view " + t.name + ": VIEWS names " + (base ? "the view " : "a missing table ") +
                                          table + " for column " + column);
          continue;
        }
        if (find_column_named(c, *base, column) < 0)
          r->damage("view " + t.name, "view " + t.name + ": VIEWS names column " + column + " of " + table +
                                          ", which it does not have");
        // The column is looked for on both sides, in the table that supplies it and in the view
        // that shows it, so one row can give two damage lines.
        if (find_column_named(c, t, column) < 0)
          r->damage("view " + t.name, "view " + t.name + ": VIEWS names column " + column +
                                          ", which the view does not have");
      }
      // Skipped without a VIEWS table, since the one line about the missing table would otherwise
      // be followed by one for every column. The range test guards the indexing of c.columns.
      if (views.table && t.columns_in_range)
        for (int i = 0; i < t.column_count; ++i) {
          const std::string& name = c.columns[size_t(t.first_column - 1 + i)].name;
          if (std::none_of(v.sources.begin(), v.sources.end(), [&](const auto& s) { return catalog_name_equal(s.first, name); }))
            r->damage("view " + t.name, "view " + t.name + ": no VIEWS row says which table supplies column " + name);
        }
    }
    out.views.push_back(std::move(v));
  }
  if (r && views.table)
    for (const LiveRow& row : views.live) {
      // The opposite direction: rows whose view is gone. These are notes and not damage, so they
      // leave the database sound.
      const std::string name = text(views, row, vi[0]);
      const TableDesc* t = table_named(c, name);
      if (!t || !t->view()) r->note("VIEWS rows", "VIEWS holds rows of " + name + ", which is no view");
    }
}

void read_computed(const DatabaseFiles& files, const Catalog& c, StoredDefinitions& out, Report* r) {
  std::vector<int> ci;
  const Rows rows = rows_of(files, c, "COMPCOLS",
                            {{"EXPREL", 3}, {"EXPATT", 3}, {"EXPTYP", 1}, {"EXPPOL", 8}, {"EXPTBL", 8}, {"EXPALG", 8}}, ci);
  for (const TableDesc& t : c.tables) {
    if (t.view() || !t.columns_in_range) continue;
    for (int i = 0; i < t.column_count; ++i) {
      const ColumnInfo& col = c.columns[size_t(t.first_column - 1 + i)];
      // A negative type marks a computed column; stored columns need no definition.
      if (col.type >= 0) continue;
      ComputedDefinition d;
      d.table = t.name;
      d.column = col.name;
      if (rows.table)
        for (const LiveRow& row : rows.live) {
          if (!catalog_name_equal(text(rows, row, ci[0]), t.name) || !catalog_name_equal(text(rows, row, ci[1]), col.name))
            continue;
          // All matching rows are counted, but only the first is decoded: three rows leave d.rows
          // at 3 with the text of the first.
          if (++d.rows > 1) continue;
          const ColumnData tbl = row_column(rows.table->layout, size_t(ci[4]), row.data, row.length);
          const ColumnData alg = row_column(rows.table->layout, size_t(ci[5]), row.data, row.length);
          // Both notes fill the same expression, EXPTBL first. The chain of tests stops at the
          // first failure, so EXPALG is not decoded when a note is null or EXPTBL fails.
          StoredExpression x;
          d.readable = tbl.data && alg.data && !tbl.null && !alg.null && decode_exptbl(tbl.data, tbl.size, x) &&
                       decode_expalg(alg.data, alg.size, x);
          if (d.readable) d.text = x.text();
        }
      if (r) {
        const std::string what = "computed column " + t.name + "." + col.name;
        // A wrong number of rows is reported in preference to an unreadable one, so a column gets
        // at most one line here.
        if (d.rows != 1)
          r->damage(what, what + ": " + std::to_string(d.rows) + " COMPCOLS rows (one is needed)");
        else if (!d.readable)
          r->damage(what, what + ": its EXPTBL or EXPALG note does not rebuild an expression");
      }
      out.computed.push_back(std::move(d));
    }
  }
  if (r && rows.table)
    for (const LiveRow& row : rows.live) {
      const std::string table = text(rows, row, ci[0]), column = text(rows, row, ci[1]);
      const TableDesc* t = table_named(c, table);
      // -1 stands for a missing table, a view or a missing column alike, and is tested first below
      // so that it never becomes an index.
      const int col = t && !t->view() ? find_column_named(c, *t, column) : -1;
      if (col < 0 || c.columns[size_t(col)].type >= 0)
        r->note("COMPCOLS rows", "COMPCOLS holds a stale row for " + table + "." + column +
                                     ", which is no computed column");
    }
}

}  // namespace

StoredDefinitions read_definitions(const DatabaseFiles& files, const Catalog& c, Report* r) {
  StoredDefinitions out;
  // Rows can be read only with sound counts, a sound data end and the second file. The file may be
  // missing when the data end is 0. Otherwise the result is empty, with no entry even for views in
  // the catalog, and callers must allow for that.
  if (!c.counts_sound || !(files.present[1] || c.data_end == 0) || !c.data_end_sound()) return out;
  read_views(files, c, out, r);
  read_computed(files, c, out, r);
  return out;
}

}  // namespace zent::zdb
