// Opening, creating and closing a database; saving and reloading the catalog; looking up
// and adding tables and columns. Failures set the pending error and return -1 (or false).
//
// Column indexes are 0-based in this interface (the column directory stores them 1-based).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/storage.h"

namespace zent {

struct Engine;

// ---- the database ----------------------------------------------------------------------

// Opens a database (error 32 for a bad name, 7 when file 1 is missing or not sound, or file 2
// or 3 is missing while its counter is not 0). An open database is closed first. 0 or -1.
int open_database(Engine& e, std::string_view name, bool read_only);
// Creates a new database and opens it; opens it when file 1 exists already. Error 31 (the
// file name as argument 1) when a file cannot be created. 0 or -1.
int create_database(Engine& e, std::string_view name);
// The full DOS path (directory and name, no digit) a database name stands for, and the host
// names its three files would have. False with error 32 for a name open would refuse.
bool database_file_names(Engine& e, std::string_view name, std::string& path, std::array<std::string, 3>& hosts);
// Saves the catalog (single-user mode, unless read-only) and closes the files (error 2050
// when a close fails). Nothing happens when no database is open.
void close_database(Engine& e);
// Settings block, then (single-user mode) the directories and the header. Skipped while
// read-only. Open append streams are flushed first.
void save_catalog(Engine& e);
// The directories and then the header, in any mode (save_catalog stops before them in
// multi-user mode, where a change of the directories writes them at once).
void write_catalog(Engine& e);
// Multi-user mode: reads the header and both directories again (error 7 when they are not
// sound; the database stays open with the copy it had). 0 or -1.
int reload_catalog(Engine& e);
// The end of a command (called by command_end): when `changed` and the catalog-flush setting
// is on, the catalog is saved.
void storage_command_end(Engine& e, bool changed);

// The counter at header offset 42 (data end) or 46 (key end) before adding delta. In
// multi-user mode it is read, added and written back on disk under the database lock; in
// single-user mode the key end reaches the file at once, the data end before the space it
// covers is written (ensure_data_end_on_disk).
int32_t bump_counter(Engine& e, uint32_t header_offset, int32_t delta);
// Single-user mode: writes the data end to the header on disk when it is below `end`.
void ensure_data_end_on_disk(Engine& e, int32_t end);

// Writes one table_def / column_def of the memory copy to file 1 (under the database lock in
// multi-user mode).
void write_table_def(Engine& e, int table);
void write_column_def(Engine& e, int column);
// Sets the key root of a column in the memory copy (0: no key).
void set_column_key(Engine& e, int column, int32_t root);

// ---- names -------------------------------------------------------------------------------

// Catalog name equality: at most 8 characters, a-z compared as A-Z, a name ends at a NUL or
// after 8 characters, trailing blanks ignored.
bool catalog_name_equal(std::string_view a, std::string_view b);
// The 8-byte blank-padded form of a name (cut at 8 characters or a NUL).
void catalog_name_field(std::string_view name, uint8_t out[8]);
// A stored name without its trailing blanks.
std::string catalog_name_text(const uint8_t field[8]);

// ---- lookup ------------------------------------------------------------------------------

enum FindTable : int { kTableMissing = -1, kTableCompcols = 0, kTableFound = 1, kTableView = 2 };
// -1 not found; 0 the name is COMPCOLS; 1 a table; 2 a view. `index` receives the table.
int find_table(const Engine& e, std::string_view name, int* index);
// 1 and the column's directory index, or -1. "#n" is the n-th column (1 <= n <= count).
int find_column(const Engine& e, std::string_view name, int table, int* column);

// ---- definition ----------------------------------------------------------------------------

// One column of a table to create.
struct ColumnSpec {
  std::string name;
  std::string expression;  // empty: a stored column
  int type = 0;            // 0 with an expression: INTEGER
  int length = 1;          // TEXT: 1..1500 (8 when none was given); others 1
  bool key = false;        // build an (empty) key
};

// Errors 48 (80 tables), 55 (name in use), 57 (COMPCOLS by a user). The new table's index.
int add_table(Engine& e, std::string_view name, bool system);
// Errors 50 (801st column), 49 (fixed part above 2048 words or a row above 4096 bytes).
// The new column's directory index.
int add_column(Engine& e, int table, std::string_view name, int type, int length, bool key);
// Adds a table with its columns; computed columns get a negative type and their expression
// is recorded in COMPCOLS. On any failure the catalog is put back as it was (the table,
// its columns, key space in single-user mode, and the COMPCOLS rows written). Index or -1.
int create_table(Engine& e, std::string_view name, const std::vector<ColumnSpec>& columns,
                 bool system);

}  // namespace zent
