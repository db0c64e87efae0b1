/*
 * Copies a database into an SQLite file or CSV through one ExportSink interface. The files are
 * found, the users' locks taken, and then all bytes read, so tables come from a single copy in
 * memory. Views are handled while the database is still open, because some must be read through
 * the engine; the locks are then released, and the tables and finally the SQL views are written.
 * `error` doubles as a stop flag: once the sink sets it, the later steps do nothing and the end of
 * command_export prints it. `damaged` collects faults that let the export go on but make the
 * status 1.
 */
#include "tools/zdb/export.h"

#include <optional>
#include <set>

#include "storage/catalog/catalog.h"
#include "values/value.h"
#include "tools/zdb/catalog_reader.h"
#include "tools/zdb/definitions_audit.h"
#include "tools/zdb/export_shared.h"
#include "tools/zdb/export_sink.h"
#include "tools/zdb/report.h"
#include "tools/zdb/row_chains.h"

namespace zent::zdb {

namespace {

// The passwords and rights of the users: never copied out of the database.
bool holds_passwords(const std::string& name) { return catalog_name_equal(name, "PASSTAB"); }

// Doubles a quote inside the name, as SQL asks: a"b becomes "a""b".
std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

// The columns come in layout order, which the cells of a row must follow, since both are matched
// by index.
std::vector<ExportColumn> export_columns(const Catalog& c, const TableDesc& t) {
  std::vector<ExportColumn> columns;
  for (const ColumnLayout& l : t.layout.columns) {
    const ColumnInfo& info = c.columns[size_t(l.column)];
    columns.push_back(ExportColumn{info.name, l.type, info.key > 0});
  }
  return columns;
}

// The view as SQL over the exported tables when SQL gives exactly the view reader's rows: no
// stored condition, each column of the view's type (TEXT: and width) in every table that
// supplies it, so nothing is converted, and joins only on INTEGER, DATE and TIME columns,
// which the reader compares as whole values with two nulls equal (SQL: IS). TEXT joins fold
// letters and REAL, DOUBLE and CURRENCY joins follow TOLERANCE and rounding, which SQL does not
// say faithfully. Otherwise nullopt with the reason in `why`.
std::optional<std::string> view_as_sql(const Catalog& c, const TableDesc& v, const ViewDefinition& d,
                                       const std::set<std::string>& exported, std::string& why) {
  if (d.has_condition) {
    why = "its condition is not translated to SQL";
    return std::nullopt;
  }
  if (d.tables.empty()) {
    why = "it names no table";
    return std::nullopt;
  }
  for (const std::string& t : d.tables)
    if (!exported.count(t)) {
      why = "its table " + t + " is not exported";
      return std::nullopt;
    }
  // For each view column the first table that supplies it gives the selected value, and each
  // further one adds a join term. If T1 and T2 both supply ID, the parts are "T1"."ID" AS "ID" and
  // WHERE "T1"."ID" IS "T2"."ID".
  std::string select, where;
  for (int i = 0; i < v.column_count; ++i) {
    const ColumnInfo& vc = c.columns[size_t(v.first_column - 1 + i)];
    std::string first;
    for (const auto& [column, table] : d.sources) {
      if (!catalog_name_equal(column, vc.name)) continue;
      const int ti = find_table_named(c, table);
      // -1 covers a missing table as well as a missing column, so the lookup is never made with a
      // bad table index.
      const int ci = ti < 0 ? -1 : find_column_named(c, c.tables[size_t(ti)], column);
      if (ci < 0) {
        why = "its table " + table + " has no column " + column;
        return std::nullopt;
      }
      const ColumnInfo& bc = c.columns[size_t(ci)];
      if (bc.data_type != vc.data_type || (vc.data_type == T_TEXT && bc.length != vc.length)) {
        why = "column " + vc.name + " of " + table + " is converted into the view's type";
        return std::nullopt;
      }
      // Both names are taken from the catalog and not from the VIEWS row, so the SQL spells them
      // as the exported tables do.
      const std::string ref = quoted(c.tables[size_t(ti)].name) + "." + quoted(bc.name);
      if (first.empty()) {
        first = ref;
        continue;
      }
      if (vc.data_type != T_INTEGER && vc.data_type != T_DATE && vc.data_type != T_TIME) {
        why = "its tables are joined on column " + vc.name + ", whose comparison SQL does not repeat";
        return std::nullopt;
      }
      where += (where.empty() ? " WHERE " : " AND ") + first + " IS " + ref;
    }
    if (first.empty()) {
      why = "no table supplies column " + vc.name;
      return std::nullopt;
    }
    select += (select.empty() ? "" : ", ") + first + " AS " + quoted(vc.name);
  }
  std::string from;
  // The lookup cannot fail: the names passed the `exported` test above, and that set is filled
  // from the catalog. Tables that share no column get no condition between them.
  for (const std::string& t : d.tables) from += (from.empty() ? "" : ", ") + quoted(c.tables[size_t(find_table_named(c, t))].name);
  return "SELECT " + select + " FROM " + from + where;
}

}  // namespace

int command_export(const std::string& arg, ExportFormat format, const std::string& target, std::FILE* err) {
  DatabaseFiles files;
  std::string error;
  if (!find_database_files(arg, files, error)) {
    std::fprintf(err, "zdb: %s\n", error.c_str());
    return 1;
  }
  // Taken before the files are read: no other user's command writes while they are.
  SharedDatabase shared;
  std::string note;
  // Busy is the one result that ends the export. Without locks it goes on with a warning, as the
  // files can still be read, though another user may then write during the read.
  switch (shared.open(files.stem, files.paths[0], note)) {
    case SharedDatabase::Opened::Busy:
      std::fprintf(err, "zdb: %s: another user keeps the database busy (open for one user alone, or a table locked "
                   "past the wait); nothing was exported\n", files.stem.c_str());
      return 1;
    case SharedDatabase::Opened::Locked: break;
    case SharedDatabase::Opened::Unlocked:
    case SharedDatabase::Opened::Closed:
      std::fprintf(err, "zdb: %s: exported without the users' locks: %s\n", files.stem.c_str(), note.c_str());
      break;
  }
  if (!read_database_files(files, error)) {
    std::fprintf(err, "zdb: %s\n", error.c_str());
    return 1;
  }
  Report r;
  const Catalog c = read_catalog(files, r);
  // Tested before the sink is made, so a catalog that cannot be trusted stops the command before
  // it opens the target.
  if (!c.counts_sound) {
    for (const std::string& line : r.damage_lines()) std::fprintf(err, "zdb: damage: %s\n", line.c_str());
    std::fprintf(err, "zdb: %s: the catalog is damaged; nothing was exported\n", files.stem.c_str());
    return 1;
  }
  std::unique_ptr<ExportSink> sink =
      format == ExportFormat::Sqlite ? sqlite_sink(target, error) : csv_sink(target, error);
  if (!sink) {
    std::fprintf(err, "zdb: %s\n", error.c_str());
    return 1;
  }
  CellReader reader(c.settings);
  bool damaged = !r.sound();
  const StoredDefinitions defs = read_definitions(files, c, nullptr);

  // Views first, while the locks hold: as SQL views (after the tables) where SQL repeats
  // them exactly, else their rows read through the view reader into a table.
  std::set<std::string> exported;
  // Names of the tables that the second loop will write. A view over any other table cannot become
  // an SQL view, because its SELECT would name a table that is not in the output.
  for (const TableDesc& t : c.tables)
    if (!t.view() && !holds_passwords(t.name) && t.layout_sound) exported.insert(t.name);
  std::vector<std::pair<std::string, std::string>> sql_views;  // (name, SELECT)
  for (const TableDesc& t : c.tables) {
    if (!t.view() || !error.empty()) continue;
    const ViewDefinition* d = nullptr;
    for (const ViewDefinition& v : defs.views)
      if (v.name == t.name) d = &v;
    // Leaving out PASSTAB itself is not enough, since a view can show its columns. A view with no
    // definition cannot be judged by its tables, and the next test leaves it out.
    bool secret = false;
    if (d)
      for (const std::string& b : d->tables) secret = secret || holds_passwords(b);
    if (secret) {
      std::fprintf(err, "zdb: view %s left out: it shows the users' passwords\n", t.name.c_str());
      continue;
    }
    if (!t.columns_in_range || !d) {
      std::fprintf(err, "zdb: view %s left out: its columns or its VIEWS rows are damaged\n", t.name.c_str());
      damaged = true;
      continue;
    }
    std::string why;
    if (format == ExportFormat::Sqlite) {
      if (const auto sql = view_as_sql(c, t, *d, exported, why)) {
        sql_views.emplace_back(t.name, *sql);
        continue;
      }
    } else {
      why = "CSV holds no views";
    }
    // A view that is not turned into SQL needs the engine's view reader, which works only if
    // shared.open got the database open. The view is then skipped, and this alone does not change
    // the status.
    if (!shared.is_open()) {
      std::fprintf(err, "zdb: view %s left out: %s, and the engine did not open the database to read it\n",
                   t.name.c_str(), why.c_str());
      continue;
    }
    // The combined rows are laid out as the reader lays them out.
    TableLayout layout;
    std::vector<Cell> cells;
    bool begun = false;
    std::string read_error;
    const auto begin = [&](const TableLayout& l) {
      layout = l;
      std::vector<ExportColumn> columns;
      for (const ColumnLayout& col : l.columns)
        columns.push_back(ExportColumn{catalog_name_text(reinterpret_cast<const uint8_t*>(col.name.data())), col.type, false});
      cells.assign(columns.size(), Cell{});
      // `begun` records whether the sink accepted the table, which decides below whether end_table
      // is due and which message fits.
      return begun = sink->begin_table(t.name, columns, error);
    };
    const auto row = [&](const uint8_t* data, size_t len) {
      for (size_t i = 0; i < cells.size(); ++i) cells[i] = reader.cell(layout, i, data, len);
      return sink->row(cells, error);
    };
    const bool read = shared.read_view(t.name, begin, row, read_error);
    // Failures come in two kinds. `error` is the sink's and ends the loop; read_error is the
    // reader's and costs this view alone. A table already begun is closed even if the reading
    // stopped halfway, so the rows written so far are kept.
    if (!error.empty() || (begun && !sink->end_table(error))) break;
    if (read)
      std::fprintf(err, "zdb: view %s written as a table of its rows: %s\n", t.name.c_str(), why.c_str());
    else if (begun)
      std::fprintf(err, "zdb: view %s: %s; the table holds the rows read before\n", t.name.c_str(), read_error.c_str());
    else
      std::fprintf(err, "zdb: view %s left out: %s\n", t.name.c_str(), read_error.c_str());
  }
  // The tables below come from the bytes in memory, so other users need not wait while they are
  // written.
  shared.release();

  for (const TableDesc& t : c.tables) {
    if (t.view() || !error.empty()) continue;
    if (holds_passwords(t.name)) {
      std::fprintf(err, "zdb: table %s left out: it holds the users' passwords\n", t.name.c_str());
      continue;
    }
    if (!t.layout_sound) {
      std::fprintf(err, "zdb: table %s left out: its columns are damaged\n", t.name.c_str());
      damaged = true;
      continue;
    }
    const std::vector<ExportColumn> columns = export_columns(c, t);
    // A report for this table alone, so its damage lines can be printed right after the table and
    // do not repeat those of the catalog.
    Report walk;
    const TableChain chain = walk_table_chain(files, c, t, walk, false);
    if (!sink->begin_table(t.name, columns, error)) break;
    int64_t bad_rows = 0;
    std::vector<Cell> cells(columns.size());
    bool ok = true;
    for (const LiveRow& row : chain.live) {
      // A row that is not sound is counted and left out, because its cells cannot be relied on;
      // the count is printed once the table is complete.
      if (!row.sound) {
        ++bad_rows;
        continue;
      }
      for (size_t i = 0; i < columns.size(); ++i)
        cells[i] = reader.cell(t.layout, i, row.data, row.length);
      // `ok` carries a failed write out of the inner loop, so that end_table is not called after
      // it and the outer loop ends too.
      if (!(ok = sink->row(cells, error))) break;
    }
    if (!ok || !sink->end_table(error)) break;
    if (bad_rows) std::fprintf(err, "zdb: table %s: %lld damaged rows left out\n", t.name.c_str(), (long long)bad_rows);
    if (!walk.sound()) {
      for (const std::string& line : walk.damage_lines()) std::fprintf(err, "zdb: damage: %s\n", line.c_str());
      damaged = true;
    }
    damaged = damaged || bad_rows > 0;
  }
  // This list is filled for SQLite alone, so a CSV sink gets no view() call. The views wait until
  // here because their SELECTs name the tables written above.
  for (const auto& [name, select] : sql_views)
    if (error.empty()) sink->view(name, select, error);
  // finish can itself set `error`, so the test for failure comes after it. It is not called once
  // something has failed.
  if (error.empty()) sink->finish(error);
  if (!error.empty()) {
    std::fprintf(err, "zdb: %s\n", error.c_str());
    return 1;
  }
  // These values were replaced one by one while their rows were kept, unlike the damaged rows
  // counted above.
  if (reader.damaged())
    std::fprintf(err, "zdb: %lld values that no value of their type can be were written as nulls\n",
                 (long long)reader.damaged());
  // The export is complete at this point; status 1 says that the database it came from is damaged,
  // not that the output is missing.
  if (damaged || reader.damaged()) {
    std::fprintf(err, "zdb: the database is damaged; run zdb check for the whole report\n");
    return 1;
  }
  return 0;
}

}  // namespace zent::zdb
