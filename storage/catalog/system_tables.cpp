/*
 * Holds the column lists of the system tables and gives out a table's directory index, creating
 * the table when the lookup reports it missing. Both public functions rely on definition, which
 * builds the name, the system flag and the columns anew on each call. A table that already exists
 * is returned as it stands, without comparing its columns with the list.
 */
#include "storage/catalog/system_tables.h"

#include <vector>

#include "engine/engine.h"
#include "storage/catalog/catalog.h"

namespace zent {

namespace {

constexpr int kInteger = 1, kText = 3, kNote = 8;

struct Definition {
  const char* name;
  bool system;  // VIEWS and VIEWWHER are made as ordinary tables
  std::vector<ColumnSpec> columns;
};

ColumnSpec col(const char* name, int type, int length = 1) {
  ColumnSpec c;
  c.name = name;
  c.type = type;
  c.length = length;
  return c;
}

// The order of the columns matters to edits that test only the first one: VIEWS begins with a TEXT
// name for delete_rows_named, RULES with an INTEGER for delete_rows_numbered.
Definition definition(SystemTable which) {
  switch (which) {
    case SystemTable::Views:
      return {"VIEWS", false,
              {col("VIEWNAME", kText, 8), col("VCOLNAME", kText, 8), col("VTABLE", kText, 8)}};
    case SystemTable::ViewWhere:
      return {"VIEWWHER", false, {col("VIEWNAME", kText, 8), col("VIEWWHER", kNote)}};
    case SystemTable::Compcols:
      return {"COMPCOLS", true,
              {col("EXPREL", kText, 8), col("EXPATT", kText, 8), col("EXPTYP", kInteger),
               col("EXPPOL", kNote), col("EXPTBL", kNote), col("EXPALG", kNote)}};
    case SystemTable::Rules:
      return {"RULES", true,
              {col("NUMRULE", kInteger), col("AND/OR", kInteger), col("COLNAME1", kText, 8),
               col("TABLE1", kText, 8), col("BOOLEAN", kInteger), col("COLNAME2", kText, 8),
               col("TABLE2", kText, 8), col("RULVALUE", kText, 40)}};
    case SystemTable::Passtab:
      return {"PASSTAB", true,
              {col("PWUSERID", kText, 8), col("PWTABLE", kText, 8), col("PWPERM", kInteger),
               col("PWUPDCOL", kInteger), col("PWCOLIST", kNote)}};
  }
  return {"", false, {}};
}

}  // namespace

// The Definition is gone on return, but the pointer stays valid because it refers to a string
// literal.
const char* system_table_name(SystemTable which) { return definition(which).name; }

int system_table(Engine& e, SystemTable which) {
  const Definition d = definition(which);
  int index = -1;
  if (find_table(e, d.name, &index) != kTableMissing) return index;
  return create_table(e, d.name, d.columns, d.system);
}

}  // namespace zent
