// The stored definitions of views and computed columns, read from the rows of VIEWS,
// VIEWWHER and COMPCOLS: for the catalog listing, and judged for zdb check.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tools/zdb/catalog_reader.h"
#include "tools/zdb/database_files.h"
#include "tools/zdb/report.h"

namespace zent::zdb {

struct ViewDefinition {
  std::string name;
  std::vector<std::pair<std::string, std::string>> sources;  // (view column, table), VIEWS order
  std::vector<std::string> tables;  // in order of first appearance
  bool has_condition = false;
  std::string condition;  // rebuilt, when the note is sound
  bool condition_sound = true;
};

struct ComputedDefinition {
  std::string table, column;
  int rows = 0;            // COMPCOLS rows for the column
  bool readable = false;   // its first row's EXPTBL and EXPALG rebuild
  std::string text;
};

struct StoredDefinitions {
  std::vector<ViewDefinition> views;        // catalog order
  std::vector<ComputedDefinition> computed; // catalog order of tables and columns
};

// Reads the definitions; with `r`, every fault goes there: VIEWS rows naming missing tables
// or columns, view columns no row names, VIEWWHER notes outside their counts or above the
// stored limit, computed columns without exactly one COMPCOLS row, notes that do not
// rebuild, and (as notes) COMPCOLS rows of stored columns and rows of no view.
StoredDefinitions read_definitions(const DatabaseFiles& files, const Catalog& c, Report* r);

}  // namespace zent::zdb
