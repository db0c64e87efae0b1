#include "tools/zdb/export.h"

#include "tools/zdb/catalog_reader.h"
#include "tools/zdb/export_sink.h"
#include "tools/zdb/report.h"
#include "tools/zdb/row_chains.h"

namespace zent::zdb {

namespace {

// The passwords and rights of the users: never copied out of the database.
bool holds_passwords(const TableDesc& t) { return t.name == "PASSTAB"; }

}  // namespace

int command_export(const DatabaseFiles& files, ExportFormat format, const std::string& target, std::FILE* err) {
  Report r;
  const Catalog c = read_catalog(files, r);
  if (!c.counts_sound) {
    for (const std::string& line : r.damage_lines()) std::fprintf(err, "zdb: damage: %s\n", line.c_str());
    std::fprintf(err, "zdb: %s: the catalog is damaged; nothing was exported\n", files.stem.c_str());
    return 1;
  }
  std::string error;
  std::unique_ptr<ExportSink> sink =
      format == ExportFormat::Sqlite ? sqlite_sink(target, error) : csv_sink(target, error);
  if (!sink) {
    std::fprintf(err, "zdb: %s\n", error.c_str());
    return 1;
  }
  CellReader reader(c.settings);
  bool damaged = !r.sound();
  for (const TableDesc& t : c.tables) {
    if (t.view()) {
      std::fprintf(err, "zdb: view %s left out: its rows are those of the tables it shows\n", t.name.c_str());
      continue;
    }
    if (holds_passwords(t)) {
      std::fprintf(err, "zdb: table %s left out: it holds the users' passwords\n", t.name.c_str());
      continue;
    }
    if (!t.layout_sound) {
      std::fprintf(err, "zdb: table %s left out: its columns are damaged\n", t.name.c_str());
      damaged = true;
      continue;
    }
    std::vector<ExportColumn> columns;
    for (const ColumnLayout& l : t.layout.columns) {
      const ColumnInfo& info = c.columns[size_t(l.column)];
      columns.push_back(ExportColumn{info.name, l.type, info.key > 0});
    }
    Report walk;
    const TableChain chain = walk_table_chain(files, c, t, walk, false);
    if (!sink->begin_table(t.name, columns, error)) break;
    int64_t bad_rows = 0;
    std::vector<Cell> cells(columns.size());
    bool ok = true;
    for (const LiveRow& row : chain.live) {
      if (!row.sound) {
        ++bad_rows;
        continue;
      }
      for (size_t i = 0; i < columns.size(); ++i)
        cells[i] = reader.cell(t.layout, i, row.data, row.length);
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
  if (error.empty()) sink->finish(error);
  if (!error.empty()) {
    std::fprintf(err, "zdb: %s\n", error.c_str());
    return 1;
  }
  if (reader.damaged())
    std::fprintf(err, "zdb: %lld values that no value of their type can be were written as nulls\n",
                 (long long)reader.damaged());
  if (damaged || reader.damaged()) {
    std::fprintf(err, "zdb: the database is damaged; run zdb check for the whole report\n");
    return 1;
  }
  return 0;
}

}  // namespace zent::zdb
