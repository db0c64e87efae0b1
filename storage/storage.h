// State of the open database: the fixed part of the first file (header, lock area,
// settings), the table and column directories, the three files, the name and the modes.
//
// File <db>1 layout (little-endian; positions are 1-based, offsets 0-based):
//   0    i16      magic (-201)
//   2    8 x i16  section positions: 1, 138, 1098, 0, 0, 0, 1218, 1218 + 42 x tables
//   18   8 x i16  section sizes: 56, 960, 120, 0, 0, 0, 42 x tables, 18 x columns
//   34   8 bytes  owner password (stored form)
//   42   i32      data end: bytes in use in <db>2
//   46   i32      key end: bytes in use in <db>3 (a multiple of 512)
//   50   i16      table count (0..80)
//   52   i16      column count (0..800)
//   54   2 bytes  reserved
//   56   81 bytes lock bytes (tables 0..79, then the database lock byte); in memory this
//                 user's own lock states
//   137  960      shared lock counters
//   1097 120      settings block
//   1217          table directory (42 bytes a table), then the column directory (18 a column)
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "storage/key_block_cache.h"

namespace zent {

struct AppendStream;
struct Engine;
class OpenKey;

constexpr uint32_t kHeaderSize = 56;
constexpr uint32_t kLockAreaOffset = 56;
constexpr uint32_t kLockAreaSize = 1041;  // 56..1096
constexpr uint32_t kSettingsOffset = 1097;
constexpr uint32_t kFixedSize = 1217;
constexpr uint32_t kTableDirOffset = 1217;
constexpr uint32_t kTableDefSize = 42;
constexpr uint32_t kColumnDefSize = 18;
constexpr int kMaxTables = 80;
// A byte of file 1 past any content, locked while the directories and the header are
// saved (exclusively) and while another user reads them (shared): a save writes the
// directories before the header, and a read between the two would see neither catalog.
constexpr uint32_t kCatalogSaveByte = 0xFFFFFFE0u;
constexpr int kMaxColumns = 800;

// Header fields.
constexpr uint32_t kHdrMagic = 0;
constexpr uint32_t kHdrPositions = 2;
constexpr uint32_t kHdrSizes = 18;
constexpr uint32_t kHdrOwnerPassword = 34;
constexpr uint32_t kHdrDataEnd = 42;
constexpr uint32_t kHdrKeyEnd = 46;
constexpr uint32_t kHdrTableCount = 50;
constexpr uint32_t kHdrColumnCount = 52;
constexpr int16_t kMagic = -201;
constexpr uint16_t kTableDirPosition = 1218;

// The three files of a database.
enum class DbFile : int { Catalog = 0, Rows = 1, Keys = 2 };

struct Storage {
  Storage() : tables(size_t(kMaxTables) * kTableDefSize), columns(size_t(kMaxColumns) * kColumnDefSize) {}

  std::array<uint8_t, kFixedSize> fixed{};
  std::vector<uint8_t> tables;   // kMaxTables table_defs
  std::vector<uint8_t> columns;  // kMaxColumns column_defs
  std::array<File, 3> files;
  std::array<std::string, 3> host_paths;  // where the three files were found

  bool open = false;
  std::string path;  // the full DOS path of the database: directory and name, no digit
  std::string name;  // the name as given to open
  bool read_only = false;
  bool multi_user = false;  // the multi-user protocol is in use for this database

  // Append streams open now (they register themselves); flushed before the catalog is saved.
  std::vector<AppendStream*> streams;
  // Keys held open across a command (KeyHold registers them); forgotten, not written, when
  // the database closes under them.
  std::vector<OpenKey*> held_keys;
  // Key blocks read in single-user mode, until the key file is next written.
  KeyBlockCache key_blocks;
  // The data end as last written to the file (single-user mode): space beyond it is written
  // only after the counter on disk covers it.
  int32_t data_end_on_disk = 0;
  // The table and column counts of the directories as they stand in the file: single
  // entries may be written in place only while these equal the counts in memory.
  int disk_tables = 0;
  int disk_columns = 0;

  // Counts every delete and rewrite of a row: copies of rows taken while it stood still are
  // still the rows on file.
  uint64_t row_changes = 0;
  // Counts the writes to each file (catalog, rows, keys): what a reader cached from a file is
  // still what the file holds while its count stands (single-user mode).
  uint64_t file_writes[3] = {0, 0, 0};
  // Called before each of those writes (crash tests stop a process at a chosen write).
  void (*before_write)(void* ctx) = nullptr;
  void* before_write_ctx = nullptr;

  // Closes the row pointers' selections and their temporary files when the database closes
  // (set by the selection layer once a pointer exists).
  void (*close_selections)(Engine& e) = nullptr;
  // Closes an open load block (its rows, keys and lock) before the files close; set by the
  // loading layer. The table a load block keeps locked across its commands (-1: none).
  void (*close_load)(Engine& e) = nullptr;
  int load_hold_table = -1;

  // The database lock's short critical sections (multi-user mode).
  int catalog_nesting = 0;
  bool catalog_locked = false;

  // This user's multi-user locks (storage/locks/locks.h). The states themselves live in the lock
  // area of `fixed`: byte 56 the database lock (0 none, 1 exclusive, 2 shared), byte 57 + t
  // table t (0 nothing, 1 locked, 2 in use, 3 kept by SETLOCK).
  int db_lock = 0;           // the command's database lock (byte 56 also shows a section's)
  int ticket = 0;            // this user's place in a wait queue while it waits, else 0
  int ticket_table = -1;
  bool definition_hold = false;  // a definition block holds the database lock exclusively
  uint32_t lock_step_ms = 500;   // one waiting step
};

}  // namespace zent
